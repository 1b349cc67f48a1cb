/*
 * The UARTE model. One mutex guards an instance; it is never held while the
 * driver's callback runs or while a wave goes out on the wire (a loop-back
 * comes straight back into the same instance). Work that needs interrupt
 * context (the callback) is posted to the dispatcher or runs from the
 * instance's kernel timer.
 */
#include "sim/board/chip/uarte.h"

#include <algorithm>
#include <utility>

#include "sim/board/chip/pin_routes.h"
#include "sim/board/pads/pads.h"
#include "sim/rtos/sim_kernel.h"
#include "zephyr/rtos_errno.h"

// Models two UART instances whose queues are brought up to date from board time whenever they are
// looked at. Bytes written by the driver are encoded into a wave with their end times noted, and
// the wave is sent once the lock is released; waves heard on RX are decoded at once and their
// frames wait until their end times pass. A one-shot timer or a posted call then enters the
// service loop, which runs the driver's callback. The pads are connected by init and released by
// deinit, so the two must be called in pairs.
tn_uarte tn_uarte0{"uart0", 0x40002000};
tn_uarte tn_uarte1{"uart1", 0x40028000};

namespace {

constexpr uint8_t fn_tx = 0;
constexpr uint8_t fn_rx = 1;
constexpr uint8_t fn_rts = 2;
constexpr uint8_t fn_cts = 3;
// Larger than any real time, so std::min against a frame's end picks the frame.
constexpr uint64_t never = UINT64_MAX;

uint64_t now_ns() {
    return static_cast<uint64_t>(tn_sim_board_ns());
}

bool line_from_config(const uart_config& cfg, tn_uart_line* line) {
    static constexpr tn_uart_parity parities[] = {tn_uart_parity::none, tn_uart_parity::odd, tn_uart_parity::even};
    // The parity check also bounds the index into `parities`, whose order must follow the driver's
    // constants. Data bits are coded from 0 for 5 bits, so code 3 gives 8.
    if (cfg.baudrate == 0 || cfg.baudrate > 1000000 || cfg.parity > UART_CFG_PARITY_EVEN ||
        (cfg.stop_bits != UART_CFG_STOP_BITS_1 && cfg.stop_bits != UART_CFG_STOP_BITS_2) ||
        cfg.data_bits > UART_CFG_DATA_BITS_9 || cfg.flow_ctrl > UART_CFG_FLOW_CTRL_RTS_CTS) {
        return false;
    }
    *line = tn_uart_line{cfg.baudrate, static_cast<uint8_t>(5 + cfg.data_bits), parities[cfg.parity],
                         static_cast<uint8_t>(cfg.stop_bits == UART_CFG_STOP_BITS_2 ? 2 : 1)};
    return true;
}

}  // namespace

// Looked up anew on each call; only the CTS pad is kept, in cts_pad_, because its watch belongs to
// that one pad.
int tn_uarte::pad(uint8_t function) const {
    return tn_route_pad(reg_addr_, function);
}

void tn_uarte::expiry(k_timer* timer) {
    static_cast<tn_uarte*>(k_timer_user_data_get(timer))->service();
}

int tn_uarte::init(const device* dev) {
    {
        std::lock_guard<std::mutex> g(m_);
        // The kernel timer is set up once per object, however often the device is initialised
        // again.
        if (!timer_ready_) {
            k_timer_init(&timer_, expiry, nullptr);
            k_timer_user_data_set(&timer_, this);
            timer_ready_ = true;
        }
        dev_ = dev;
        initialised_ = true;
        tx_fifo_.clear();
        tx_on_wire_.clear();
        rx_in_flight_.clear();
        rx_fifo_.clear();
        errors_ = 0;
        line_free_ns_ = 0;
    }
    // Called after the lock is released, because drive_rts takes m_ again and the mutex is not
    // recursive.
    connect_pads();
    return 0;
}

int tn_uarte::deinit() {
    // The pads go first, so no new listener call or CTS watch starts after the state is cleared. A
    // service call already posted finds initialised_ false and runs no callback.
    disconnect_pads();
    std::lock_guard<std::mutex> g(m_);
    initialised_ = false;
    tx_irq_ = rx_irq_ = false;
    tx_fifo_.clear();
    rx_in_flight_.clear();
    rx_fifo_.clear();
    k_timer_stop(&timer_);
    return 0;
}

