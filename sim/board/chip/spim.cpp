/*
 * The SPIM model. A transfer runs at once on the calling thread: the bytes
 * are exchanged with the parts that answer on the routed pads (or, with none,
 * MISO is read from the pads bit by bit, so a jumper works too), the edges go
 * to the pads stamped from the calling thread's wire time, and that time is
 * moved to the end of the last clock. The completion waits in a kernel timer
 * until board time gets there, so the caller sees a transfer take as long as
 * it would on the wire.
 *
 * Per bit, MSB first (LSB first when asked), with h half a clock period:
 * phase 0 puts the bit out at the start, makes the leading edge after h and
 * the trailing edge at 2h; phase 1 makes the leading edge at the start with
 * the bit and the trailing edge at h, then waits h.
 */
#include "sim/board/chip/spim.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "sim/board/chip/pin_routes.h"
#include "sim/board/pads/pads.h"
#include "sim/board/parts/spi_bus.h"
#include "sim/rtos/sim_kernel.h"
#include "zephyr/drivers/pinctrl.h"
#include "zephyr/kernel.h"

namespace {

constexpr uint8_t overrun_byte = 0xFF;  // sent where the transmit buffers end
constexpr uint32_t slowest_clock = 125000;
constexpr int64_t ns_per_s = 1000000000;
// A transfer that ends sooner than this raises its interrupt on the calling
// thread, which waits out the wire time on the host: handing the end to the
// timer thread and back costs the host more than such a transfer lasts.
constexpr int64_t spin_limit_ns = 200'000;

struct spim {
    spim(uint32_t r, uint32_t fastest) : reg(r), fastest_clock(fastest) {}

    uint32_t reg;
    uint32_t fastest_clock;
    std::mutex lock;
    bool powered = false;
    const spi_config* cached = nullptr;
    tn_spi_wire wire{};
    int fail_call = 0;
    int fail_transfer = 0;
    tn_spim_stats stats{};
    tn_spi_pads driven{-1, -1, -1};  // the pads the controller drives, until it is powered off
    // The transfer in flight, completed by the timer.
    std::atomic<bool> busy{false};
    tn_spim_done_fn done = nullptr;
    void* done_ctx = nullptr;
    int result = 0;
    k_timer timer{};
    bool timer_ready = false;
};

spim controllers[] = {{tn_spim2_reg, 8000000}, {tn_spim3_reg, 32000000}};

spim* find(uint32_t reg) {
    for (spim& c : controllers) {
        if (c.reg == reg) {
            return &c;
        }
    }
    return nullptr;
}

uint32_t wire_clock(const spim& c, uint32_t requested) {
    uint32_t clock = slowest_clock;
    while (clock < c.fastest_clock && clock * 2 <= requested) {
        clock *= 2;
    }
    return clock;
}

int apply(spim& c, const spi_config* config) {
    if (config == c.cached) {
        return 0;
    }
    spi_operation_t op = config->operation;
    if (SPI_OP_MODE_GET(op) != SPI_OP_MODE_MASTER || (op & SPI_MODE_LOOP) != 0 || SPI_WORD_SIZE_GET(op) != 8) {
        return -ZEPHYR_EINVAL;
    }
    c.cached = config;
    c.wire.mode = static_cast<uint8_t>(((op & SPI_MODE_CPOL) != 0 ? 2 : 0) + ((op & SPI_MODE_CPHA) != 0 ? 1 : 0));
    c.wire.frequency = wire_clock(c, config->frequency);
    c.wire.lsb_first = (op & SPI_TRANSFER_LSB) != 0;
    c.stats.applies++;
    c.stats.frequency = c.wire.frequency;
    c.stats.operation = op;
    return 0;
}

size_t set_length(const spi_buf_set* set) {
    size_t len = 0;
    for (size_t i = 0; set != nullptr && i < set->count; i++) {
        len += set->buffers[i].len;
    }
    return len;
}

// Byte `index` across a buffer set; null buffers send zeros.
uint8_t tx_byte(const spi_buf_set* set, size_t index) {
    for (size_t i = 0; set != nullptr && i < set->count; i++) {
        const spi_buf& b = set->buffers[i];
        if (index < b.len) {
            return b.buf != nullptr ? static_cast<const uint8_t*>(b.buf)[index] : 0;
        }
        index -= b.len;
    }
    return overrun_byte;
}

void rx_store(const spi_buf_set* set, size_t index, uint8_t value) {
    for (size_t i = 0; set != nullptr && i < set->count; i++) {
        const spi_buf& b = set->buffers[i];
        if (index < b.len) {
            if (b.buf != nullptr) {
                static_cast<uint8_t*>(b.buf)[index] = value;
            }
            return;
        }
        index -= b.len;
    }
}

tn_drive level_drive(bool high) {
    return high ? tn_drive::high : tn_drive::low;
}

// Writes one byte's edges from `t` and answers what MISO carried. When no
// one looks at the pads' edges the burst is played without them, and only
// the levels its last bit leaves are set.
class wire_writer {
   public:
    wire_writer(const tn_spi_pads& pads, const tn_spi_wire& wire, uint64_t start, bool quiet)
        : pads_(pads), wire_(wire), t_(start), half_(ns_per_s / (2 * static_cast<int64_t>(wire.frequency))),
          quiet_(quiet) {
        idle_ = (wire.mode & 2) != 0;
        chip(pads_.sck, idle_, t_);
    }

