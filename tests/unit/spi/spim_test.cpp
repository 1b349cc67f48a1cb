// The SPIM model and the SPI parts as the driver and the firmware rely on
// them: the configuration cached by the record's address, the clock the
// controller can make, refusals and error knobs, the completion in
// interrupt context once the wire time has passed, and the bytes each part
// saw, checked against the edges on the pads decoded independently here.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <string>
#include <vector>

#include "sim/board/chip/pin_routes.h"
#include "sim/board/chip/spim.h"
#include "sim/board/pads/pads.h"
#include "sim/board/parts/spi_loopback.h"
#include "sim/board/parts/spi_recorder.h"
#include "sim/rtos/sim_kernel.h"
#include "sim/rtos/sim_spi.h"
#include "zephyr/drivers/pinctrl.h"
#include "zephyr/drivers/spi.h"
#include "zephyr/kernel.h"

namespace {

// Runs transfers through tn_spim_transceive and checks them from several sides: the call's own
// return code, the result handed to the completion, what an attached recorder or loopback noted,
// and the pad trace. transfer() blocks until on_done has published its result, which is what lets
// buffers and completions live on the stack. SetUp clears pads, bus parts and controller before it
// routes and powers one instance, so a test that resets the pads or uses the second instance has
// to route again. The recorder is also tested without the controller model, by a bit-banged clock
// on the same pads.
constexpr int sck = 14;
constexpr int mosi = 13;
constexpr int miso = 15;
constexpr int cs = 20;

// Carries the outcome from the callback to the waiting thread; the fields are atomic because one
// context writes them while another polls. result starts at 1, which no test expects, so a
// callback that did not run cannot pass for a success of 0.
struct completion {
    std::atomic<bool> done{false};
    std::atomic<bool> in_isr{false};
    std::atomic<int> result{1};
    std::atomic<int64_t> board_ns{0};
};

void on_done(void* ctx, int result) {
    auto* c = static_cast<completion*>(ctx);
    c->in_isr = k_is_in_isr();
    c->board_ns = tn_sim_board_ns();
    c->result = result;
    // Stored last: with the default sequentially consistent order, a thread that sees done as true
    // also sees the three values written above.
    c->done = true;
}

void wait(completion& c) {
    // Gives up after 100000 one-tick sleeps, so a completion that does not come fails the test
    // instead of hanging it.
    for (int i = 0; i < 100000 && !c.done; i++) {
        k_sleep(K_TICKS(1));
    }
    // ASSERT macros can be used just in functions returning void, which keeps this loop apart from
    // transfer(), which returns an int.
    ASSERT_TRUE(c.done);
}

// The default operation sets neither SPI_MODE_CPOL nor SPI_MODE_CPHA and so means mode 0; fields
// not named here stay zero from the value initialisation.
spi_config config(uint32_t frequency, uint16_t operation = SPI_WORD_SET(8)) {
    spi_config c{};
    c.frequency = frequency;
    c.operation = operation;
    return c;
}

// One transfer of out (and into in, when given), waited for; the call's result.
int transfer(const spi_config* cfg, const std::vector<uint8_t>& out, std::vector<uint8_t>* in,
             completion* c = nullptr, uint32_t reg = tn_spim2_reg) {
    // Used when the caller does not want to look at the completion. It may live on this stack
    // because a started transfer is waited for before the return.
    completion local;
    completion& done = c != nullptr ? *c : local;
    // spi_buf has the same non-const pointer for both directions, so the const of out must be cast
    // away.
    spi_buf tx_buf{const_cast<uint8_t*>(out.data()), out.size()};
    // The current size of in is the receive length, so callers size the vector before the call; an
    // empty one asks for no bytes.
    spi_buf rx_buf{in != nullptr ? in->data() : nullptr, in != nullptr ? in->size() : 0};
    spi_buf_set tx{&tx_buf, 1};
    spi_buf_set rx{&rx_buf, 1};
    int err = tn_spim_transceive(reg, cfg, &tx, in != nullptr ? &rx : nullptr, on_done, &done);
    // A non-zero code means that the transfer was not started and no callback will come, so
    // waiting then would run into the timeout.
    if (err == 0) {
        wait(done);
    }
    return err;
}

void route(uint32_t reg) {
    // Each word holds the pin function above NRF_FUN_POS and the pad number below it. Chip select
    // is not routed: the tests that need it drive the pad themselves.
    const pinctrl_soc_pin_t words[] = {NRF_FUN_SPIM_SCK << NRF_FUN_POS | sck, NRF_FUN_SPIM_MOSI << NRF_FUN_POS | mosi,
                                       NRF_FUN_SPIM_MISO << NRF_FUN_POS | miso};
    ASSERT_EQ(pinctrl_configure_pins(words, 3, reg), 0);
}

// The bytes a controller in `mode` clocked on `data` (at `level` when the
// trace began), read from the trace as a logic analyser reads it: the data
// level at every sampling edge.
std::vector<uint8_t> decode(const std::vector<tn_pad_transition>& trace, int mode, int data, bool level,
                            uint64_t* half_ns) {
    // Bit 1 of mode is the clock polarity and bit 0 the phase, so modes 2 and 3 idle high.
    bool idle = (mode & 2) != 0;
    bool clock = idle;
    std::vector<uint8_t> bytes;
    int bits = 0;
    uint8_t shift = 0;
    uint64_t last_edge = 0;
    for (const tn_pad_transition& t : trace) {
        // A data transition just updates the level, and a sampling edge then takes what the line
        // carried last. If the first bit equals the level already on the pad there is no
        // transition at all, which is why the caller has to supply the starting level.
        if (t.pad == data) {
            level = t.level;
            continue;
        }
        // Drops other pads and a clock entry that repeats the known level, for example the pad
        // being set to idle once more.
        if (t.pad != sck || t.level == clock) {
            continue;
        }
        // The distance is overwritten at each clock edge, sampling or not, so on return half_ns
        // holds the time between the last two edges. The first distance is counted from 0 and
        // means nothing, but the later edges of the byte replace it.
        clock = t.level;
        *half_ns = t.ns - last_edge;
        last_edge = t.ns;
        // A leading edge is one that leaves the idle level. Phase 0 samples there and phase 1 on
        // the way back: in mode 3 the clock idles high, so the falling edge is skipped and the
        // rising one samples.
        bool leading = clock != idle;
        if (leading != ((mode & 1) == 0)) {
            continue;
        }
        // The most significant bit comes first: for 0x9A the first four samples 1, 0, 0, 1 make
        // shift 0x09, and the next four complete the byte.
        shift = static_cast<uint8_t>(shift << 1 | (level ? 1 : 0));
        // Bits short of a full byte at the end are dropped, so a truncated transfer shows as a
        // missing byte in the comparison.
        if (++bits == 8) {
            bytes.push_back(shift);
            bits = 0;
        }
    }
    return bytes;
}

class Spim : public ::testing::Test {
   protected:
    void SetUp() override {
        // The model's state is global and outlives a test. The resets come first, so that the
        // routing and power set below are what each test starts from.
        tn_pads_reset();
        tn_spi_bus_detach_all();
        tn_spim_reset();
        route(tn_spim2_reg);
        tn_spim_power(tn_spim2_reg, true);
    }
};

TEST_F(Spim, AConfigurationIsAppliedOncePerRecordAndAChangeInPlaceIsNotSeen) {
    auto rec = tn_spi_recorder::attach({{sck, mosi, miso}, -1, false, -1, {}});
    spi_config a = config(125000);
    ASSERT_EQ(transfer(&a, {1}, nullptr), 0);
    // The record keeps its address, so neither change takes effect: the second window still shows
    // 125000 Hz and mode 0, and applies stays at 1.
    a.frequency = 1000000;
    a.operation |= SPI_MODE_CPHA;
    ASSERT_EQ(transfer(&a, {2}, nullptr), 0);
    EXPECT_EQ(tn_spim_stats_of(tn_spim2_reg).applies, 1u);
    // The same contents at a new address are applied: applies goes to 2, and the third window
    // shows 1 MHz and mode 1, as CPHA alone is bit 0 of the mode.
    spi_config b = a;
    ASSERT_EQ(transfer(&b, {3}, nullptr), 0);
    EXPECT_EQ(tn_spim_stats_of(tn_spim2_reg).applies, 2u);
    auto w = rec->windows();
    // No chip select pad is given to this recorder (-1), yet each transfer still makes a window of
    // its own.
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[0].frequency, 125000u);
    EXPECT_EQ(w[1].frequency, 125000u);
    EXPECT_EQ(w[1].mode, 0);
    EXPECT_EQ(w[2].frequency, 1000000u);
    EXPECT_EQ(w[2].mode, 1);
}