bool tn_uarte::initialised() {
    std::lock_guard<std::mutex> g(m_);
    return initialised_;
}

// A refused setting leaves the old one in force. Frames already on the wire keep their times;
// bytes still held by CTS are encoded with the new line when they go.
int tn_uarte::configure(const uart_config& cfg) {
    tn_uart_line line;
    if (!line_from_config(cfg, &line)) {
        return -ZEPHYR_ENOTSUP;
    }
    {
        std::lock_guard<std::mutex> g(m_);
        cfg_ = cfg;
        line_ = line;
    }
    drive_rts();
    kick();
    return 0;
}

uart_config tn_uarte::config() {
    std::lock_guard<std::mutex> g(m_);
    return cfg_;
}

tn_uart_line tn_uarte::line() {
    std::lock_guard<std::mutex> g(m_);
    return line_;
}

tn_uarte_counters tn_uarte::counters() {
    std::lock_guard<std::mutex> g(m_);
    return counters_;
}

// Lock held: frames that ended leave the transmit FIFO, received frames
// whose stop bit has passed enter the receive FIFO (or overrun it).
void tn_uarte::settle(uint64_t now) {
    // A frame ending exactly at `now` counts as ended. Received frames with errors still enter the
    // FIFO; their error bits collect in errors_ until err_check.
    while (!tx_on_wire_.empty() && tx_on_wire_.front() <= now) {
        tx_on_wire_.pop_front();
    }
    while (!rx_in_flight_.empty() && rx_in_flight_.front().end_ns <= now) {
        const tn_uart_received& r = rx_in_flight_.front();
        counters_.framing_errors += r.framing_error;
        counters_.parity_errors += r.parity_error;
        errors_ |= (r.framing_error ? UART_ERROR_FRAMING : 0) | (r.parity_error ? UART_ERROR_PARITY : 0);
        // On overrun the new frame is dropped and the older ones stay; `received` counts only
        // frames that were stored.
        if (rx_fifo_.size() >= rx_capacity) {
            counters_.overruns++;
            errors_ |= UART_ERROR_OVERRUN;
        } else {
            rx_fifo_.push_back(r.value);
            counters_.received++;
        }
        rx_in_flight_.pop_front();
    }
}

// Lock held: the bytes CTS allows go onto the wire, one frame after another.
tn_uart_wave tn_uarte::start_transmission(uint64_t now) {
    tn_uart_wave wave;
    // CTS is read only here, so frames already encoded run to their end even if it rises. The
    // caller must send the returned wave after releasing m_.
    if (!cts_clear()) {
        return wave;
    }
    for (uint16_t value : tx_fifo_) {
        // Starting no earlier than line_free_ns_ puts frames back to back: two bytes written at
        // time 0 at 9600 8N1 start at 0 and 1041666 ns.
        uint64_t end = tn_uart_encode(line_, value, std::max(now, line_free_ns_), wave);
        tx_on_wire_.push_back(end);
        line_free_ns_ = end;
        counters_.sent++;
    }
    tx_fifo_.clear();
    return wave;
}

// Lock held: wakes the model when the next frame arrives or, while the
// transmitter is full and wanted, when the next one leaves.
void tn_uarte::arm_timer(uint64_t now) {
    uint64_t next = rx_in_flight_.empty() ? never : rx_in_flight_.front().end_ns;
    // With room left the transmit condition already holds, so no wake-up is needed. A FIFO full of
    // bytes held by CTS has no end time to wait for; cts_changed moves it on.
    if (tx_irq_ && !tx_room() && !tx_on_wire_.empty()) {
        next = std::min(next, tx_on_wire_.front());
    }
    if (next == never) {
        k_timer_stop(&timer_);
        return;
    }
    uint64_t wait_ns = next > now ? next - now : 0;
    // Rounded up, so the timer does not fire before the frame has ended: at 1000 ticks per second,
    // 1041666 ns becomes 2 ticks.
    auto ticks = static_cast<k_ticks_t>((wait_ns * CONFIG_SYS_CLOCK_TICKS_PER_SEC + 999999999) / 1000000000);
    k_timer_start(&timer_, K_TICKS(ticks), K_NO_WAIT);
}

void tn_uarte::kick() {
    {
        std::lock_guard<std::mutex> g(m_);
        // One posted call serves any number of requests. service clears the flag before it looks
        // at the state, so a later change posts a new call.
        if (service_posted_) {
            return;
        }
        service_posted_ = true;
    }
    tn_sim_isr_post([this] { service(); });
}