    uint8_t byte(uint8_t out, int answer, const std::vector<int>& miso_drivers) {
        if (quiet_) {
            last_ = {out, answer, t_, true};
            t_ += 16 * half_;
            return pads_.miso >= 0 && tn_pads_level(pads_.miso) ? 0xFF : 0;
        }
        uint8_t in = 0;
        for (int k = 0; k < 8; k++) {
            int bit = wire_.lsb_first ? k : 7 - k;
            drive_bit(out, answer, bit, miso_drivers, t_);
            bool phase1 = (wire_.mode & 1) != 0;
            uint64_t leading = phase1 ? t_ : t_ + half_;
            chip(pads_.sck, !idle_, leading);
            chip(pads_.sck, idle_, leading + half_);
            bool miso = pads_.miso >= 0 && tn_pads_level(pads_.miso);
            in = static_cast<uint8_t>(in | (miso ? 1 : 0) << bit);
            t_ += 2 * half_;
        }
        return in;
    }

    // The levels a quiet burst's last bit leaves on MOSI and MISO.
    void settle(const std::vector<int>& miso_drivers) {
        if (quiet_ && last_.sent) {
            int bit = wire_.lsb_first ? 7 : 0;
            drive_bit(last_.out, last_.answer, bit, miso_drivers, last_.t + 14 * half_);
        }
    }

    uint64_t end() const { return t_; }

   private:
    static void chip(int pad, bool high, uint64_t t) {
        if (pad >= 0) {
            tn_pads_set_chip_at(pad, level_drive(high), t);
        }
    }

    void drive_bit(uint8_t out, int answer, int bit, const std::vector<int>& miso_drivers, uint64_t t) {
        chip(pads_.mosi, (out >> bit & 1) != 0, t);
        if (answer >= 0 && pads_.miso >= 0) {
            for (int driver : miso_drivers) {
                tn_pads_set_at(pads_.miso, driver, level_drive((answer >> bit & 1) != 0), t);
            }
        }
    }

    struct last_byte {
        uint8_t out = 0;
        int answer = -1;
        uint64_t t = 0;
        bool sent = false;
    };

    tn_spi_pads pads_;
    tn_spi_wire wire_;
    uint64_t t_;
    uint64_t half_;
    bool idle_;
    bool quiet_;
    last_byte last_;
};

bool unseen(const tn_spi_pads& pads) {
    return tn_pads_burst_unseen(pads.sck) && tn_pads_burst_unseen(pads.mosi) && tn_pads_burst_unseen(pads.miso);
}

tn_spi_pads routed_pads(uint32_t reg) {
    return {tn_route_pad(reg, NRF_FUN_SPIM_SCK), tn_route_pad(reg, NRF_FUN_SPIM_MOSI),
            tn_route_pad(reg, NRF_FUN_SPIM_MISO)};
}

// Exchanges every byte and writes the edges from `start`, the thread's wire
// time; answers the wire time of the end.
uint64_t run(spim& c, const spi_buf_set* tx, const spi_buf_set* rx, uint64_t start) {
    size_t len = std::max(set_length(tx), set_length(rx));
    tn_spi_pads pads = routed_pads(c.reg);
    auto parts = tn_spi_bus_parts(pads);
    std::vector<int> miso_drivers;
    for (const auto& part : parts) {
        part->transfer_begin();
        miso_drivers.push_back(part->miso_driver());
    }
    c.driven = pads;
    uint64_t end = start;
    {
        tn_spi_bus_emit_scope emitting;
        wire_writer writer(pads, c.wire, start, unseen(pads));
        for (size_t i = 0; i < len; i++) {
            uint8_t out = tx_byte(tx, i);
            int answer = -1;
            for (const auto& part : parts) {
                uint8_t a = part->exchange(out, c.wire);
                answer = answer < 0 ? a : (answer & a);
            }
            uint8_t in = writer.byte(out, answer, miso_drivers);
            rx_store(rx, i, answer >= 0 ? static_cast<uint8_t>(answer) : in);
        }
        writer.settle(miso_drivers);
        end = writer.end();
    }
    for (const auto& part : parts) {
        part->transfer_end();
    }
    c.stats.transfers++;
    c.stats.bytes += len;
    tn_sim_thread_advance(static_cast<int64_t>(end - start));
    return end;
}

void complete(spim* c) {
    tn_spim_done_fn done = c->done;
    void* ctx = c->done_ctx;
    int result = c->result;
    c->busy.store(false);
    if (done != nullptr) {
        done(ctx, result);
    }
}

void finish(k_timer* timer) {
    complete(static_cast<spim*>(k_timer_user_data_get(timer)));
}

void complete_at(spim& c, uint64_t end_ns) {
    if (!c.timer_ready) {
        k_timer_init(&c.timer, finish, nullptr);
        k_timer_user_data_set(&c.timer, &c);
        c.timer_ready = true;
    }
    int64_t wait_ns = static_cast<int64_t>(end_ns) - tn_sim_board_ns();
    k_ticks_t ticks = wait_ns <= 0 ? 0 : (wait_ns * CONFIG_SYS_CLOCK_TICKS_PER_SEC + ns_per_s - 1) / ns_per_s;
    k_timer_start(&c.timer, K_TICKS(ticks), K_NO_WAIT);
}

}  // namespace

