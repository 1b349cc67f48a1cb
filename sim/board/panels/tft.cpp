/*
 * A MIPI-DCS colour TFT controller on SPI (ILI9341 / ST7789 / ST7735
 * class). RAM holds 18-bit pixels, column by row; what arrives in 16, 18
 * or 12 bits a pixel is widened the way the controllers do (the top bits
 * repeated). The write counters walk the window set by CASET/RASET in the
 * frame MADCTL chooses: MV swaps the frame's columns and rows, then MX and
 * MY mirror the RAM's columns and rows. With no D/C pad the panel takes
 * 9-bit words (the kind bit, then the byte) packed back to back inside one
 * chip-select window; a window's last bits that make no whole word are the
 * controller's to drop.
 *
 * The glass shows the visible part of RAM while the controller is awake and
 * on (inverted with INVON, red and blue swapped when MADCTL's BGR bit
 * disagrees with the glass), black otherwise.
 */
#include <cstdlib>

#include "sim/board/board.h"
#include "sim/board/pads/pads.h"
#include "sim/board/panels/panel.h"
#include "sim/board/panels/panels.h"
#include "sim/host/png_file.h"

namespace {

// Decodes a TFT's byte stream into RAM and draws the glass from it. Bytes reach take, directly or
// cut out of 9-bit words, and go on to begin_command or parameter; parameters collect until a
// command has its full count, while pixel bytes collect until a pixel is whole and put stores it
// at the write counters. MADCTL, the window and the pixel format persist between commands and
// steer every later write, so the sender must set them before the pixels. Protocol faults are
// noted as violations, and decoding then carries on where it can.
constexpr uint8_t madctl_my = 0x80;
constexpr uint8_t madctl_mx = 0x40;
constexpr uint8_t madctl_mv = 0x20;
constexpr uint8_t madctl_bgr = 0x08;

struct tft_config {
    tn_panel_spi_pads pads;
    int ram_width = 240;
    int ram_height = 320;
    int visible_x = 0;
    int visible_y = 0;
    int visible_width = 240;
    int visible_height = 320;
    int address_bytes = 2;
    uint8_t colmod = 0x66;
    bool panel_bgr = false;
    int view_rotation = 0;
    bool view_mirror = false;
    uint64_t wake_ns = 5'000'000;
    // How long after a reset a command still counts as too early; "reset_ms" sets it.
    uint64_t reset_ns = 1'000'000;
};

class tft_panel : public tn_spi_panel {
   public:
    // A quarter turn swaps the glass's sides: 240x320 seen at 90 or 270 is a 320x240 glass, since
    // 270 % 180 is 90 and so not zero. Starting through reset_state means the time needed after a
    // reset also runs from here.
    explicit tft_panel(const tft_config& c)
        : tn_spi_panel("panel_tft", c.view_rotation % 180 ? c.visible_height : c.visible_width,
                       c.view_rotation % 180 ? c.visible_width : c.visible_height, c.pads),
          c_(c),
          ram_(static_cast<size_t>(c.ram_width) * c.ram_height, 0) {
        reset_state();
    }

   protected:
    void on_byte(bool data, uint8_t byte) override {
        if (c_.pads.dc >= 0) {
            take(data, byte);
            return;
        }
        // bits_ keeps the last 16 bits and nbits_ says how many are still unread. The bytes 16 00
        // leave 16 bits; the top nine, 0x1600 >> 7, are 0x2C with the kind bit 0, so command 2c is
        // taken and 7 bits wait. At most 8 bits wait between bytes, so 16 are enough.
        bits_ = (bits_ << 8 | byte) & 0xFFFF;
        nbits_ += 8;
        if (nbits_ >= 9) {
            nbits_ -= 9;
            unsigned word = bits_ >> nbits_ & 0x1FF;
            take((word & 0x100) != 0, static_cast<uint8_t>(word));
        }
    }

    void on_select(bool selected) override {
        if (selected) {
            // Each selection starts on a word boundary, so bits left over from the last one cannot
            // shift the words of this one.
            nbits_ = 0;
            bits_ = 0;
            return;
        }
        // Leftover zeros pass as padding; a set bit among them means a word was cut short.
        if (c_.pads.dc < 0 && (bits_ & ((1u << nbits_) - 1)) != 0) {
            violation("the chip select was released inside a 9-bit word");
        }
        nbits_ = 0;
        // Only a half-sent pixel is lost on release. The command, its parameters and the write
        // counters stay, so a pixel stream may go on in the next selection.
        cut_pixel("the chip select was released");
    }