// Interrupt context: runs the driver's callback while an enabled condition
// holds and the callback keeps making progress.
void tn_uarte::service() {
    for (;;) {
        uart_irq_callback_user_data_t cb;
        void* user;
        const device* dev;
        size_t rx_before;
        size_t tx_before;
        {
            std::lock_guard<std::mutex> g(m_);
            service_posted_ = false;
            uint64_t now = now_ns();
            settle(now);
            arm_timer(now);
            bool fire = initialised_ && cb_ != nullptr && ((rx_irq_ && !rx_fifo_.empty()) || (tx_irq_ && tx_room()));
            if (!fire) {
                return;
            }
            // Copied under the lock and called without it, since the callback comes back through
            // fifo_read, fifo_fill and the like, which take m_.
            cb = cb_;
            user = user_data_;
            dev = dev_;
            rx_before = rx_fifo_.size();
            tx_before = tx_fifo_.size() + tx_on_wire_.size();
        }
        drive_rts();
        cb(dev, user);
        std::lock_guard<std::mutex> g(m_);
        // A callback that neither drains received bytes nor adds bytes to send would find its
        // condition still true and loop without end, so the loop stops there.
        bool progress = rx_fifo_.size() < rx_before || tx_fifo_.size() + tx_on_wire_.size() > tx_before;
        if (!progress) {
            return;
        }
    }
}

int tn_uarte::fifo_fill(const uint8_t* data, int size) {
    tn_uart_wave wave;
    int n = 0;
    {
        std::lock_guard<std::mutex> g(m_);
        if (!initialised_) {
            return 0;
        }
        uint64_t now = now_ns();
        settle(now);
        // The limit covers bytes waiting and frames on the wire together: 20 bytes offered to an
        // idle transmitter are taken as 16, and the caller must offer the rest again.
        for (; n < size && tx_room(); n++) {
            tx_fifo_.push_back(data[n]);
        }
        wave = start_transmission(now);
        arm_timer(now);
    }
    send(wave);
    return n;
}

int tn_uarte::fifo_read(uint8_t* data, int size) {
    int n = 0;
    {
        std::lock_guard<std::mutex> g(m_);
        settle(now_ns());
        for (; n < size && !rx_fifo_.empty(); n++) {
            // Keeps the low 8 bits, so a 9-bit 0x1A5 reads as 0xA5.
            data[n] = static_cast<uint8_t>(rx_fifo_.front());
            rx_fifo_.pop_front();
        }
    }
    // Reading may have made room in a full FIFO, so RTS can be asserted again.
    drive_rts();
    return n;
}

int tn_uarte::poll_in(unsigned char* c) {
    return fifo_read(c, 1) == 1 ? 0 : -1;
}

// Waits a tick at a time for room, so it needs a thread that may sleep. While CTS holds a full
// FIFO it keeps waiting; if the device is deinitialised, it gives up and the byte is not sent.
void tn_uarte::poll_out(unsigned char c) {
    while (initialised() && fifo_fill(&c, 1) == 0) {
        k_sleep(K_TICKS(1));
    }
}

void tn_uarte::irq_tx(bool on) {
    {
        std::lock_guard<std::mutex> g(m_);
        tx_irq_ = on;
    }
    // Room may already be there, and no later event would announce it, so switching on must
    // request a service call itself.
    if (on) {
        kick();
    }
}

void tn_uarte::irq_rx(bool on) {
    {
        std::lock_guard<std::mutex> g(m_);
        rx_irq_ = on;
    }
    // RTS follows rx_irq_, so it is updated on switching off as well.
    drive_rts();
    if (on) {
        kick();
    }
}

int tn_uarte::tx_ready() {
    std::lock_guard<std::mutex> g(m_);
    settle(now_ns());
    return tx_room() ? 1 : 0;
}

int tn_uarte::tx_complete() {
    std::lock_guard<std::mutex> g(m_);
    settle(now_ns());
    return tx_fifo_.empty() && tx_on_wire_.empty() ? 1 : 0;
}

int tn_uarte::rx_ready() {
    std::lock_guard<std::mutex> g(m_);
    settle(now_ns());
    return rx_fifo_.empty() ? 0 : 1;
}

