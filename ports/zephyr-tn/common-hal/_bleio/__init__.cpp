/*
 * _bleio's module-level state on this port: the reset hooks around each
 * program, the collector's roots, and the wait step every blocking call
 * (connect, pair, scan iteration, GATT requests) runs between polls of
 * state the host's receive work queue writes.
 */
#include "ports/zephyr-tn/common-hal/_bleio/bleio.h"

#include "py/gc.h"
#include "shared-bindings/_bleio/Adapter.h"
#include "shared/runtime/interrupt_char.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/bluetooth/bluetooth.h"
#include "zephyr/kernel.h"

namespace {

background_callback_t bluetooth_background_cb;

void bluetooth_background(void*) {
    supervisor_bluetooth_background();
}

}  // namespace

bool bleio_wait_step() {
    background_callback_run_all();
    if (qx_hal_is_interrupted()) {
        return true;
    }
    k_sleep(K_MSEC(1));
    return false;
}

void bleio_request_bluetooth_background() {
    background_callback_add(&bluetooth_background_cb, bluetooth_background, nullptr);
}

void common_hal_bleio_gc_collect() {
    gc_collect_root(reinterpret_cast<void**>(&common_hal_bleio_adapter_obj),
                    sizeof(common_hal_bleio_adapter_obj) / sizeof(void*));
    gc_collect_root(reinterpret_cast<void**>(bleio_connections), sizeof(bleio_connections) / (sizeof(void*)));
    bleio_service_gc_collect();
}