TEST_F(Spim, TheClockIsTheFastestTheControllerMakesAtOrBelowTheRequest) {
    struct row {
        uint32_t requested, spim2, spim3;
    };
    // A request between two rates falls to the lower one: 300000 gives 250000, and 20 MHz gives 8
    // MHz on one instance but 16 MHz on the other. Requests under the slowest rate, 0 included,
    // get 125000, the one case where the clock is faster than asked.
    const row rows[] = {
        {0, 125000, 125000},          {100000, 125000, 125000},       {250000, 250000, 250000},
        {300000, 250000, 250000},     {1000000, 1000000, 1000000},    {8000000, 8000000, 8000000},
        {20000000, 8000000, 16000000}, {40000000, 8000000, 32000000},
    };
    // Both instances are routed to the same three pads. That works because transfer() waits, so
    // their transfers do not overlap.
    route(tn_spim3_reg);
    tn_spim_power(tn_spim3_reg, true);
    std::deque<spi_config> records;  // one record each: a reused address would not be applied
    for (const row& r : rows) {
        // emplace_back on a deque leaves references to existing elements valid, so c2 still points
        // at its record after c3 is added; a vector could move its elements.
        spi_config* c2 = &records.emplace_back(config(r.requested));
        spi_config* c3 = &records.emplace_back(config(r.requested));
        ASSERT_EQ(transfer(c2, {0}, nullptr, nullptr, tn_spim2_reg), 0);
        ASSERT_EQ(transfer(c3, {0}, nullptr, nullptr, tn_spim3_reg), 0);
        EXPECT_EQ(tn_spim_stats_of(tn_spim2_reg).frequency, r.spim2) << r.requested;
        EXPECT_EQ(tn_spim_stats_of(tn_spim3_reg).frequency, r.spim3) << r.requested;
    }
}