    void on_reset_pad(bool low) override {
        reset_low_ = low;
        // The state is reset as the pad rises; while it is low, take refuses the bytes.
        if (!low) {
            log("hardware reset");
            reset_state();
        }
    }

    void render(std::vector<tn_rgb>* glass) override {
        if (asleep_ || !on_) {
            return;
        }
        bool swap = ((madctl_ & madctl_bgr) != 0) != c_.panel_bgr;
        for (int uy = 0; uy < c_.visible_height; uy++) {
            for (int ux = 0; ux < c_.visible_width; ux++) {
                // RAM is read in its own column and row order here. MADCTL's mirrors and swap were
                // applied when the pixel was written, so changing them later does not move what is
                // already stored.
                uint32_t p = ram_[static_cast<size_t>(c_.visible_y + uy) * c_.ram_width + c_.visible_x + ux];
                if (inverted_) {
                    // Flips all 18 bits, six for each colour, in the copy only; RAM keeps what was
                    // sent.
                    p ^= 0x3FFFF;
                }
                tn_rgb rgb = {tn_png_widen(p >> 12, 6), tn_png_widen(p >> 6 & 63, 6), tn_png_widen(p & 63, 6)};
                if (swap) {
                    std::swap(rgb.r, rgb.b);
                }
                (*glass)[glass_index(ux, uy)] = rgb;
            }
        }
    }

    // Three bytes a pixel, each component's six bits as sent (first component first).
    control_json ram() override {
        std::vector<uint8_t> bytes;
        bytes.reserve(ram_.size() * 3);
        for (uint32_t p : ram_) {
            bytes.insert(bytes.end(), {static_cast<uint8_t>(p >> 12), static_cast<uint8_t>(p >> 6 & 63),
                                       static_cast<uint8_t>(p & 63)});
        }
        return {{"width", c_.ram_width},   {"height", c_.ram_height}, {"pixels", tn_spi_hex(bytes)},
                {"madctl", madctl_},       {"colmod", colmod_},       {"on", on_},
                {"asleep", asleep_},       {"inverted", inverted_}};
    }

   private:
    // Where visible pixel (ux, uy) lands on the glass as the viewer holds it.
    size_t glass_index(int ux, int uy) const {
        int w = c_.visible_width;
        int h = c_.visible_height;
        // The mirror comes before the turn, in the panel's own columns. On a 240x320 panel
        // mirrored and held at 270, pixel (5, 10) becomes column 234, then gx 10 and gy 239 - 234
        // = 5, which is index 5 * 320 + 10 = 1610.
        if (c_.view_mirror) {
            ux = w - 1 - ux;
        }
        int gx = ux;
        int gy = uy;
        switch (c_.view_rotation) {
            case 90:
                gx = h - 1 - uy;
                gy = ux;
                break;
            case 180:
                gx = w - 1 - ux;
                gy = h - 1 - uy;
                break;
            case 270:
                gx = uy;
                gy = w - 1 - ux;
                break;
            default:
                break;
        }
        return static_cast<size_t>(gy) * glass_width_ + gx;
    }

    // Serves the constructor, the reset pad and the software reset. RAM is kept, as is the reset
    // pad's level. The window opens to 0..65535, so until CASET and RASET narrow it, the frame
    // check in put is what keeps writes inside RAM.
    void reset_state() {
        asleep_ = true;
        on_ = false;
        inverted_ = false;
        madctl_ = 0;
        colmod_ = c_.colmod;
        command_ = -1;
        params_.clear();
        pixel_.clear();
        x0_ = 0;
        y0_ = 0;
        x1_ = 0xFFFF;
        y1_ = 0xFFFF;
        reset_ns_ = tn_pads_now();
        glass_changed();
    }

    // The write counters run over this frame, not over RAM's own sides: with MV set, a 240x320 RAM
    // takes columns 0..319 and rows 0..239.
    int frame_width() const { return (madctl_ & madctl_mv) ? c_.ram_height : c_.ram_width; }
    int frame_height() const { return (madctl_ & madctl_mv) ? c_.ram_width : c_.ram_height; }

    void take(bool data, uint8_t byte) {
        if (reset_low_) {
            violation("a byte was sent while the reset pad was low");
            return;
        }
        if (data) {
            parameter(byte);
        } else {
            begin_command(byte);
        }
    }

