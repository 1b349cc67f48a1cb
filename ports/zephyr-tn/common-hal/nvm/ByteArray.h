// The nvm byte array's record on this port: the partition is addressed by
// its id, so the start and length fields are kept only for the record's form.
#pragma once

#include <cstdint>

#include "py/obj.h"

struct nvm_bytearray_obj_t {
    qx_obj_base_t base;
    uint8_t* start_address;
    uint32_t len;
};
