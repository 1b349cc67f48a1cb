// aesio: the AES object and its block modes over a caller's buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/obj.h"
#include "shared-module/aesio/aes.h"

struct qx_obj_module_t;
extern const qx_obj_module_t qx_module_aesio;

enum aesio_mode_t : uint8_t {
    AES_MODE_ECB = 1,
    AES_MODE_CBC = 2,
    AES_MODE_CTR = 6,
};

struct aesio_aes_obj_t {
    qx_obj_base_t base;
    AES_ctx ctx;
    aesio_mode_t mode;
    qx_int_t counter;
};

void common_hal_aesio_aes_construct(aesio_aes_obj_t* self, const uint8_t* key, size_t key_len, const uint8_t* iv,
                                    aesio_mode_t mode, qx_int_t counter);
void common_hal_aesio_aes_rekey(aesio_aes_obj_t* self, const uint8_t* key, size_t key_len, const uint8_t* iv);
void common_hal_aesio_aes_set_mode(aesio_aes_obj_t* self, aesio_mode_t mode);
// Transforms len bytes of buf in place; the lengths have been checked for the mode.
void common_hal_aesio_aes_encrypt(aesio_aes_obj_t* self, uint8_t* buf, size_t len);
void common_hal_aesio_aes_decrypt(aesio_aes_obj_t* self, uint8_t* buf, size_t len);
