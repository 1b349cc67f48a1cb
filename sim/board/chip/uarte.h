/*
 * The chip's UARTE peripherals as the UART driver sees them: line settings,
 * a transmit FIFO that drains onto the pad routed to TX at the configured
 * bit time, a receive FIFO fed from the pad routed to RX, RTS/CTS flow
 * control on their routed pads, and the interrupt: the driver's callback
 * runs in interrupt context whenever an enabled condition holds (a byte
 * waits with receive interrupts on, FIFO room with transmit interrupts on),
 * as a level-triggered interrupt does.
 *
 * Board time paces everything: a byte sent at time t leaves the FIFO when
 * its frame ends, a byte received is in the FIFO when its last stop bit has
 * been sampled. Kernel timers wake the model at those times, so a loaded
 * host never changes what the wire carries.
 */
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>

#include "sim/board/chip/uart_line.h"
#include "zephyr/drivers/uart.h"
#include "zephyr/kernel.h"

struct tn_uarte_counters {
    uint64_t sent;
    uint64_t received;
    uint64_t framing_errors;
    uint64_t parity_errors;
    uint64_t overruns;
};

class tn_uarte {
public:
    static constexpr size_t tx_capacity = 16;
    // The driver's receive buffer: deep enough that an interrupt the host
    // runs late never loses bytes a board would have taken in time.
    static constexpr size_t rx_capacity = 1024;

    tn_uarte(const char* label, uint32_t reg_addr) : label_(label), reg_addr_(reg_addr) {}

    // The driver's side (device init/deinit and the UART calls).
    int init(const device* dev);
    int deinit();
    int configure(const uart_config& cfg);
    uart_config config();
    int fifo_fill(const uint8_t* data, int size);
    int fifo_read(uint8_t* data, int size);
    int poll_in(unsigned char* c);
    void poll_out(unsigned char c);
    void irq_tx(bool on);
    void irq_rx(bool on);
    int tx_ready();
    int tx_complete();
    int rx_ready();
    int irq_pending();
    int err_check();
    void set_callback(const device* dev, uart_irq_callback_user_data_t cb, void* user_data);

    // The simulator's side.
    const char* label() const { return label_; }
    bool initialised();
    tn_uart_line line();
    tn_uarte_counters counters();
    // The pad routed to TX (0), RX (1), RTS (2) or CTS (3), or -1.
    int pad(uint8_t function) const;
    // The CTS pad's level changed: held bytes may go.
    void cts_changed();

private:
    static void expiry(k_timer* timer);
    void service();
    void kick();
    void settle(uint64_t now);
    bool tx_room() const { return tx_fifo_.size() + tx_on_wire_.size() < tx_capacity; }
    bool cts_clear() const;
    tn_uart_wave start_transmission(uint64_t now);
    void arm_timer(uint64_t now);
    void heard(const tn_uart_wave& wave);
    void drive_rts();
    void send(const tn_uart_wave& wave);
    static void cts_watch(void* ctx, int pad, bool level);
    void connect_pads();
    void disconnect_pads();

    const char* label_;
    uint32_t reg_addr_;
    std::mutex m_;
    bool timer_ready_ = false;
    k_timer timer_{};
    bool initialised_ = false;
    const device* dev_ = nullptr;
    uart_irq_callback_user_data_t cb_ = nullptr;
    void* user_data_ = nullptr;
    uart_config cfg_{115200, UART_CFG_PARITY_NONE, UART_CFG_STOP_BITS_1, UART_CFG_DATA_BITS_8,
                     UART_CFG_FLOW_CTRL_NONE};
    tn_uart_line line_{115200, 8, tn_uart_parity::none, 1};
    bool tx_irq_ = false;
    bool rx_irq_ = false;
    std::deque<uint16_t> tx_fifo_;     // taken, not yet on the wire (CTS holds them)
    std::deque<uint64_t> tx_on_wire_;  // end times of frames being sent
    uint64_t line_free_ns_ = 0;
    std::deque<tn_uart_received> rx_in_flight_;
    std::deque<uint16_t> rx_fifo_;
    int errors_ = 0;
    tn_uarte_counters counters_{};
    int listener_ = 0;
    int cts_pad_ = -1;
    int cts_watch_ = -1;
    bool service_posted_ = false;
};

// UARTE0 (0x40002000) and UARTE1 (0x40028000), the chip's two instances.
extern tn_uarte tn_uarte0;
extern tn_uarte tn_uarte1;
// The operations of the UARTE driver (their devices' data is the model).
extern const uart_driver_api tn_uarte_api;
// The devices' init and deinit.
int tn_uarte_init(const device* dev);
int tn_uarte_deinit(const device* dev);
