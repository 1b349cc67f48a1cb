/*
 * str and bytes. A string value is either an interned word or a
 * qx_obj_str_t; a str made from bytes that already exist as an interned string
 * is always that word, so equal interned words settle most comparisons. Data
 * sits in an unscanned heap block followed by a NUL; str data is valid UTF-8.
 * hash 0 means "not computed yet" (computed hashes are never 0); the hash
 * word's layout is in py/qstr.h.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/map.h"
#include "py/obj.h"
#include "py/print.h"
#include "py/vstr.h"

struct qx_obj_str_t {
    qx_obj_base_t base;
    size_t hash;
    size_t len;
    const uint8_t* data;
};
static_assert(sizeof(qx_obj_str_t) == 4 * sizeof(void*));

extern const qx_obj_str_t qx_const_empty_bytes_obj;

qx_obj_t qx_obj_str_binary_op(qx_binary_op_t op, qx_obj_t lhs, qx_obj_t rhs);

// str or bytes: an interned word, or an object whose type uses the string operators.
inline bool qx_obj_is_str_or_bytes(qx_const_obj_t o) {
    return qx_obj_is_qstr(o) || (qx_obj_is_obj(o) && o != nullptr &&
                                 QX_OBJ_TYPE_GET_SLOT_OR_NULL(static_cast<const qx_obj_base_t*>(o)->type, binary_op) ==
                                     &qx_obj_str_binary_op);
}
inline bool qx_obj_is_str(qx_const_obj_t o) {
    return qx_obj_is_qstr(o) || qx_obj_is_type(o, &qx_type_str);
}

qx_obj_t qx_obj_new_str(const char* data, size_t len);
qx_obj_t qx_obj_new_str_from_cstr(const char* str);
qx_obj_t qx_obj_new_str_copy(const qx_obj_type_t* type, const uint8_t* data, size_t len);
qx_obj_t qx_obj_new_str_via_qstr(const char* data, size_t len);
qx_obj_t qx_obj_new_bytes(const uint8_t* data, size_t len);
// Take over a growable string (left empty): its buffer becomes the data, or
// goes back when the text is interned; a fixed buffer is copied.
qx_obj_t qx_obj_new_str_type_from_vstr(const qx_obj_type_t* type, vstr_t* vstr);
qx_obj_t qx_obj_new_str_from_vstr(vstr_t* vstr);       // checks UTF-8
qx_obj_t qx_obj_new_str_from_utf8_vstr(vstr_t* vstr);  // the caller guarantees UTF-8
qx_obj_t qx_obj_new_bytes_from_vstr(vstr_t* vstr);

const char* qx_obj_str_get_data(qx_obj_t self_in, size_t* len);
const char* qx_obj_str_get_data_no_check(qx_obj_t self_in, size_t* len);
const char* qx_obj_str_get_str(qx_obj_t self_in);
// The interned number of a str (interning a str object's text when new).
qstr qx_obj_str_get_qstr(qx_obj_t self_in);
qx_obj_t qx_obj_str_intern_checked(qx_obj_t self_in);
// The 8-bit hash of a string value (what hash() gives), computed now when not yet known.
size_t qx_obj_str_get_hash(qx_obj_t self_in);
// A str or bytes object's whole hash word (qstr.h), computed now when not yet known.
size_t qx_obj_str_hash_word(qx_obj_t self_in);
// True when a character index of this str is its byte index.
bool qx_obj_str_is_ascii(qx_obj_t self_in);
bool qx_obj_str_equal(qx_obj_t s1, qx_obj_t s2);

void qx_str_print_quoted(const qx_print_t* print, const uint8_t* data, size_t len, bool is_bytes);
void qx_str_print_json(const qx_print_t* print, const uint8_t* data, size_t len);
[[noreturn]] void bad_implicit_conversion(qx_obj_t self_in);

qx_obj_t qx_obj_new_str_of_type(const qx_obj_type_t* type, const uint8_t* data, size_t len);
qx_obj_t qx_obj_new_bytes_of_zeros(size_t len);
qx_obj_t qx_obj_new_str_iterator(qx_obj_t str, qx_obj_iter_buf_t* iter_buf);
qx_obj_t qx_obj_new_bytes_iterator(qx_obj_t str, qx_obj_iter_buf_t* iter_buf);
int qx_obj_str_get_buffer(qx_obj_t self_in, qx_buffer_info_t* bufinfo, qx_uint_t flags);
// str(bytes[, encoding[, errors]]) and bytes(str[, encoding[, errors]]), encoding defaulting to UTF-8.
qx_obj_t qx_obj_str_decode(size_t n_args, const qx_obj_t* args);
qx_obj_t qx_obj_str_encode(size_t n_args, const qx_obj_t* args);

// The method table str, bytes, bytearray and array share by windows of it.
constexpr size_t QX_STR_BYTES_LOCALS_TABLE_LEN = 32;
extern const qx_rom_map_elem_t array_bytearray_str_bytes_locals_table[QX_STR_BYTES_LOCALS_TABLE_LEN];
extern const qx_obj_dict_t qx_obj_str_locals_dict;
extern const qx_obj_dict_t qx_obj_bytes_locals_dict;
// Two hex digits per byte of args[0] (with args[1]'s first character between bytes), as a value of type.
qx_obj_t qx_obj_bytes_hex(size_t n_args, const qx_obj_t* args, const qx_obj_type_t* type);
// Bytes from hex pairs (whitespace between pairs skipped), as a value of type.
qx_obj_t qx_obj_bytes_fromhex(qx_obj_t type_in, qx_obj_t data);
qx_obj_t qx_obj_str_split(size_t n_args, const qx_obj_t* args);

// Formatting: `%` with the pattern on the left, str.format, and the UTF-8 of a code point.
qx_obj_t qx_obj_str_modulo(qx_obj_t pattern, qx_obj_t rhs);
qx_obj_t qx_obj_str_format(size_t n_args, const qx_obj_t* args, qx_map_t* kwargs);
void qx_print_char(const qx_print_t* print, qx_obj_t code);