int tn_uarte::irq_pending() {
    std::lock_guard<std::mutex> g(m_);
    settle(now_ns());
    return (rx_irq_ && !rx_fifo_.empty()) || (tx_irq_ && tx_room()) ? 1 : 0;
}

int tn_uarte::err_check() {
    std::lock_guard<std::mutex> g(m_);
    settle(now_ns());
    // Reading clears the errors, so each is reported once.
    return std::exchange(errors_, 0);
}

// A service pass already under way still calls the callback it copied.
void tn_uarte::set_callback(const device* dev, uart_irq_callback_user_data_t cb, void* user_data) {
    std::lock_guard<std::mutex> g(m_);
    dev_ = dev;
    cb_ = cb;
    user_data_ = user_data;
}

void tn_uarte::heard(const tn_uart_wave& wave) {
    {
        std::lock_guard<std::mutex> g(m_);
        if (!initialised_) {
            return;
        }
        // Each wave is decoded by itself with the settings of this moment, so a frame must lie
        // within one wave. Its frames may end later than now, and the timer is set for the first.
        for (const tn_uart_received& r : tn_uart_decode(line_, wave)) {
            rx_in_flight_.push_back(r);
        }
        arm_timer(now_ns());
    }
}

// Runs for either level; while CTS is high start_transmission returns an empty wave and the bytes
// stay held.
void tn_uarte::cts_changed() {
    tn_uart_wave wave;
    {
        std::lock_guard<std::mutex> g(m_);
        uint64_t now = now_ns();
        settle(now);
        wave = start_transmission(now);
        arm_timer(now);
    }
    send(wave);
    kick();
}

// ---- the pads

bool tn_uarte::cts_clear() const {
    // CTS is active low. Without flow control or a routed pad, nothing holds the transmitter back.
    return cfg_.flow_ctrl != UART_CFG_FLOW_CTRL_RTS_CTS || cts_pad_ < 0 || !tn_pads_level(cts_pad_);
}

// RTS low (asserted) while the receive FIFO has room and reception is on.
void tn_uarte::drive_rts() {
    int rts = pad(fn_rts);
    bool flow;
    bool ready;
    {
        std::lock_guard<std::mutex> g(m_);
        flow = initialised_ && cfg_.flow_ctrl == UART_CFG_FLOW_CTRL_RTS_CTS;
        // RTS goes high at 1024 stored bytes and is low at 1023 while reception is on. The pad is
        // driven after the lock is released; with flow control off it is left as it is.
        ready = rx_irq_ && rx_fifo_.size() < rx_capacity;
    }
    if (rts >= 0 && flow) {
        tn_pads_set_chip(rts, ready ? tn_drive::low : tn_drive::high);
    }
}

void tn_uarte::send(const tn_uart_wave& wave) {
    int tx = pad(fn_tx);
    // With no TX pad the frames still take their time and leave the FIFO; they just reach no wire.
    if (!wave.empty() && tx >= 0) {
        tn_uart_wire_send(tx, true, tn_pads_chip_driver, wave);
    }
}

void tn_uarte::cts_watch(void* ctx, int, bool) {
    // Off the changing thread: it may hold a peer's or the pads' state.
    auto* self = static_cast<tn_uarte*>(ctx);
    tn_sim_isr_post([self] { self->cts_changed(); });
}

void tn_uarte::connect_pads() {
    int tx = pad(fn_tx);
    if (tx >= 0) {
        tn_pads_set_chip(tx, tn_drive::high);  // an idle line
    }
    int rx = pad(fn_rx);
    if (rx >= 0) {
        listener_ = tn_uart_wire_listen(rx, [this](const tn_uart_wave& wave) { heard(wave); });
    }
    cts_pad_ = pad(fn_cts);
    if (cts_pad_ >= 0) {
        cts_watch_ = tn_pads_watch(cts_pad_, cts_watch, this);
    }
    drive_rts();
}

void tn_uarte::disconnect_pads() {
    tn_uart_wire_unlisten(listener_);
    listener_ = 0;
    if (cts_watch_ >= 0) {
        tn_pads_unwatch(cts_watch_);
    }
    cts_watch_ = -1;
    cts_pad_ = -1;
    // Releasing TX and RTS leaves their levels to whatever else drives those pads.
    for (uint8_t function : {fn_tx, fn_rts}) {
        if (int p = pad(function); p >= 0) {
            tn_pads_set_chip(p, tn_drive::none);
        }
    }
}
