/*
 * The UART calls: each forwards to the operation of the device's driver
 * (its `api` table). A missing table or operation answers -ENOSYS, as a
 * driver built without the interrupt API does. Tests can make a call answer
 * a chosen code instead (sim_uart.h).
 */
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "sim/rtos/sim_uart.h"
#include "zephyr/drivers/uart.h"
#include "zephyr/rtos_errno.h"

namespace {

// Sends each UART call to the operation in the device's table. call_int covers operations that
// answer a code and asks first whether a test has set one; call_void covers those that answer
// nothing and has no injection. The callback setter follows the steps of call_int by hand, since
// it answers 0 itself after calling the operation. The injection table is shared by all devices
// under injected_lock, which is released before the driver runs, so a driver may make further UART
// calls without deadlocking on it.
std::mutex injected_lock;
std::map<std::pair<const device*, std::string>, int>& injected() {
    // Allocated once and never freed, so calls made while static objects are being destroyed still
    // find it. Callers hold injected_lock.
    static auto* table = new std::map<std::pair<const device*, std::string>, int>;
    return *table;
}

const uart_driver_api* api_of(const device* dev) {
    return dev == nullptr ? nullptr : static_cast<const uart_driver_api*>(dev->api);
}

// Runs an operation that answers a code; `name` is the knob's call name.
template <typename Op, typename... Args>
int call_int(const device* dev, const char* name, Op uart_driver_api::* op, Args... args) {
    // Looked up before the driver table, so an injected code also answers for a null device or a
    // missing operation.
    if (int code = tn_sim_uart_injected(dev, name); code != 0) {
        return code;
    }
    const uart_driver_api* api = api_of(dev);
    // op is a pointer to member, so api->*op picks the one slot of the table to test here and to
    // call below.
    if (api == nullptr || api->*op == nullptr) {
        return -ZEPHYR_ENOSYS;
    }
    return (api->*op)(dev, args...);
}

template <typename Op, typename... Args>
void call_void(const device* dev, Op uart_driver_api::* op, Args... args) {
    const uart_driver_api* api = api_of(dev);
    // With no return value to carry -ENOSYS, a missing table or operation makes the call do
    // nothing.
    if (api != nullptr && api->*op != nullptr) {
        (api->*op)(dev, args...);
    }
}

}  // namespace

void tn_sim_uart_fail(const device* dev, const std::string& call, int code) {
    std::lock_guard<std::mutex> g(injected_lock);
    if (code == 0) {
        // Only the exact pair is removed: after -5 is set for a null dev on "fifo_read", passing 0
        // for one device leaves that device answering -5.
        injected().erase({dev, call});
    } else {
        injected()[{dev, call}] = code;
    }
}

void tn_sim_uart_fail_clear() {
    std::lock_guard<std::mutex> g(injected_lock);
    injected().clear();
}

int tn_sim_uart_injected(const device* dev, const char* call) {
    std::lock_guard<std::mutex> g(injected_lock);
    // Spares the UART calls from building string keys while nothing is injected.
    if (injected().empty()) {
        return 0;
    }
    // The device's own entry is tried first: with -5 set for one device and -11 for null, that
    // device answers -5 and the others -11.
    for (const device* key : {dev, static_cast<const device*>(nullptr)}) {
        auto it = injected().find({key, call});
        if (it != injected().end()) {
            return it->second;
        }
    }
    return 0;
}

int uart_irq_callback_user_data_set(const device* dev, uart_irq_callback_user_data_t cb, void* user_data) {
    if (int code = tn_sim_uart_injected(dev, "irq_callback_set"); code != 0) {
        return code;
    }
    const uart_driver_api* api = api_of(dev);
    if (api == nullptr || api->irq_callback_set == nullptr) {
        return -ZEPHYR_ENOSYS;
    }
    api->irq_callback_set(dev, cb, user_data);
    return 0;
}

int uart_irq_update(const device* dev) {
    return call_int(dev, "irq_update", &uart_driver_api::irq_update);
}

void uart_irq_rx_enable(const device* dev) {
    call_void(dev, &uart_driver_api::irq_rx_enable);
}

void uart_irq_rx_disable(const device* dev) {
    call_void(dev, &uart_driver_api::irq_rx_disable);
}

void uart_irq_tx_enable(const device* dev) {
    call_void(dev, &uart_driver_api::irq_tx_enable);
}

void uart_irq_tx_disable(const device* dev) {
    call_void(dev, &uart_driver_api::irq_tx_disable);
}

int uart_irq_rx_ready(const device* dev) {
    return call_int(dev, "irq_rx_ready", &uart_driver_api::irq_rx_ready);
}

int uart_irq_tx_ready(const device* dev) {
    return call_int(dev, "irq_tx_ready", &uart_driver_api::irq_tx_ready);
}

int uart_irq_tx_complete(const device* dev) {
    return call_int(dev, "irq_tx_complete", &uart_driver_api::irq_tx_complete);
}

int uart_irq_is_pending(const device* dev) {
    return call_int(dev, "irq_is_pending", &uart_driver_api::irq_is_pending);
}

// The driver's answer passes through unchanged. An injected code comes back the same way, with
// rx_data left unwritten.
int uart_fifo_read(const device* dev, uint8_t* rx_data, int size) {
    return call_int(dev, "fifo_read", &uart_driver_api::fifo_read, rx_data, size);
}

int uart_fifo_fill(const device* dev, const uint8_t* tx_data, int size) {
    return call_int(dev, "fifo_fill", &uart_driver_api::fifo_fill, tx_data, size);
}

int uart_poll_in(const device* dev, unsigned char* p_char) {
    return call_int(dev, "poll_in", &uart_driver_api::poll_in, p_char);
}

void uart_poll_out(const device* dev, unsigned char out_char) {
    call_void(dev, &uart_driver_api::poll_out, out_char);
}

int uart_err_check(const device* dev) {
    return call_int(dev, "err_check", &uart_driver_api::err_check);
}

int uart_configure(const device* dev, const uart_config* cfg) {
    return call_int(dev, "configure", &uart_driver_api::configure, cfg);
}

// On an injected code or -ENOSYS, cfg stays as the caller passed it, so check the result before
// using its fields.
int uart_config_get(const device* dev, uart_config* cfg) {
    return call_int(dev, "config_get", &uart_driver_api::config_get, cfg);
}

int uart_line_ctrl_set(const device* dev, uint32_t ctrl, uint32_t val) {
    return call_int(dev, "line_ctrl_set", &uart_driver_api::line_ctrl_set, ctrl, val);
}

int uart_line_ctrl_get(const device* dev, uint32_t ctrl, uint32_t* val) {
    return call_int(dev, "line_ctrl_get", &uart_driver_api::line_ctrl_get, ctrl, val);
}
