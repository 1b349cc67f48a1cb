/*
 * Constant str and tuple objects in read-only data, for modules whose
 * globals hold fixed texts and records. A constant str carries its hash,
 * since constant data cannot take the hash a first look-up would store; an
 * attribute tuple carries its field names in the word after the items.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/obj.h"
#include "py/objstr.h"
#include "py/objtuple.h"

template <size_t N, size_t Extra = 0>
struct qx_const_tuple_t {
    qx_obj_base_t base;
    size_t len;
    qx_rom_obj_t items[N + Extra];
};
static_assert(offsetof(qx_const_tuple_t<1>, items) == offsetof(qx_obj_tuple_t, items));

struct qx_const_str_t {
    qx_obj_base_t base;
    size_t hash;
    size_t len;
    const char* data;
};
static_assert(sizeof(qx_const_str_t) == sizeof(qx_obj_str_t) &&
              offsetof(qx_const_str_t, data) == offsetof(qx_obj_str_t, data));

template <size_t N>
consteval qx_const_str_t qx_const_str(const char (&s)[N]) {
    uint32_t h = QSTR_HASH_SEED;
    bool ascii = true;
    for (size_t i = 0; i + 1 < N; ++i) {
        h = qstr_hash_step(h, static_cast<uint8_t>(s[i]));
        ascii = ascii && static_cast<uint8_t>(s[i]) < 0x80;
    }
    return {{&qx_type_str}, qstr_hash_word_of(h, ascii), N - 1, s};
}
