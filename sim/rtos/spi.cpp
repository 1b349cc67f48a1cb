// The SPI driver of the chip's SPIM instances: thin, forwarding to the SPIM
// model. Init applies the default pin state and powers the controller,
// deinit applies the sleep state; the blocking call is the asynchronous one
// waited on.
#include <atomic>

#include "sim/board/chip/spim.h"
#include "sim/rtos/sim_kernel.h"
#include "sim/rtos/sim_spi.h"
#include "zephyr/drivers/pinctrl.h"
#include "zephyr/kernel.h"

namespace {

// Runs SPI transfers on two SPIM controllers, picked by the register base that the device's data
// points to. Both transfer calls hand the model a completion function and a context: the
// asynchronous one uses a static slot per controller, the blocking one a wait record on its own
// stack. Init and deinit tie the pin states to the controller's power.
uint32_t reg_of(const device* dev) {
    return *static_cast<const uint32_t*>(dev->data);
}

pinctrl_dev_config* pins_of(const device* dev) {
    // Any base other than tn_spim2_reg is taken as the second controller; call_slot makes the same
    // choice.
    return reg_of(dev) == tn_spim2_reg ? &tn_pinctrl_spi2 : &tn_pinctrl_spi3;
}

struct async_call {
    const device* dev;
    spi_callback_t cb;
    void* userdata;
};

// One call in flight per controller; the driver refuses a second.
async_call calls[2];

async_call& call_slot(const device* dev) {
    return calls[reg_of(dev) == tn_spim2_reg ? 0 : 1];
}

void async_done(void* ctx, int result) {
    auto* call = static_cast<async_call*>(ctx);
    call->cb(call->dev, result, call->userdata);
}

int transceive_async(const device* dev, const spi_config* config, const spi_buf_set* tx, const spi_buf_set* rx,
                     spi_callback_t cb, void* userdata) {
    async_call& call = call_slot(dev);
    call = {dev, cb, userdata};
    return tn_spim_transceive(reg_of(dev), config, tx, rx, cb != nullptr ? async_done : nullptr, &call);
}

struct blocking_wait {
    std::atomic<bool> done{false};
    int result = 0;
};

void blocking_done(void* ctx, int result) {
    auto* wait = static_cast<blocking_wait*>(ctx);
    wait->result = result;
    // The result is written before the flag is set, so a waiter that sees done also sees the
    // result.
    wait->done.store(true);
}

int transceive(const device* dev, const spi_config* config, const spi_buf_set* tx, const spi_buf_set* rx) {
    blocking_wait wait;
    int err = tn_spim_transceive(reg_of(dev), config, tx, rx, blocking_done, &wait);
    if (err < 0) {
        return err;
    }
    // The wait record lives in this stack frame, so an accepted transfer must complete before the
    // function returns.
    while (!wait.done.load()) {
        k_sleep(K_TICKS(1));
    }
    return wait.result;
}

int release(const device* dev, const spi_config* config) {
    return tn_spim_release(reg_of(dev), config);
}

}  // namespace

// Separate tables let tn_sim_spi_async take the call out of one controller's interface and leave
// the other alone.
spi_driver_api tn_spi2_api = {transceive, transceive_async, release};
spi_driver_api tn_spi3_api = {transceive, transceive_async, release};
uint32_t tn_spi2_data = tn_spim2_reg;
uint32_t tn_spi3_data = tn_spim3_reg;

int tn_spi_init(const device* dev) {
    int err = pinctrl_apply_state(pins_of(dev), PINCTRL_STATE_DEFAULT);
    if (err < 0) {
        return err;
    }
    // Power comes after the pins, so a failed pin state leaves the controller unpowered by this
    // call.
    tn_spim_power(reg_of(dev), true);
    return 0;
}

int tn_spi_deinit(const device* dev) {
    tn_spim_power(reg_of(dev), false);
    int err = pinctrl_apply_state(pins_of(dev), PINCTRL_STATE_SLEEP);
    // A configuration without a sleep state counts as success. The power-off has already been
    // requested, whatever is returned.
    return err == -ZEPHYR_ENOENT ? 0 : err;
}

void tn_sim_spi_async(const device* dev, bool available) {
    auto* api = const_cast<spi_driver_api*>(static_cast<const spi_driver_api*>(dev->api));
    api->transceive_async = available ? transceive_async : nullptr;
}
