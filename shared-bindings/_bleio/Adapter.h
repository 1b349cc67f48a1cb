// _bleio.Adapter: the one radio, its name and address, advertising,
// scanning and connecting as a central.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ports/zephyr-tn/common-hal/_bleio/Adapter.h"

extern const qx_obj_type_t bleio_adapter_type;
extern bleio_adapter_obj_t common_hal_bleio_adapter_obj;

void common_hal_bleio_init();
void common_hal_bleio_adapter_set_enabled(bleio_adapter_obj_t* self, bool enabled);
bool common_hal_bleio_adapter_get_enabled(const bleio_adapter_obj_t* self);
bleio_address_obj_t* common_hal_bleio_adapter_get_address(bleio_adapter_obj_t* self);
qx_obj_t common_hal_bleio_adapter_get_name(bleio_adapter_obj_t* self);
void common_hal_bleio_adapter_set_name(bleio_adapter_obj_t* self, const char* name, size_t len);
bool common_hal_bleio_adapter_get_advertising(const bleio_adapter_obj_t* self);
bool common_hal_bleio_adapter_get_connected(const bleio_adapter_obj_t* self);
qx_obj_t common_hal_bleio_adapter_get_connections(bleio_adapter_obj_t* self);

struct bleio_advertising_args_t {
    bool connectable;
    bool anonymous;
    uint32_t timeout;
    qx_float_t interval;
    const uint8_t* data;
    size_t data_len;
    const uint8_t* scan_response;
    size_t scan_response_len;
    int8_t tx_power;
    const bleio_address_obj_t* directed_to;
};
void common_hal_bleio_adapter_start_advertising(bleio_adapter_obj_t* self, const bleio_advertising_args_t* args);
// The raw start the workflow uses: 0 or a positive error code.
int _common_hal_bleio_adapter_start_advertising(const bleio_advertising_args_t* args);
void common_hal_bleio_adapter_stop_advertising(bleio_adapter_obj_t* self);

struct bleio_scan_args_t {
    qx_obj_t prefixes_obj;
    const uint8_t* prefixes;
    size_t prefix_length;
    size_t buffer_size;
    qx_float_t timeout;
    qx_float_t interval;
    qx_float_t window;
    int8_t minimum_rssi;
    bool active;
};
qx_obj_t common_hal_bleio_adapter_start_scan(bleio_adapter_obj_t* self, const bleio_scan_args_t* args);
void common_hal_bleio_adapter_stop_scan(bleio_adapter_obj_t* self);
qx_obj_t common_hal_bleio_adapter_connect(bleio_adapter_obj_t* self, const bleio_address_obj_t* address,
                                          qx_float_t timeout);
bool common_hal_bleio_adapter_is_bonded_to_central(bleio_adapter_obj_t* self);
void common_hal_bleio_adapter_erase_bonding(bleio_adapter_obj_t* self);

// Copies at most length bytes of the name (no terminator); returns its whole length.
size_t bleio_adapter_get_name(char* buffer, size_t length);

// Around each program: at its start, and after it ends.
void bleio_reset();
void bleio_user_reset();
void common_hal_bleio_gc_collect();