TEST_F(Spim, RefusedSettingsAndInjectedErrorsAnswerTheirCodes) {
    struct row {
        const char* what;
        uint16_t operation;
    };
    const row refused[] = {
        {"9-bit words", SPI_WORD_SET(9)},
        {"16-bit words", SPI_WORD_SET(16)},
        {"target mode", SPI_WORD_SET(8) | SPI_OP_MODE_SLAVE},
        {"loop-back", SPI_WORD_SET(8) | SPI_MODE_LOOP},
    };
    for (const row& r : refused) {
        spi_config c = config(1000000, r.operation);
        // A refusal is complete when the call returns, so this completion must stay untouched.
        completion done;
        EXPECT_EQ(transfer(&c, {1}, nullptr, &done), -ZEPHYR_EINVAL) << r.what;
        EXPECT_FALSE(done.done) << r.what;
    }
    spi_config c = config(1000000);
    // The two knobs differ in where the error appears: this one makes the call itself return it,
    // while tn_spim_fail_transfers lets the call return 0 and hands the error to the completion.
    tn_spim_fail_calls(tn_spim2_reg, -ZEPHYR_EIO);
    EXPECT_EQ(transfer(&c, {1}, nullptr), -ZEPHYR_EIO);
    tn_spim_fail_calls(tn_spim2_reg, 0);
    tn_spim_fail_transfers(tn_spim2_reg, -ZEPHYR_ETIMEDOUT);
    completion done;
    EXPECT_EQ(transfer(&c, {1}, nullptr, &done), 0);
    EXPECT_EQ(done.result, -ZEPHYR_ETIMEDOUT);
    tn_spim_fail_transfers(tn_spim2_reg, 0);
    // Comes last, with both knobs back at 0, so ENODEV can be due to the missing power and nothing
    // else.
    tn_spim_power(tn_spim2_reg, false);
    EXPECT_EQ(transfer(&c, {1}, nullptr), -ZEPHYR_ENODEV);
}

