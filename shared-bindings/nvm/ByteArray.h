// nvm.ByteArray: the bytes of the internal flash that survive resets and a
// new drive. Python cannot make one; microcontroller.nvm is the instance.
#pragma once

#include <cstdint>

#include "ports/zephyr-tn/common-hal/nvm/ByteArray.h"

extern const qx_obj_type_t nvm_bytearray_type;
extern const nvm_bytearray_obj_t common_hal_mcu_nvm_obj;

uint32_t common_hal_nvm_bytearray_get_length(const nvm_bytearray_obj_t* self);
// False when the range is outside the array or the flash failed.
bool common_hal_nvm_bytearray_get_bytes(const nvm_bytearray_obj_t* self, uint32_t start, uint32_t len, uint8_t* dest);
bool common_hal_nvm_bytearray_set_bytes(const nvm_bytearray_obj_t* self, uint32_t start, const uint8_t* src,
                                        uint32_t len);