int tn_spim_transceive(uint32_t reg, const spi_config* config, const spi_buf_set* tx, const spi_buf_set* rx,
                       tn_spim_done_fn done, void* ctx) {
    spim* c = find(reg);
    if (c == nullptr || config == nullptr) {
        return -ZEPHYR_EINVAL;
    }
    std::unique_lock<std::mutex> hold(c->lock);
    if (c->fail_call != 0) {
        return c->fail_call;
    }
    if (!c->powered) {
        return -ZEPHYR_ENODEV;
    }
    if (c->busy.load()) {
        return -ZEPHYR_EBUSY;
    }
    int err = apply(*c, config);
    if (err < 0) {
        return err;
    }
    c->busy.store(true);
    c->done = done;
    c->done_ctx = ctx;
    c->result = c->fail_transfer;
    // The transfer lasts as long on the board's clock, from where both the
    // board and the thread's wire have got to: however far the wire lags.
    int64_t board_now = tn_sim_board_ns();
    int64_t start = tn_sim_thread_ns();
    int64_t end = std::max(board_now, start) + static_cast<int64_t>(run(*c, tx, rx, static_cast<uint64_t>(start))) - start;
    if (end - tn_sim_board_ns() > spin_limit_ns) {
        complete_at(*c, static_cast<uint64_t>(end));
        return 0;
    }
    hold.unlock();
    while (tn_sim_board_ns() < end) {
    }
    tn_sim_isr_run([c] { complete(c); });
    return 0;
}

int tn_spim_release(uint32_t reg, const spi_config*) {
    spim* c = find(reg);
    if (c == nullptr) {
        return -ZEPHYR_EINVAL;
    }
    std::lock_guard<std::mutex> hold(c->lock);
    c->cached = nullptr;
    return 0;
}

// Off, the controller lets go of its pads, as the chip hands them back to
// the GPIO port (here: undriven).
void tn_spim_power(uint32_t reg, bool on) {
    spim* c = find(reg);
    if (c == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> hold(c->lock);
    c->powered = on;
    c->cached = nullptr;
    if (!on) {
        for (int pad : {c->driven.sck, c->driven.mosi}) {
            if (pad >= 0) {
                tn_pads_set_chip(pad, tn_drive::none);
            }
        }
        c->driven = {-1, -1, -1};
    }
}

void tn_spim_fail_calls(uint32_t reg, int code) {
    if (spim* c = find(reg)) {
        std::lock_guard<std::mutex> hold(c->lock);
        c->fail_call = code;
    }
}

void tn_spim_fail_transfers(uint32_t reg, int code) {
    if (spim* c = find(reg)) {
        std::lock_guard<std::mutex> hold(c->lock);
        c->fail_transfer = code;
    }
}

tn_spim_stats tn_spim_stats_of(uint32_t reg) {
    spim* c = find(reg);
    if (c == nullptr) {
        return {};
    }
    std::lock_guard<std::mutex> hold(c->lock);
    return c->stats;
}

void tn_spim_reset() {
    for (spim& c : controllers) {
        if (c.timer_ready) {
            k_timer_stop(&c.timer);
        }
        std::lock_guard<std::mutex> hold(c.lock);
        c.powered = false;
        c.cached = nullptr;
        c.fail_call = 0;
        c.fail_transfer = 0;
        c.stats = {};
        c.busy.store(false);
        c.done = nullptr;
    }
}
