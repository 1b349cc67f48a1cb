/*
 * The UARTE driver: the UART operations of the chip's two UARTE devices,
 * forwarding to their models (sim/board/chip/uarte.h), and the devices'
 * init and deinit. A device that is not initialised moves nothing.
 */
#include "sim/board/chip/uarte.h"
#include "sim/rtos/sim_uart.h"

namespace {

// The data pointer is cast unchecked, so dev must be a device whose data is a tn_uarte. Every
// operation below gets its model this way.
tn_uarte* model(const device* dev) {
    return static_cast<tn_uarte*>(dev->data);
}

// A null configuration is refused here, so the model is given a reference to a real one. Its own
// return code is passed on unchanged.
int uarte_configure(const device* dev, const uart_config* cfg) {
    return cfg == nullptr ? -ZEPHYR_EINVAL : model(dev)->configure(*cfg);
}

int uarte_config_get(const device* dev, uart_config* cfg) {
    *cfg = model(dev)->config();
    return 0;
}

int uarte_fifo_fill(const device* dev, const uint8_t* data, int size) {
    return model(dev)->fifo_fill(data, size);
}

int uarte_fifo_read(const device* dev, uint8_t* data, int size) {
    return model(dev)->fifo_read(data, size);
}

int uarte_poll_in(const device* dev, unsigned char* c) {
    return model(dev)->poll_in(c);
}

void uarte_poll_out(const device* dev, unsigned char c) {
    model(dev)->poll_out(c);
}

void uarte_irq_tx_enable(const device* dev) {
    model(dev)->irq_tx(true);
}

void uarte_irq_tx_disable(const device* dev) {
    model(dev)->irq_tx(false);
}

void uarte_irq_rx_enable(const device* dev) {
    model(dev)->irq_rx(true);
}

void uarte_irq_rx_disable(const device* dev) {
    model(dev)->irq_rx(false);
}

int uarte_irq_tx_ready(const device* dev) {
    return model(dev)->tx_ready();
}

int uarte_irq_tx_complete(const device* dev) {
    return model(dev)->tx_complete();
}

int uarte_irq_rx_ready(const device* dev) {
    return model(dev)->rx_ready();
}

int uarte_irq_is_pending(const device* dev) {
    return model(dev)->irq_pending();
}

// Nothing is latched in this layer, so there is nothing to refresh: the ready and pending queries
// ask the model at the moment of the call.
int uarte_irq_update(const device*) {
    return 1;
}

int uarte_err_check(const device* dev) {
    return model(dev)->err_check();
}

// dev goes along with the callback because a UART callback takes the device as its first argument.
void uarte_irq_callback_set(const device* dev, uart_irq_callback_user_data_t cb, void* user_data) {
    model(dev)->set_callback(dev, cb, user_data);
}

// Assigning by member name keeps the table independent of member order. An operation not assigned
// here stays as api{} leaves it.
constexpr uart_driver_api make_uarte_api() {
    uart_driver_api api{};
    api.poll_in = uarte_poll_in;
    api.poll_out = uarte_poll_out;
    api.err_check = uarte_err_check;
    api.configure = uarte_configure;
    api.config_get = uarte_config_get;
    api.fifo_fill = uarte_fifo_fill;
    api.fifo_read = uarte_fifo_read;
    api.irq_tx_enable = uarte_irq_tx_enable;
    api.irq_tx_disable = uarte_irq_tx_disable;
    api.irq_tx_ready = uarte_irq_tx_ready;
    api.irq_tx_complete = uarte_irq_tx_complete;
    api.irq_rx_enable = uarte_irq_rx_enable;
    api.irq_rx_disable = uarte_irq_rx_disable;
    api.irq_rx_ready = uarte_irq_rx_ready;
    api.irq_is_pending = uarte_irq_is_pending;
    api.irq_update = uarte_irq_update;
    api.irq_callback_set = uarte_irq_callback_set;
    return api;
}

}  // namespace

// constinit makes the compiler build the table, so it is filled before any static constructor
// runs.
constinit const uart_driver_api tn_uarte_api = make_uarte_api();

int tn_uarte_init(const device* dev) {
    // The injected result is asked for first: a nonzero code is returned as the init result and
    // the model is not touched.
    if (int code = tn_sim_uart_injected(dev, "init"); code != 0) {
        return code;
    }
    return model(dev)->init(dev);
}

int tn_uarte_deinit(const device* dev) {
    return model(dev)->deinit();
}
