/*
 * DemuxKeyMatrix: the address pins select one row through the demultiplexer
 * (its selected output is active), the columns are read after a settling
 * time. With `transpose` the demultiplexer's outputs are the columns of the
 * key numbering and the column pins its rows.
 */
#include "shared-bindings/digitalio/DigitalInOut.h"
#include "shared-bindings/keypad_demux/DemuxKeyMatrix.h"
#include "shared-bindings/microcontroller/__init__.h"

namespace {

constexpr uint32_t settle_us = 5;

keypad_demux_demuxkeymatrix_obj_t* demux(keypad_scanner_obj_t* self) {
    return reinterpret_cast<keypad_demux_demuxkeymatrix_obj_t*>(self);
}

size_t address_count(keypad_demux_demuxkeymatrix_obj_t* self) {
    return size_t{1} << keypad_count(self->row_addr_digitalinouts);
}

size_t demux_get_key_count(keypad_scanner_obj_t* self) {
    return address_count(demux(self)) * keypad_count(demux(self)->column_digitalinouts);
}

void demux_scan_now(keypad_scanner_obj_t* self, qx_obj_t timestamp) {
    keypad_demux_demuxkeymatrix_obj_t* d = demux(self);
    size_t n;
    qx_obj_t* addr = keypad_items(d->row_addr_digitalinouts, &n);
    size_t addresses = address_count(d);
    size_t columns = keypad_count(d->column_digitalinouts);
    for (size_t a = 0; a < addresses; a++) {
        for (size_t j = 0; j < n; j++) {
            digitalinout_set_value(addr[j], ((a >> j) & 1) != 0);
        }
        common_hal_mcu_delay_us(settle_us);
        if (d->transpose) {
            keypad_scan_columns(self, d->column_digitalinouts, d->columns_to_anodes, a, addresses, timestamp);
        } else {
            keypad_scan_columns(self, d->column_digitalinouts, d->columns_to_anodes, a * columns, 1, timestamp);
        }
    }
}

constexpr keypad_scanner_funcs_t demuxkeymatrix_funcs = {demux_scan_now, demux_get_key_count};

}  // namespace

void common_hal_keypad_demux_demuxkeymatrix_construct(keypad_demux_demuxkeymatrix_obj_t* self,
                                                      size_t num_row_addr_pins, const qx_obj_t* row_addr_pins,
                                                      size_t num_column_pins, const qx_obj_t* column_pins,
                                                      bool columns_to_anodes, bool transpose,
                                                      const keypad_common_args_t* args) {
    self->base.events = nullptr;
    self->row_addr_digitalinouts = keypad_digitalinouts_tuple(num_row_addr_pins, row_addr_pins, QX_QSTR_row_addr_pins);
    self->column_digitalinouts = keypad_digitalinouts_tuple(num_column_pins, column_pins, QX_QSTR_column_pins);
    self->columns_to_anodes = columns_to_anodes;
    self->transpose = transpose;
    self->base.funcs = &demuxkeymatrix_funcs;
    keypad_allocate_common(&self->base, demux_get_key_count(&self->base), args);
    keypad_eventqueue_obj_t* events = keypad_eventqueue_new(args->max_events);
    size_t n;
    qx_obj_t* addr = keypad_items(self->row_addr_digitalinouts, &n);
    for (size_t j = 0; j < n; j++) {
        digitalinout_switch_to_output(addr[j], false, DRIVE_MODE_PUSH_PULL);
    }
    keypad_switch_to_inputs(self->column_digitalinouts, keypad_matrix_pull(columns_to_anodes));
    keypad_start_common(&self->base, events);
}

void common_hal_keypad_demux_demuxkeymatrix_deinit(keypad_demux_demuxkeymatrix_obj_t* self) {
    if (common_hal_keypad_deinited(&self->base)) {
        return;
    }
    keypad_deregister_scanner(&self->base);
    keypad_deinit_digitalinouts(self->row_addr_digitalinouts);
    keypad_deinit_digitalinouts(self->column_digitalinouts);
    self->row_addr_digitalinouts = qx_const_none;
    self->column_digitalinouts = qx_const_none;
    self->base.events = nullptr;
}

size_t common_hal_keypad_demux_demuxkeymatrix_get_row_count(keypad_demux_demuxkeymatrix_obj_t* self) {
    return self->transpose ? keypad_count(self->column_digitalinouts) : address_count(self);
}

size_t common_hal_keypad_demux_demuxkeymatrix_get_column_count(keypad_demux_demuxkeymatrix_obj_t* self) {
    return self->transpose ? address_count(self) : keypad_count(self->column_digitalinouts);
}