TEST_F(Spim, ADriverWithoutTheAsynchronousCallAnswersNotSupported) {
    spi_config c = config(1000000);
    uint8_t byte = 0x42;
    spi_buf buf{&byte, 1};
    spi_buf_set set{&buf, 1};
    device_init(DEVICE_DT_GET(spi2));
    ASSERT_TRUE(device_is_ready(DEVICE_DT_GET(spi2)));
    tn_sim_spi_async(DEVICE_DT_GET(spi2), false);
    EXPECT_EQ(spi_transceive_cb(DEVICE_DT_GET(spi2), &c, &set, nullptr, nullptr, nullptr), -ZEPHYR_ENOTSUP);
    // SetUp does not undo this switch, so the test must turn the call back on before anything else
    // uses the device.
    tn_sim_spi_async(DEVICE_DT_GET(spi2), true);
    route(tn_spim2_reg);
    tn_spim_power(tn_spim2_reg, true);
    EXPECT_EQ(spi_transceive(DEVICE_DT_GET(spi2), &c, &set, nullptr), 0);
}

TEST_F(Spim, TheCompletionRunsInInterruptContextOnceBoardTimeReachesTheLastEdge) {
    spi_config c = config(125000);
    // Just the clock is traced, so the last entry of the trace is the last clock edge.
    tn_pads_trace_start({sck});
    completion done;
    // 64 bytes at 125 kHz are 512 bits of 8 us each, about 4.1 ms on the wire, so a completion
    // raised at the start would carry a time well before the last edge. The temporary vector lives
    // until the end of this statement, by which time transfer() has waited.
    ASSERT_EQ(transfer(&c, std::vector<uint8_t>(64, 0x55), nullptr, &done), 0);
    tn_pads_trace_stop();
    EXPECT_TRUE(done.in_isr);
    EXPECT_EQ(done.result, 0);
    auto trace = tn_pads_trace();
    ASSERT_FALSE(trace.empty());
    EXPECT_GE(static_cast<uint64_t>(done.board_ns.load()), trace.back().ns);
}

TEST_F(Spim, TheLoopbackAnswersEachByteAndAJumperServesWithNoPart) {
    std::vector<uint8_t> out = {0x00, 0xFF, 0xA5, 0x3C, 0x81};
    spi_config c = config(2000000);
    {
        auto loop = tn_spi_loopback::attach(mosi, miso);
        std::vector<uint8_t> in(out.size());
        ASSERT_EQ(transfer(&c, out, &in), 0);
        EXPECT_EQ(in, out);
        EXPECT_EQ(loop->bytes(), out);
    }
    // With pads cleared and parts detached, the second answer can come from the jumper alone. The
    // pad reset is also why the controller is routed again.
    tn_pads_reset();
    tn_spi_bus_detach_all();
    route(tn_spim2_reg);
    tn_pads_jumper(mosi, miso);
    std::vector<uint8_t> in(out.size());
    ASSERT_EQ(transfer(&c, out, &in), 0);
    EXPECT_EQ(in, out);
}

