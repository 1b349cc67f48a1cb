// The panel models against byte streams decoded by hand from the
// controllers' command sets: windows and MADCTL flips, pixel formats, 9-bit
// words, page addressing, SH1107 windows, I2C control bytes, Sharp and JDI
// frames, and the e-paper's busy time. Bytes reach a panel as the SPI and
// I2C engines hand them over; pads are moved as the chip would move them.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "sim/board/pads/pads.h"
#include "sim/board/parts/i2c_bus.h"
#include "sim/board/parts/parts.h"
#include "sim/board/parts/spi_bus.h"

namespace {

// The specs and the helpers below share these pads. clock_out finds parts by sck and mosi, so a
// part attached on other pads would receive no bytes.
constexpr int sck = 14;
constexpr int mosi = 13;
constexpr int cs = 20;
constexpr int dc = 7;
constexpr int reset_pad = 6;
constexpr int busy = 30;
constexpr int scl = 11;
constexpr int sda = 12;

using bytes = std::vector<uint8_t>;

// Every test starts from a board with nothing attached, also when the
// tests share one process.
int attach_part(const control_json& spec) {
    tn_spi_bus_detach_all();
    tn_i2c_detach_all();
    tn_pads_reset();
    // The id is the handle that read() passes on to reach this part.
    return tn_parts_attach(spec)["id"].get<int>();
}

// Takes the spec by copy and fills in the SPI pads. A chip select named by the caller is kept,
// while sck and mosi are always overwritten.
int attach(control_json spec) {
    spec["sck"] = sck;
    spec["mosi"] = mosi;
    if (!spec.contains("cs")) {
        spec["cs"] = cs;
    }
    if (spec["part"] == "panel_tft" && !spec.contains("reset_ms")) {
        spec["reset_ms"] = 0;  // the panel's power-on reset was just now
    }
    return attach_part(spec);
}

// Drives a pad from the chip's side, high or low. It has no way to let the pad float.
void chip(int pad, bool high) {
    tn_pads_set_chip(pad, high ? tn_drive::high : tn_drive::low);
}

// Offers each byte to the parts on these two wires, with -1 for the absent input wire, and drops
// what they answer. The select and D/C pads must be set before the call, since the bytes carry
// neither.
void clock_out(const bytes& data) {
    for (uint8_t b : data) {
        for (const auto& part : tn_spi_bus_parts({sck, mosi, -1})) {
            part->exchange(b, tn_spi_wire{0, 8000000, false});
        }
    }
}

// One chip-select window (active low) of bytes with D/C at `data`.
void window(bool data, const bytes& b, int select = cs, bool active_high = false) {
    // D/C settles before the select, and the select is released after the last byte. The release
    // matters in itself: a panel reports a pixel or frame left incomplete at that edge.
    chip(dc, data);
    chip(select, active_high);
    clock_out(b);
    chip(select, !active_high);
}

// A command and its parameters, as a 4-wire bus sends them.
void dcs(uint8_t command, const bytes& params = {}) {
    // The select is released between the command and its parameters, so the panel has to remember
    // the command across two windows. With no parameters the second window is left out.
    window(false, {command});
    if (!params.empty()) {
        window(true, params);
    }
}

control_json read(int id, const char* op) {
    return tn_parts_command(id, {{"op", op}});
}

// The tests compare this list whole, so an additional complaint fails them just as a missing one
// does.
std::vector<std::string> violations(int id) {
    return read(id, "violations")["violations"].get<std::vector<std::string>>();
}

// Two digits make one byte and a lone last digit is dropped: "f80" gives just 0xF8.
bytes unhex(const std::string& h) {
    bytes out;
    for (size_t i = 0; i + 1 < h.size(); i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoi(h.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// The TFT's RAM: 6-bit r, g, b at column x, row y.
struct tft_ram {
    int width;
    bytes px;
    // Rows follow each other with three bytes a pixel: at width 4, column 1 of row 2 starts at 3 *
    // (2 * 4 + 1) = 27. Nothing is range-checked, so x and y must lie inside the RAM.
    std::vector<int> at(int x, int y) const {
        size_t i = 3 * (static_cast<size_t>(y) * width + x);
        return {px[i], px[i + 1], px[i + 2]};
    }
    // Lists the non-zero pixels row by row. A pixel written as black looks the same as an
    // untouched one, so tests that count pixels must write colours.
    std::vector<std::pair<int, int>> written() const {
        std::vector<std::pair<int, int>> out;
        for (size_t i = 0; i < px.size() / 3; i++) {
            if (px[3 * i] | px[3 * i + 1] | px[3 * i + 2]) {
                out.emplace_back(static_cast<int>(i % width), static_cast<int>(i / width));
            }
        }
        return out;
    }
};

// A snapshot: later writes to the panel do not show in it, so it is taken after the last byte of
// interest.
tft_ram ram_of(int id) {
    control_json r = read(id, "ram");
    return {r["width"].get<int>(), unhex(r["pixels"].get<std::string>())};
}

// Sleep out, pixel format, MADCTL, display on. Sleep out has to precede pixel data, and with
// wake_ms 0 the panel takes pixels straight after it. The defaults are 16-bit 565 pixels and no
// flips.
void wake(uint8_t colmod = 0x55, uint8_t madctl = 0) {
    dcs(0x11);
    dcs(0x3A, {colmod});
    dcs(0x36, {madctl});
    dcs(0x29);
}

// ---- the TFT: windows, flips, formats ----

struct window_case {
    const char* name;
    uint8_t madctl;
    // Start and end, both inclusive, as big-endian 16-bit values: {0, 1, 0, 2} means columns 1 to
    // 2.
    bytes caset, raset;
    std::vector<std::pair<int, int>> lands;  // RAM (column, row) of the four pixels in order
};

// GoogleTest finds this by argument type and prints the case's name instead of a dump of its
// bytes, so it has to stay in the struct's namespace.
void PrintTo(const window_case& c, std::ostream* os) {
    *os << c.name;
}

class TftWindow : public testing::TestWithParam<window_case> {};

// A 4 x 6 RAM; four white pixels into a 2 x 2 window at frame (1, 2).
TEST_P(TftWindow, PixelsLandWhereMadctlPutsThem) {
    const window_case& c = GetParam();
    int id = attach({{"part", "panel_tft"}, {"dc", dc}, {"ram_width", 4}, {"ram_height", 6}, {"wake_ms", 0}});
    wake(0x55, c.madctl);
    dcs(0x2A, c.caset);
    dcs(0x2B, c.raset);
    // Red, green, blue and white in 565, so that two swapped pixels show up. 0xF8 0x00 is 11111
    // 000000 00000, which the RAM keeps as 63, 0, 0.
    dcs(0x2C, {0xF8, 0x00, 0x07, 0xE0, 0x00, 0x1F, 0xFF, 0xFF});
    tft_ram ram = ram_of(id);
    const std::vector<std::vector<int>> colours = {{63, 0, 0}, {0, 63, 0}, {0, 0, 63}, {63, 63, 63}};
    for (size_t i = 0; i < 4; i++) {
        EXPECT_EQ(ram.at(c.lands[i].first, c.lands[i].second), colours[i]) << c.name << " pixel " << i;
    }
    // The loop checks the four expected places; this count catches a pixel that landed somewhere
    // else.
    EXPECT_EQ(ram.written().size(), 4u);
    EXPECT_EQ(violations(id), std::vector<std::string>{});
}

// The same window goes through each flip of the 4 x 6 RAM. MX turns column x into 3 - x, so 1, 2
// become 2, 1; MY turns row y into 5 - y, so 2, 3 become 3, 2. MV swaps the axes first, so with
// all three set frame (1, 2) lands on column 3 - 2 = 1, row 5 - 1 = 4.
INSTANTIATE_TEST_SUITE_P(
    Madctl, TftWindow,
    testing::Values(
        window_case{"plain", 0x00, {0, 1, 0, 2}, {0, 2, 0, 3}, {{1, 2}, {2, 2}, {1, 3}, {2, 3}}},
        window_case{"mx", 0x40, {0, 1, 0, 2}, {0, 2, 0, 3}, {{2, 2}, {1, 2}, {2, 3}, {1, 3}}},
        window_case{"my", 0x80, {0, 1, 0, 2}, {0, 2, 0, 3}, {{1, 3}, {2, 3}, {1, 2}, {2, 2}}},
        // The frame is 6 wide and 4 high: frame column x is RAM row x.
        window_case{"mv", 0x20, {0, 1, 0, 2}, {0, 2, 0, 3}, {{2, 1}, {2, 2}, {3, 1}, {3, 2}}},
        window_case{"mv_mx_my", 0xE0, {0, 1, 0, 2}, {0, 2, 0, 3}, {{1, 4}, {1, 3}, {0, 4}, {0, 3}}}),
    [](const testing::TestParamInfo<window_case>& i) { return std::string(i.param.name); });

struct format_case {
    const char* name;
    uint8_t colmod;
    bytes data;
    // The expected RAM contents from column 0 of row 0, as 6-bit r, g, b.
    std::vector<std::vector<int>> pixels;
};

void PrintTo(const format_case& c, std::ostream* os) {
    *os << c.name;
}

class TftFormat : public testing::TestWithParam<format_case> {};

TEST_P(TftFormat, PixelsWidenToSixBits) {
    const format_case& c = GetParam();
    int id = attach({{"part", "panel_tft"}, {"dc", dc}, {"ram_width", 2}, {"ram_height", 1}, {"wake_ms", 0}});
    wake(c.colmod);
    // No window is set, so this relies on the initial one covering the 2 x 1 RAM.
    dcs(0x2C, c.data);
    tft_ram ram = ram_of(id);
    for (size_t i = 0; i < c.pixels.size(); i++) {
        EXPECT_EQ(ram.at(static_cast<int>(i), 0), c.pixels[i]) << c.name;
    }
    EXPECT_EQ(violations(id), std::vector<std::string>{});
}

// The 666 format takes the top six bits of each byte: 0xFC, 0x84, 0x08 give 63, 33, 2. In 444 the
// nibbles of F1 2A 5F read F, 1, 2 and A, 5, F; A widens to 40 | 2 = 42 and 5 to 20 | 1 = 21.
INSTANTIATE_TEST_SUITE_P(
    Colmod, TftFormat,
    testing::Values(
        // 565: r 10000 -> 100001, g 100000, b 00001 -> 000010.
        format_case{"rgb565", 0x55, {0x84, 0x01, 0x00, 0x00}, {{33, 32, 2}, {0, 0, 0}}},
        format_case{"rgb666", 0x66, {0xFC, 0x84, 0x08, 0x04, 0x00, 0xFF}, {{63, 33, 2}, {1, 0, 63}}},
        // 444: two pixels in three bytes; 4 bits widen as v << 2 | v >> 2.
        format_case{"rgb444", 0x53, {0xF1, 0x2A, 0x5F}, {{63, 4, 8}, {42, 21, 63}}}),
    [](const testing::TestParamInfo<format_case>& i) { return std::string(i.param.name); });

TEST(Tft, NineBitWordsAndOneByteAddresses) {
    // The spec names no D/C pad, as the kind of each word travels in its ninth bit.
    int id = attach({{"part", "panel_tft"}, {"ram_width", 8}, {"ram_height", 8}, {"address_bytes", 1},
                     {"wake_ms", 0}});
    // Words (kind bit, byte): 0 11 | 0 3a 1 55 | 0 29 | 0 2a 1 03 1 03 | 0 2b 1 05 1 05 | 0 2c 1 f8 1 00,
    // packed most significant bit first, each transfer zero-filled to whole bytes.
    auto words = [](std::vector<int> w) {
        bytes out;
        uint32_t acc = 0;
        int n = 0;
        for (int v : w) {
            // `acc` is never cleared: the low n bits are those still to be sent, and the cast to a
            // byte cuts off older ones. At most 7 bits wait when a word arrives, so 16 bits are in
            // use at a time and the shift loses nothing needed.
            acc = acc << 9 | static_cast<uint32_t>(v);
            n += 9;
            while (n >= 8) {
                n -= 8;
                out.push_back(static_cast<uint8_t>(acc >> n));
            }
        }
        // Left-aligns the remaining bits. For 0x011 the loop sends 0x08 and leaves a single 1,
        // which goes out as 0x80.
        if (n > 0) {
            out.push_back(static_cast<uint8_t>(acc << (8 - n)));
        }
        return out;
    };
    for (const std::vector<int>& t : std::vector<std::vector<int>>{{0x011},
                                                                   {0x03a, 0x155},
                                                                   {0x029},
                                                                   {0x02a, 0x103, 0x103},
                                                                   {0x02b, 0x105, 0x105},
                                                                   {0x02c, 0x1f8, 0x100}}) {
        // One select window per command, so the filler bits at its end are dropped with the
        // release and the next word starts on a fresh boundary. The D/C level passed here reaches
        // no pad of this panel.
        window(true, words(t));
    }
    EXPECT_EQ(words({0x011}), (bytes{0x08, 0x80}));
    tft_ram ram = ram_of(id);
    EXPECT_EQ(ram.written(), (std::vector<std::pair<int, int>>{{3, 5}}));
    EXPECT_EQ(ram.at(3, 5), (std::vector<int>{63, 0, 0}));
    EXPECT_EQ(violations(id), std::vector<std::string>{});
}

// 0x2C starts at the window's first pixel and 0x3C goes on from the last position. If 0x3C started
// over, column 0 would turn red and column 1 would stay empty.
TEST(Tft, RamWriteContinueCarriesOnWhereTheLastWriteStopped) {
    int id = attach({{"part", "panel_tft"}, {"dc", dc}, {"ram_width", 3}, {"ram_height", 1}, {"wake_ms", 0}});
    wake();
    dcs(0x2C, {0xFF, 0xFF});
    dcs(0x3C, {0xF8, 0x00});
    EXPECT_EQ(ram_of(id).written(), (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}}));
    EXPECT_EQ(ram_of(id).at(1, 0), (std::vector<int>{63, 0, 0}));
}

TEST(Tft, TheGlassFollowsRamOnlyWhileOn) {
    int id = attach({{"part", "panel_tft"}, {"dc", dc}, {"ram_width", 1}, {"ram_height", 1}, {"wake_ms", 0}});
    wake();
    dcs(0x2C, {0xF8, 0x00});
    EXPECT_EQ(read(id, "glass")["rgb"], "ff0000");
    // One red pixel stays in RAM while the commands change how it is shown: 0x21 inverts it to
    // cyan, 0x28 blanks the glass, 0x29 and 0x20 bring back the plain picture, and the BGR bit
    // swaps red with blue.
    dcs(0x21);
    EXPECT_EQ(read(id, "glass")["rgb"], "00ffff");
    dcs(0x28);
    EXPECT_EQ(read(id, "glass")["rgb"], "000000");
    dcs(0x29);
    dcs(0x20);
    dcs(0x36, {0x08});  // BGR on a glass whose order is RGB
    EXPECT_EQ(read(id, "glass")["rgb"], "0000ff");
}

struct fault_case {
    const char* name;
    int wake_ms;
    // A plain function pointer, so the lambdas cannot capture and work through the pad constants.
    // It runs after the panel is attached.
    void (*send)();
    const char* violation;
};

void PrintTo(const fault_case& c, std::ostream* os) {
    *os << c.name;
}

class TftFault : public testing::TestWithParam<fault_case> {};

TEST_P(TftFault, IsReported) {
    // The spec presets a two-byte pixel format because the cases do not call wake(), which would
    // itself end the sleep that some of them need.
    const fault_case& c = GetParam();
    int id = attach({{"part", "panel_tft"}, {"dc", dc}, {"reset", reset_pad}, {"ram_width", 4}, {"ram_height", 4},
                     {"wake_ms", c.wake_ms}, {"colmod", 0x55}});
    // Attaching resets the pads, so the reset pad is raised first. Otherwise bytes could be
    // reported as sent during reset and hide the fault under test.
    chip(reset_pad, true);
    c.send();
    std::vector<std::string> seen = violations(id);
    EXPECT_EQ(seen, std::vector<std::string>{c.violation}) << c.name;
}

// Each case must cause exactly one complaint. A wake time of 600000 ms cannot run out during the
// test. The three-byte row window is followed by another command, which closes its parameter list,
// and 0x12 0x34 0x56 is one whole pixel plus one stray byte.
INSTANTIATE_TEST_SUITE_P(
    Faults, TftFault,
    testing::Values(
        fault_case{"asleep", 0, [] { dcs(0x2C, {0, 0}); },
                   "pixels were written before the controller had woken (SLPOUT)"},
        fault_case{"too_soon_after_wake", 600000, [] { dcs(0x11); dcs(0x2C, {0, 0}); },
                   "pixels were written before the controller had woken (SLPOUT)"},
        fault_case{"window_past_ram", 0, [] { dcs(0x2A, {0, 0, 0, 4}); },
                   "column window 0..4 is outside the RAM's 0..3"},
        fault_case{"pixel_cut_by_a_command", 0,
                   [] {
                       dcs(0x11);
                       // The select stays low over all three bytes and only D/C changes. Sent with
                       // dcs() the select would rise after the first pixel byte, and that is
                       // reported as a different fault.
                       chip(cs, false);
                       for (auto [data, b] : std::vector<std::pair<bool, uint8_t>>{{false, 0x2C}, {true, 0x12},
                                                                                   {false, 0x00}}) {
                           chip(dc, data);
                           clock_out({b});
                       }
                       chip(cs, true);
                   },
                   "command 00 arrived inside a pixel (1 of 2 bytes)"},
        fault_case{"pixel_cut_by_the_chip_select", 0, [] { dcs(0x11); dcs(0x2C, {0x12, 0x34, 0x56}); },
                   "the chip select was released inside a pixel (1 of 2 bytes)"},
        fault_case{"short_window_command", 0, [] { dcs(0x2B, {0, 1, 0}); dcs(0); },
                   "command 2b took 3 of its 4 parameter bytes"},
        fault_case{"colmod", 0, [] { dcs(0x3A, {0x57}); }, "COLMOD 57 names no pixel format of this controller"},
        fault_case{"in_reset", 0, [] { chip(reset_pad, false); dcs(0x29); },
                   "a byte was sent while the reset pad was low"},
        fault_case{"data_first", 0, [] { window(true, {1}); }, "a data byte came before any command"}),
    [](const testing::TestParamInfo<fault_case>& i) { return std::string(i.param.name); });

TEST(Tft, MorePixelsThanTheWindowHolds) {
    int id = attach({{"part", "panel_tft"}, {"dc", dc}, {"ram_width", 2}, {"ram_height", 2}, {"wake_ms", 0}});
    wake();
    dcs(0x2A, {0, 0, 0, 0});
    dcs(0x2B, {0, 0, 0, 0});
    dcs(0x2C, {1, 2});
    EXPECT_EQ(violations(id), std::vector<std::string>{});
    // The window is one pixel. The write before filled it exactly; this one starts again at its
    // first pixel and brings two, one too many.
    dcs(0x2C, {1, 2, 3, 4});
    EXPECT_EQ(violations(id), std::vector<std::string>{"more pixels were written than the window holds"});
}

// ---- page-addressed OLEDs ----

// A transfer to an I2C panel: address, then the bytes as written.
void i2c_write(uint8_t address, const bytes& data) {
    tn_i2c_hw_transfer t(scl, sda);
    // Each part on the bus sees the start, the address and the stop, but the data goes just to
    // those that acknowledge the address. With a wrong address the bytes vanish without an error
    // here.
    for (tn_i2c_part* p : t.parts) {
        p->start();
        if (p->address(address, false)) {
            for (uint8_t b : data) {
                p->write(b);
            }
        }
        p->stop();
    }
}

// One byte holds eight pixels stacked downwards, bit 0 on top, at index page * 128 + column.
bytes oled_ram(int id) {
    return unhex(read(id, "ram")["bytes"].get<std::string>());
}

// Goes to attach_part directly, since attach() would add SPI pads to an I2C panel.
int oled_i2c(const char* controller, int address) {
    return attach_part(
        {{"part", "panel_oled"}, {"controller", controller}, {"scl", scl}, {"sda", sda}, {"address", address}});
}

struct page_case {
    const char* name;
    bytes commands;  // sent as one Co=0 command run
    bytes data;
    std::vector<std::pair<int, uint8_t>> lands;  // RAM index (page * 128 + column) and byte
};

void PrintTo(const page_case& c, std::ostream* os) {
    *os << c.name;
}

class OledAddressing : public testing::TestWithParam<page_case> {};

TEST_P(OledAddressing, DataLandsOnItsColumnAndPage) {
    const page_case& c = GetParam();
    int id = oled_i2c("ssd1306", 0x3C);
    // The control byte 0x00 marks the rest of the transfer as commands, and 0x40 below marks it as
    // data.
    bytes run = {0x00};
    run.insert(run.end(), c.commands.begin(), c.commands.end());
    i2c_write(0x3C, run);
    bytes data = {0x40};
    data.insert(data.end(), c.data.begin(), c.data.end());
    i2c_write(0x3C, data);
    bytes ram = oled_ram(id);
    // Counts non-zero bytes to catch stray writes, so the data of a case must not contain zeros. A
    // byte that is overwritten counts once: the horizontal case sends five bytes and expects four.
    size_t set = 0;
    for (uint8_t b : ram) {
        set += b != 0;
    }
    EXPECT_EQ(set, c.lands.size()) << c.name;
    for (const auto& [at, b] : c.lands) {
        EXPECT_EQ(ram[static_cast<size_t>(at)], b) << c.name << " at " << at;
    }
    EXPECT_EQ(violations(id), std::vector<std::string>{});
}

// In the horizontal case the fifth byte returns to page 2, column 126 and replaces the 1. In page
// mode 0x0F sets the low nibble of the column and 0x17 the high one, giving 127; the next byte
// wraps to column 0 of the same page, index 128.
INSTANTIATE_TEST_SUITE_P(
    Ssd1306, OledAddressing,
    testing::Values(
        // Horizontal: columns 126..127 of pages 2..3, then back to the range's start.
        page_case{"horizontal", {0x20, 0x00, 0x21, 126, 127, 0x22, 2, 3}, {1, 2, 3, 4, 5},
                  {{2 * 128 + 126, 5}, {2 * 128 + 127, 2}, {3 * 128 + 126, 3}, {3 * 128 + 127, 4}}},
        // Vertical: pages first.
        page_case{"vertical", {0x20, 0x01, 0x21, 10, 11, 0x22, 6, 7}, {1, 2, 3},
                  {{6 * 128 + 10, 1}, {7 * 128 + 10, 2}, {6 * 128 + 11, 3}}},
        // Page mode: page 5, column 0x3F from its two nibbles, wrapping in the page.
        page_case{"page", {0x20, 0x02, 0xB5, 0x0F, 0x13}, {7, 8}, {{5 * 128 + 0x3F, 7}, {5 * 128 + 0x40, 8}}},
        page_case{"page_wrap", {0x20, 0x02, 0xB1, 0x0F, 0x17}, {7, 8}, {{128 + 127, 7}, {128, 8}}}),
    [](const testing::TestParamInfo<page_case>& i) { return std::string(i.param.name); });

TEST(Oled, ControlBytesWithContinuation) {
    int id = oled_i2c("ssd1306", 0x3C);
    // Co=1 pairs: command 0xB2, command 0x10 (column high 0), then a data run.
    i2c_write(0x3C, {0x80, 0xB2, 0x80, 0x10, 0x80, 0x04, 0x40, 0xAA, 0x55});
    // 0x04 set the low column nibble after 0x10 had cleared the high one, so the data run starts
    // at column 4 of page 2.
    bytes ram = oled_ram(id);
    EXPECT_EQ(ram[2 * 128 + 4], 0xAA);
    EXPECT_EQ(ram[2 * 128 + 5], 0x55);
    EXPECT_EQ(violations(id), std::vector<std::string>{});
    // A lone 0x80 promises one more byte, and the stop comes instead. The transfers after it show
    // that a half-sent command survives a stop: 0x21 0x05 waits for its end column, and 0x01 then
    // completes the range 5..1.
    i2c_write(0x3C, {0x80});
    i2c_write(0x3C, {0x00, 0x21, 0x05});
    i2c_write(0x3C, {0x00, 0x01});  // the column range's end comes in a later transfer
    i2c_write(0x3C, {0x00, 0xFF});
    EXPECT_EQ(violations(id), (std::vector<std::string>{
                                  "the transfer ended after a control byte that announced one more byte",
                                  "column range 5..1 is outside 0..127", "command ff is not one of this controller's"}));
}

TEST(Oled, GlassShowsTheUprightPictureOfAnSsd1306Module) {
    int id = attach_part({{"part", "panel_oled"}, {"scl", scl}, {"sda", sda}, {"height", 32}});
    // Multiplex 32, segment remap, reversed COM scan, on; then pixel (3, 9): page 1 bit 1.
    i2c_write(0x3C, {0x00, 0xA8, 0x1F, 0xA1, 0xC8, 0xAF, 0xB1, 0x03, 0x10});
    i2c_write(0x3C, {0x40, 0x02});
    bytes glass = unhex(read(id, "glass")["rgb"].get<std::string>());
    for (size_t i = 0; i < glass.size() / 3; i++) {
        // Page 1 covers rows 8 to 15, so bit 1 is row 9. The loop tests the red channel of each
        // pixel, so a second lit pixel fails too.
        bool lit = i == 9 * 128 + 3;
        EXPECT_EQ(glass[3 * i], lit ? 255 : 0) << i;
    }
    i2c_write(0x3C, {0x00, 0xA0, 0xC0});  // the module's own orientation: turned half round
    glass = unhex(read(id, "glass")["rgb"].get<std::string>());
    // No new data was sent, yet the same RAM byte now shows mirrored on both axes: column 127 - 3
    // = 124, row 31 - 9 = 22.
    EXPECT_EQ(glass[3 * ((31 - 9) * 128 + (127 - 3))], 255);
}

TEST(Oled, Sh1107PagesAndColumnsAsItsAddressingSendsThem) {
    int id = oled_i2c("sh1107", 0x3D);
    // Page addressing; column 0x45 from 0x14 and 0x05; page 0xBC (rows 96..103); start line 0.
    i2c_write(0x3D, {0x00, 0x20, 0xDC, 0x00, 0x14, 0x05, 0xBC, 0xAF});
    i2c_write(0x3D, {0x40, 0x81, 0x18});
    bytes ram = oled_ram(id);
    EXPECT_EQ(ram.size(), 128u * 16);
    // Page 0xBC is page 12, and 12 * 8 = 96 is its top row. 0x81 has bits 0 and 7 set, which light
    // rows 96 and 103 of the column and leave 97 dark.
    EXPECT_EQ(ram[12 * 128 + 0x45], 0x81);
    EXPECT_EQ(ram[12 * 128 + 0x46], 0x18);
    bytes glass = unhex(read(id, "glass")["rgb"].get<std::string>());
    EXPECT_EQ(glass[3 * (96 * 128 + 0x45)], 255);
    EXPECT_EQ(glass[3 * (103 * 128 + 0x45)], 255);
    EXPECT_EQ(glass[3 * (97 * 128 + 0x45)], 0);
    EXPECT_EQ(violations(id), std::vector<std::string>{});
}

TEST(Oled, OverSpiWithDataCommand) {
    int id = attach({{"part", "panel_oled"}, {"dc", dc}});
    // On SPI the D/C pad replaces the control bytes. The column arrives in two separate windows,
    // low nibble 2 and high nibble 1, giving 0x12 on page 7.
    window(false, {0xB7, 0x02});
    window(false, {0x11});
    window(true, {0xF0});
    EXPECT_EQ(oled_ram(id)[7 * 128 + 0x12], 0xF0);
    EXPECT_EQ(violations(id), std::vector<std::string>{});
}

// ---- Sharp and JDI memory displays ----

uint8_t rev(uint8_t b) {
    // Mirrors the bits, for line addresses that travel least significant bit first: 5 (00000101)
    // becomes 0xA0.
    uint8_t r = 0;
    for (int i = 0; i < 8; i++) {
        r = static_cast<uint8_t>(r << 1 | (b >> i & 1));
    }
    return r;
}

// A write frame of the given lines (1-based) with their pixels, the VCOM bit and the closing zeros.
bytes sharp_frame(bool jdi, bool vcom, const std::vector<std::pair<int, bytes>>& lines, int closing) {
    // The mode byte: a Sharp write frame with VCOM set starts with 0xC0, one without it with 0x80.
    bytes f = {static_cast<uint8_t>((jdi ? 0x90 : 0x80) | (vcom ? 0x40 : 0))};
    for (const auto& [line, px] : lines) {
        // JDI addresses go out as they are, Sharp ones mirrored. The pixels must fill the line
        // exactly, two bytes for 16 Sharp pixels or eight for JDI, because the zero after them is
        // the line's trailer.
        f.push_back(jdi ? static_cast<uint8_t>(line) : rev(static_cast<uint8_t>(line)));
        f.insert(f.end(), px.begin(), px.end());
        f.push_back(0);
    }
    f.insert(f.end(), static_cast<size_t>(closing), 0);
    return f;
}

// The select of these panels is active high, so callers pass true as the last argument of
// window().
int sharp(bool jdi) {
    return attach({{"part", "panel_sharp"}, {"jdi", jdi}, {"width", 16}, {"height", 4}});
}

TEST(Sharp, FirstAndFollowingFramesWithVcomToggling) {
    int id = sharp(false);
    window(false, sharp_frame(false, true, {{1, {0x0F, 0xFF}}, {2, {0xFF, 0xFF}}, {3, {0xFF, 0xFF}}, {4, {0xFF, 0xFE}}},
                              1),
           cs, true);
    window(false, sharp_frame(false, false, {{2, {0x00, 0x00}}}, 1), cs, true);
    bytes glass = unhex(read(id, "glass")["rgb"].get<std::string>());
    // Reads the red channel, which is enough for a black and white panel. The leftmost pixel is
    // the top bit: 0x0F leaves x 0 to 3 black and makes 4 to 7 white.
    auto px = [&](int x, int y) { return glass[3 * static_cast<size_t>(y * 16 + x)]; };
    EXPECT_EQ(px(0, 0), 0);
    EXPECT_EQ(px(4, 0), 255);
    EXPECT_EQ(px(7, 1), 0);
    EXPECT_EQ(px(15, 3), 0);
    EXPECT_EQ(px(14, 3), 255);
    EXPECT_EQ(violations(id), std::vector<std::string>{});
    EXPECT_EQ(read(id, "log")["log"], (control_json{"frame vcom 1 lines 1 2 3 4", "frame vcom 0 lines 2"}));
}

TEST(Sharp, JdiFrameWithItsTwoClosingZeros) {
    int id = sharp(true);
    // Line 3: pixel 0 red (1000), pixel 1 green + blue (0110).
    window(false, sharp_frame(true, true, {{3, {0x86, 0, 0, 0, 0, 0, 0, 0}}}, 2), cs, true);
    bytes glass = unhex(read(id, "glass")["rgb"].get<std::string>());
    EXPECT_EQ(bytes(glass.begin() + 3 * 32, glass.begin() + 3 * 34), (bytes{255, 0, 0, 0, 255, 255}));
    EXPECT_EQ(violations(id), std::vector<std::string>{});
}

struct sharp_fault {
    const char* name;
    bytes second;  // the frame after a good first one (VCOM 1)
    const char* violation;
};

void PrintTo(const sharp_fault& c, std::ostream* os) {
    *os << c.name;
}

class SharpFault : public testing::TestWithParam<sharp_fault> {};

TEST_P(SharpFault, IsReported) {
    const sharp_fault& c = GetParam();
    int id = sharp(false);
    // Sets the VCOM bit that the second frame is judged against. A case about another fault
    // therefore has to send VCOM 0, or it would get two complaints.
    window(false, sharp_frame(false, true, {{1, {0, 0}}}, 1), cs, true);
    window(false, c.second, cs, true);
    EXPECT_EQ(violations(id), std::vector<std::string>{c.violation}) << c.name << read(id, "log").dump();
}

INSTANTIATE_TEST_SUITE_P(
    Frames, SharpFault,
    testing::Values(
        sharp_fault{"vcom_kept", sharp_frame(false, true, {{1, {0, 0}}}, 1),
                    "a frame kept the VCOM bit of the frame before (1)"},
        sharp_fault{"trailer", {0x80, rev(2), 0, 0, 0x01, 0}, "line 2's trailer was 01, not 00"},
        sharp_fault{"past_the_edge", sharp_frame(false, false, {{5, {0, 0}}}, 1),
                    "line address a0 (line 5) is past the panel's 4 lines"},
        sharp_fault{"unclosed", sharp_frame(false, false, {{1, {0, 0}}}, 0),
                    "the chip select fell before the frame closed (0 of 1 closing zeros)"}),
    [](const testing::TestParamInfo<sharp_fault>& i) { return std::string(i.param.name); });

// ---- e-paper ----

int epaper(int refresh_ms) {
    // 16 x 2 pixels at one bit each make two bytes a row and four bytes for a colour plane.
    // refresh_ms sets how long a refresh keeps the panel busy.
    return attach({{"part", "panel_epaper"}, {"dc", dc}, {"reset", reset_pad}, {"busy", busy}, {"width", 16},
                   {"height", 2}, {"refresh_ms", refresh_ms}});
}

// Polls about once a millisecond, for a minute at the least before giving up. The condition is
// asked once more at the end, so the result is its latest state and it must be harmless to call
// repeatedly.
bool wait_for(const std::function<bool()>& done) {
    for (int i = 0; i < 60000 && !done(); i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// Leaves the pad high, so commands can follow at once.
void reset_pulse() {
    chip(reset_pad, false);
    chip(reset_pad, true);
}

TEST(Epaper, TheGlassChangesOnlyWhenBusyDrops) {
    int id = epaper(30);
    reset_pulse();
    dcs(0x12);
    // The 0x12 reset makes the panel busy too, and a command sent before busy drops would be
    // recorded as a violation.
    ASSERT_TRUE(wait_for([] { return !tn_pads_level(busy); }));
    dcs(0x24, {0x0F, 0xFF, 0xFF, 0xFF});  // black plane: 1 is white
    dcs(0x26, {0x00, 0x80, 0x00, 0x00});  // red plane
    // Taken after both planes are loaded, so the comparison below shows that neither the RAM
    // writes nor the start of the refresh touched the glass.
    std::string before = read(id, "glass")["rgb"];
    dcs(0x20);
    EXPECT_TRUE(tn_pads_level(busy));
    EXPECT_EQ(read(id, "glass")["rgb"], before);
    ASSERT_TRUE(wait_for([] { return !tn_pads_level(busy); }));
    bytes glass = unhex(read(id, "glass")["rgb"].get<std::string>());
    EXPECT_EQ(bytes(glass.begin(), glass.begin() + 3), (bytes{0, 0, 0}));
    EXPECT_EQ(bytes(glass.begin() + 12, glass.begin() + 15), (bytes{255, 255, 255}));
    // The red plane wins: pixel 8 is white in the black plane, but the top bit of the red plane's
    // second byte is set, so it shows red.
    EXPECT_EQ(bytes(glass.begin() + 3 * 8, glass.begin() + 3 * 9), (bytes{255, 0, 0}));
    EXPECT_EQ(violations(id), std::vector<std::string>{});
    EXPECT_EQ(read(id, "ram")["refreshes"], 1);
}

TEST(Epaper, CommandsWhileBusyAndRamBeforeStartUp) {
    // The refresh cannot finish during the test, so 0x10 is sure to meet a busy panel. The RAM
    // write comes before the reset pulse on purpose, and the two complaints are expected in that
    // order.
    int id = epaper(600000);
    dcs(0x24, {0x00});
    reset_pulse();
    dcs(0x20);
    dcs(0x10, {0x01});
    EXPECT_EQ(violations(id), (std::vector<std::string>{"RAM was written before a reset started the controller",
                                                        "command 10 was sent while the panel was busy"}));
}

TEST(Epaper, WindowAndCursorInBytesAndLittleEndianRows) {
    int id = attach({{"part", "panel_epaper"}, {"dc", dc}, {"width", 32}, {"height", 300}, {"refresh_ms", 0}});
    // No reset pad is wired in this spec, so the 0x12 command alone starts the controller.
    dcs(0x12);
    dcs(0x11, {0x03});
    dcs(0x44, {0x02, 0x03});
    dcs(0x45, {0x2B, 0x01, 0x2C, 0x01});  // rows 299..300 in little-endian 16 bits
    dcs(0x4E, {0x02});
    // The cursor is set apart from the window. 0x2B 0x01 is 0x012B = 299; read with the high byte
    // first it would be row 11009.
    dcs(0x4F, {0x2B, 0x01});
    dcs(0x26, {0xA1, 0xA2});
    bytes red = unhex(read(id, "ram")["colour"].get<std::string>());
    // 32 pixels make four bytes a row, so row 299 starts at 299 * 4, and the column counts in
    // bytes, not pixels.
    EXPECT_EQ(red[299 * 4 + 2], 0xA1);
    EXPECT_EQ(red[299 * 4 + 3], 0xA2);
}

}  // namespace