    void begin_command(uint8_t c) {
        // Both checks speak of the command being left, so they must run before command_ and
        // params_ are replaced.
        cut_pixel("command " + tn_panel_hex2(c) + " arrived");
        cut_parameters();
        // The early command is reported and still carried out. After a reset at 20 ms with the
        // default 1 ms, one at 20.5 ms is reported and one at 21 ms is not.
        if (tn_pads_now() < reset_ns_ + c_.reset_ns) {
            violation("command " + tn_panel_hex2(c) + " came sooner after a reset than the controller can take it");
        }
        command_ = c;
        params_.clear();
        pixels_ = 0;
        log_at_ = log(tn_panel_hex2(c));
        run_simple(c);
    }

    // Commands without parameters take effect at once.
    void run_simple(uint8_t c) {
        switch (c) {
            case 0x01:
                reset_state();
                // reset_state has set command_ to -1; putting it back keeps a data byte after this
                // command from being reported as one that came before any command.
                command_ = 0x01;
                break;
            case 0x10:
                asleep_ = true;
                break;
            case 0x11:
                asleep_ = false;
                wake_ns_ = tn_pads_now();
                break;
            case 0x20:
            case 0x21:
                inverted_ = c == 0x21;
                break;
            case 0x28:
            case 0x29:
                on_ = c == 0x29;
                break;
            // Starts a write at the window's first corner and arms the one-time reports again.
            // 0x3C does none of this, so its pixels go on from where the counters stand.
            case 0x2C:
                cx_ = x0_;
                cy_ = y0_;
                wrapped_ = false;
                overflowed_ = false;
                outside_ = false;
                break;
            default:
                // Leaves without glass_changed: a command that still waits for parameters, or one
                // not modelled here, has changed nothing to look at.
                return;
        }
        glass_changed();
    }

    void parameter(uint8_t b) {
        switch (command_) {
            case -1:
                violation("a data byte came before any command");
                return;
            case 0x2C:
            case 0x3C:
                pixel_byte(b);
                return;
            default:
                break;
        }
        params_.push_back(b);
        // The log line is rewritten with each byte, so it shows the parameters received so far
        // even if the command is never finished.
        relog(log_at_, tn_panel_hex2(command_) + " " + tn_spi_hex(params_));
        size_t want = wanted_parameters();
        // Commands with no known count are only logged. Bytes past the count are logged too but
        // not applied again; cut_parameters reports them when the next command arrives.
        if (want == 0 || params_.size() > want) {
            return;
        }
        if (params_.size() == want) {
            apply_parameters();
        }
    }

    size_t wanted_parameters() const {
        switch (command_) {
            case 0x2A:
            case 0x2B:
                return 2 * static_cast<size_t>(c_.address_bytes);
            case 0x36:
            case 0x3A:
                return 1;
            default:
                return 0;
        }
    }

    // Answers start (0) or end (1) of a window, high byte first: 00 00 01 3f gives 0 and 319. With
    // one-byte addresses each parameter is a whole bound.
    int bound(size_t i) const {
        return c_.address_bytes == 2 ? params_[2 * i] << 8 | params_[2 * i + 1] : params_[i];
    }

    void apply_parameters() {
        switch (command_) {
            case 0x2A:
                set_window(&x0_, &x1_, frame_width(), "column");
                return;
            case 0x2B:
                set_window(&y0_, &y1_, frame_height(), "row");
                return;
            case 0x36:
                madctl_ = params_[0];
                glass_changed();
                return;
            default:
                set_colmod(params_[0]);
                return;
        }
    }

    void set_window(int* lo, int* hi, int limit, const char* what) {
        *lo = bound(0);
        *hi = bound(1);
        // The limit is that of the MADCTL in force now, so the order of commands matters: 0..319
        // as columns of a 240x320 RAM passes only if MV was set first. The bounds are stored even
        // when reported, and put checks each pixel again.
        if (*lo > *hi || *hi >= limit) {
            violation(std::string(what) + " window " + std::to_string(*lo) + ".." + std::to_string(*hi) +
                      " is outside the RAM's 0.." + std::to_string(limit - 1));
        }
    }

    void set_colmod(uint8_t v) {
        // Only the low three bits choose the format, so 0x55 and 0x05 act alike. An unknown one is
        // reported and the old format stays.
        uint8_t f = v & 0x07;
        if (f != 0x03 && f != 0x05 && f != 0x06) {
            violation("COLMOD " + tn_panel_hex2(v) + " names no pixel format of this controller");
            return;
        }
        colmod_ = v;
    }

    size_t pixel_bytes() const {
        switch (colmod_ & 0x07) {
            case 0x05:
                return 2;
            default:
                return 3;  // 18 bits, or two 12-bit pixels
        }
    }