TEST_F(Spim, TheRecorderSeesEachModeAndFrequencyAndTheTraceAgrees) {
    const std::vector<uint8_t> out = {0x9A, 0x5C, 0x01};
    const std::vector<uint8_t> script = {0xC3, 0x7E, 0x80};
    auto rec = tn_spi_recorder::attach({{sck, mosi, miso}, cs, false, -1, script});
    tn_pads_set_chip(cs, tn_drive::high);
    const uint32_t frequencies[] = {125000, 1000000, 8000000};
    // Twelve records at twelve addresses, so that each mode and frequency is applied afresh; the
    // deque keeps the earlier ones in place.
    std::deque<spi_config> records;
    for (int mode = 0; mode < 4; mode++) {
        for (uint32_t f : frequencies) {
            rec->clear();
            spi_config& c = records.emplace_back(config(
                f, static_cast<uint16_t>(SPI_WORD_SET(8) | ((mode & 2) ? SPI_MODE_CPOL : 0) |
                                         ((mode & 1) ? SPI_MODE_CPHA : 0))));
            // The clock takes the new mode's idle level before the trace starts and chip select
            // falls; otherwise the step from mode 1 to mode 2 would put an extra edge into the
            // window.
            tn_pads_set_chip(sck, (mode & 2) ? tn_drive::high : tn_drive::low);
            bool mosi_was = tn_pads_level(mosi);
            tn_pads_trace_start({sck, mosi, miso});
            tn_pads_set_chip(cs, tn_drive::low);
            // Read after selection, when the recorder may already be driving its first bit. A
            // transition traced before the first clock edge is replayed by decode(), so the start
            // level agrees either way.
            bool miso_was = tn_pads_level(miso);
            std::vector<uint8_t> in(out.size());
            ASSERT_EQ(transfer(&c, out, &in), 0);
            tn_pads_set_chip(cs, tn_drive::high);
            tn_pads_trace_stop();
            EXPECT_EQ(in, script);
            auto w = rec->windows();
            ASSERT_EQ(w.size(), 1u);
            EXPECT_EQ(w[0].mode, mode);
            EXPECT_EQ(w[0].frequency, f);
            EXPECT_EQ(w[0].mosi, out);
            EXPECT_EQ(w[0].miso, script);
            // pins tells the two sources apart: false for a transfer made by the controller model,
            // true for the bit-banged clock in the later test.
            EXPECT_FALSE(w[0].pins);
            uint64_t half = 0;
            auto trace = tn_pads_trace();
            EXPECT_EQ(decode(trace, mode, mosi, mosi_was, &half), out) << "mode " << mode << " at " << f;
            EXPECT_EQ(decode(trace, mode, miso, miso_was, &half), script) << "mode " << mode << " at " << f;
            // Half a period in whole nanoseconds: 125000 Hz gives 4000, and 8 MHz gives 62, as the
            // division cuts 62.5.
            EXPECT_EQ(half, 1000000000ull / (2 * f));
        }
    }
    EXPECT_TRUE(rec->violations().empty());
}

// A bit-banged controller on the pads: every half period moves this
// thread's wire time by the busy-wait a real one would make.
struct banger {
    int mode;
    uint64_t half_ns;

    // active is the logical state, turned into a level by the polarity: in mode 2, active drives
    // the pad low and inactive drives it high.
    void clock(bool active) {
        tn_pads_set_chip(sck, active != ((mode & 2) != 0) ? tn_drive::high : tn_drive::low);
    }
    void pause() { tn_sim_thread_advance(static_cast<int64_t>(half_ns)); }

