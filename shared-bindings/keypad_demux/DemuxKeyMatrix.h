// keypad_demux.DemuxKeyMatrix: a key matrix whose rows are selected through
// a 3-to-8-style demultiplexer (74HC138): n address pins choose one of 2^n
// rows, and the columns are read.
#pragma once

#include "shared-bindings/keypad/__init__.h"

struct keypad_demux_demuxkeymatrix_obj_t {
    keypad_scanner_obj_t base;
    qx_obj_t row_addr_digitalinouts;
    qx_obj_t column_digitalinouts;
    bool columns_to_anodes;
    bool transpose;
};

extern const qx_obj_type_t keypad_demux_demuxkeymatrix_type;

void common_hal_keypad_demux_demuxkeymatrix_construct(keypad_demux_demuxkeymatrix_obj_t* self,
                                                      size_t num_row_addr_pins, const qx_obj_t* row_addr_pins,
                                                      size_t num_column_pins, const qx_obj_t* column_pins,
                                                      bool columns_to_anodes, bool transpose,
                                                      const keypad_common_args_t* args);
void common_hal_keypad_demux_demuxkeymatrix_deinit(keypad_demux_demuxkeymatrix_obj_t* self);
size_t common_hal_keypad_demux_demuxkeymatrix_get_row_count(keypad_demux_demuxkeymatrix_obj_t* self);
size_t common_hal_keypad_demux_demuxkeymatrix_get_column_count(keypad_demux_demuxkeymatrix_obj_t* self);

extern const struct qx_obj_module_t keypad_demux_module;