    void pixel_byte(uint8_t b) {
        // Waking takes time: with the default 5 ms, pixels sent 3 ms after SLPOUT are reported.
        // The report comes once in the panel's life, and the pixels are stored all the same.
        if (asleep_ || tn_pads_now() < wake_ns_ + c_.wake_ns) {
            if (!warned_asleep_) {
                violation("pixels were written before the controller had woken (SLPOUT)");
                warned_asleep_ = true;
            }
        }
        pixel_.push_back(b);
        if (pixel_.size() < pixel_bytes()) {
            return;
        }
        // The modulo keeps the third read in range: a two-byte pixel reads index 0 again and does
        // not use z.
        uint8_t a = pixel_[0], m = pixel_[1], z = pixel_[2 % pixel_.size()];
        switch (colmod_ & 0x07) {
            case 0x05:
                // Green straddles the bytes, three bits in each: 07 e0 gives 0x38 | 7 = 63, full
                // green.
                put(six(a >> 3, 5) << 12 | static_cast<uint32_t>((a << 3 & 0x38) | m >> 5) << 6 | six(m & 31, 5));
                break;
            case 0x06:
                put(static_cast<uint32_t>(a >> 2) << 12 | static_cast<uint32_t>(m >> 2) << 6 | (z >> 2));
                break;
            default:
                // Three bytes hold two pixels of three nibbles each: ab cd ef is a, b, c and then
                // d, e, f.
                put(six(a >> 4, 4) << 12 | six(a & 15, 4) << 6 | six(m >> 4, 4));
                put(six(m & 15, 4) << 12 | six(z >> 4, 4) << 6 | six(z & 15, 4));
                break;
        }
        pixel_.clear();
        relog(log_at_, tn_panel_hex2(command_) + " " + std::to_string(pixels_) + " pixels");
    }

    static uint32_t six(uint32_t v, int bits) { return tn_png_widen(v, bits) >> 2; }

    void put(uint32_t p) {
        pixels_++;
        // Filling the window exactly is no fault; only a pixel after the wrap is. That pixel is
        // still stored, at the window's start.
        if (wrapped_ && !overflowed_) {
            violation("more pixels were written than the window holds");
            overflowed_ = true;
        }
        // Guards the RAM index: the window may reach past the frame, or MADCTL may have changed
        // since it was set. The window's own ends are checked as well because a start beyond the
        // end is stored too.
        if (cx_ >= frame_width() || cy_ >= frame_height() || cx_ > x1_ || cy_ > y1_) {
            if (!outside_) {
                violation("a pixel at " + std::to_string(cx_) + "," + std::to_string(cy_) + " lies outside the RAM");
                outside_ = true;
            }
        } else {
            ram_[ram_index(cx_, cy_)] = p;
            // While the panel is dark, pixels change RAM but not the glass; the command that
            // lights it marks the change.
            if (on_ && !asleep_) {
                glass_changed();
            }
        }
        step();
    }

    // The swap comes first, then the mirrors act on RAM's own columns and rows. With MADCTL 0x60
    // on a 240x320 RAM, frame (5, 10) becomes column 10, row 5; MX makes the column 229, so the
    // index is 5 * 240 + 229 = 1429.
    size_t ram_index(int x, int y) const {
        int col = (madctl_ & madctl_mv) ? y : x;
        int row = (madctl_ & madctl_mv) ? x : y;
        if (madctl_ & madctl_mx) {
            col = c_.ram_width - 1 - col;
        }
        if (madctl_ & madctl_my) {
            row = c_.ram_height - 1 - row;
        }
        return static_cast<size_t>(row) * c_.ram_width + col;
    }

    // Walks the window row by row. In columns 10..12 and rows 5..6 the sixth pixel brings the
    // counters back to 10, 5 and sets wrapped_.
    void step() {
        if (++cx_ <= x1_) {
            return;
        }
        cx_ = x0_;
        if (++cy_ <= y1_) {
            return;
        }
        cy_ = y0_;
        wrapped_ = true;
    }

    void cut_pixel(const std::string& why) {
        if (!pixel_.empty()) {
            violation(why + " inside a pixel (" + std::to_string(pixel_.size()) + " of " +
                      std::to_string(pixel_bytes()) + " bytes)");
            pixel_.clear();
        }
    }

    void cut_parameters() {
        size_t want = wanted_parameters();
        // A command left with no parameters at all is passed over; a CASET with 3 or 5 of its 4
        // bytes is reported.
        if (want != 0 && !params_.empty() && params_.size() != want) {
            violation("command " + tn_panel_hex2(command_) + " took " + std::to_string(params_.size()) + " of its " +
                      std::to_string(want) + " parameter bytes");
        }
    }