    uint8_t byte(uint8_t out) {
        uint8_t in = 0;
        bool phase1 = (mode & 1) != 0;
        for (int bit = 7; bit >= 0; bit--) {
            // In phase 0 the data bit is set up half a period ahead of the leading edge and the
            // answer is read right after that edge. In phase 1 the leading edge follows at once,
            // and the answer is read half a period later, just before the trailing edge. Both
            // paths pause twice per bit.
            tn_pads_set_chip(mosi, (out >> bit & 1) != 0 ? tn_drive::high : tn_drive::low);
            if (!phase1) {
                pause();
            }
            clock(true);
            if (phase1) {
                pause();
            }
            in = static_cast<uint8_t>(in | (tn_pads_level(miso) ? 1 : 0) << bit);
            if (!phase1) {
                pause();
            }
            clock(false);
            if (phase1) {
                pause();
            }
        }
        return in;
    }
};

// Board time crawls while it lives, so a stalled host never looks like a
// pause on the wire (which would bring a thread's wire time up to board time).
struct crawling_board_time {
    crawling_board_time() { tn_sim_time_scale_set(0.001); }
    // Restored in the destructor, so a failing ASSERT, which returns from the test early, cannot
    // leave the slow scale to later tests.
    ~crawling_board_time() { tn_sim_time_scale_set(1.0); }
};

TEST_F(Spim, TheRecorderDecodesABitBangedControllerInEachMode) {
    crawling_board_time crawl;
    const std::vector<uint8_t> out = {0xB1, 0x0F};
    const std::vector<uint8_t> script = {0x6D, 0xF0};
    for (int mode = 0; mode < 4; mode++) {
        tn_pads_reset();
        tn_spi_bus_detach_all();
        // Two halves of 5000 ns make a 10 us period, the 100000 Hz expected from the recorder
        // below.
        banger b{mode, 5000};
        // Clock idle and chip select high are set before the recorder is attached, so these set-up
        // changes are not taken for traffic.
        b.clock(false);
        tn_pads_set_chip(cs, tn_drive::high);
        // The mode is given here, so another one would count as a violation; the -1 used with the
        // controller model accepts each mode.
        auto rec = tn_spi_recorder::attach({{sck, mosi, miso}, cs, false, mode, script});
        tn_pads_set_chip(cs, tn_drive::low);
        std::vector<uint8_t> in;
        for (uint8_t o : out) {
            in.push_back(b.byte(o));
        }
        tn_pads_set_chip(cs, tn_drive::high);
        EXPECT_EQ(in, script) << "mode " << mode;
        auto w = rec->windows();
        ASSERT_EQ(w.size(), 1u) << "mode " << mode;
        EXPECT_EQ(w[0].mode, mode);
        EXPECT_EQ(w[0].mosi, out);
        EXPECT_EQ(w[0].frequency, 100000u);
        EXPECT_TRUE(w[0].pins);
        // The streamed part is evaluated just when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(rec->violations().empty()) << rec->violations().front();
    }
}

TEST_F(Spim, TheRecorderReportsAWrongModeAndAByteCutShort) {
    auto rec = tn_spi_recorder::attach({{sck, mosi, miso}, cs, false, 0, {}});
    tn_pads_set_chip(cs, tn_drive::high);
    tn_pads_set_chip(cs, tn_drive::low);
    // CPHA makes this mode 1 while the recorder was attached for mode 0, which gives the first
    // violation.
    spi_config c = config(1000000, SPI_WORD_SET(8) | SPI_MODE_CPHA);
    ASSERT_EQ(transfer(&c, {0x11}, nullptr), 0);
    tn_pads_set_chip(cs, tn_drive::high);
    banger b{0, 1000};
    tn_pads_set_chip(cs, tn_drive::low);
    // One pulse is one bit of eight, so the release of chip select that follows cuts the byte
    // short. No pause is made, so half_ns plays no part here.
    b.clock(true);
    b.clock(false);
    tn_pads_set_chip(cs, tn_drive::high);
    auto v = rec->violations();
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0], "mode 1 was clocked; the device works in mode 0");
    EXPECT_EQ(v[1], "the chip select was released after 1 bits of a byte");
}

}  // namespace