    tft_config c_;
    std::vector<uint32_t> ram_;
    bool asleep_ = true;
    bool on_ = false;
    bool inverted_ = false;
    bool reset_low_ = false;
    bool warned_asleep_ = false;
    bool wrapped_ = false;
    bool overflowed_ = false;
    bool outside_ = false;
    // Where the current command's line stands in the log, for relog; -1 when there is none to
    // rewrite.
    int log_at_ = -1;
    uint8_t madctl_ = 0;
    uint8_t colmod_ = 0x66;
    int command_ = -1;
    std::vector<uint8_t> params_;
    std::vector<uint8_t> pixel_;
    size_t pixels_ = 0;
    int x0_ = 0, x1_ = 0, y0_ = 0, y1_ = 0, cx_ = 0, cy_ = 0;
    uint64_t reset_ns_ = 0;
    uint64_t wake_ns_ = 0;
    uint32_t bits_ = 0;
    int nbits_ = 0;
};

tft_config config_of(const control_json& spec) {
    tft_config c;
    c.pads = tn_panel_spi_pads_of(spec);
    // Without D/C only the chip select marks where the 9-bit words begin, so one of the two pads
    // must be there.
    if (c.pads.dc < 0 && c.pads.cs < 0) {
        throw control_error("a TFT without \"dc\" takes 9-bit words and needs \"cs\"");
    }
    c.ram_width = tn_panel_int(spec, "ram_width", 240, 1, 1024);
    c.ram_height = tn_panel_int(spec, "ram_height", 320, 1, 1024);
    c.visible_x = tn_panel_int(spec, "visible_x", 0, 0, c.ram_width - 1);
    c.visible_y = tn_panel_int(spec, "visible_y", 0, 0, c.ram_height - 1);
    // The offset is read first because it limits the size: with ram_width 240 and visible_x 40,
    // the width defaults to 200 and may not exceed it. This keeps render's reads inside RAM.
    c.visible_width = tn_panel_int(spec, "visible_width", c.ram_width - c.visible_x, 1, c.ram_width - c.visible_x);
    c.visible_height =
        tn_panel_int(spec, "visible_height", c.ram_height - c.visible_y, 1, c.ram_height - c.visible_y);
    c.address_bytes = tn_panel_int(spec, "address_bytes", 2, 1, 2);
    c.colmod = static_cast<uint8_t>(tn_panel_int(spec, "colmod", 0x66, 0, 255));
    c.panel_bgr = spec.value("panel_bgr", false);
    c.view_rotation = tn_panel_int(spec, "view_rotation", 0, 0, 270);
    if (c.view_rotation % 90 != 0) {
        throw control_error("\"view_rotation\" must be 0, 90, 180 or 270");
    }
    c.view_mirror = spec.value("view_mirror", false);
    // Widened before the multiplication: 600000 ms is 600,000,000,000 ns, too much for 32 bits.
    c.wake_ns = static_cast<uint64_t>(tn_panel_int(spec, "wake_ms", 5, 0, 600000)) * 1'000'000;
    c.reset_ns = static_cast<uint64_t>(tn_panel_int(spec, "reset_ms", 1, 0, 1000)) * 1'000'000;
    return c;
}

}  // namespace

control_json tn_panel_tft_attach(const control_json& spec) {
    return tn_panels_attach_spi<tft_panel>(config_of(spec));
}

control_json tn_panels_fit_standard(bool standing) {
    // The turn and the mirror together swap columns and rows. With MADCTL's MV set and no mirrors,
    // frame (10, 5) is stored at column 5, row 10 and seen at (10, 5), so the firmware's landscape
    // coordinates are the viewer's.
    control_json spec = {{"part", "panel_tft"}, {"sck", "P0_14"},       {"mosi", "P0_13"},      {"cs", "P1_08"},
                         {"dc", "P0_07"},       {"reset", "P0_06"},     {"ram_width", 240},     {"ram_height", 320},
                         {"view_rotation", 270}, {"view_mirror", true}};
    // Attached first, so if this throws, neither the environment nor the board says that a display
    // is fitted.
    control_json reply = standing ? tn_parts_attach_standing(spec) : tn_parts_attach(spec);
    if (standing) {
        setenv(tn_board_fitted_display_env, "tft", 1);
    }
    tn_board_fit_display(tn_hw_display::tft_320x240);
    return reply;
}
