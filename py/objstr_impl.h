/*
 * What the str and bytes files share among themselves: reading the data of
 * any bytes-like self (str, bytes, or a buffer such as bytearray), making a
 * result of self's type, and walking UTF-8 by characters. Not for other code.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/obj.h"
#include "py/objstr.h"

// The bytes of str, bytes or any readable buffer (bytearray, array).
const uint8_t* str_self_data(qx_obj_t self, size_t* len);
// Self, or the native part of an instance of a class derived from str, bytes
// or bytearray (methods and subscription receive the instance itself).
qx_obj_t str_native_self(qx_obj_t self);
// The argument's type must be self's, bytes and bytearray counting as one.
void str_check_arg_type(const qx_obj_type_t* self_type, qx_obj_t arg);
// The empty value of a str, bytes or bytearray type.
qx_obj_t str_empty_of(const qx_obj_type_t* type);
// Index i located in str data by walking characters: from the start for i >= 0,
// from the end for i < 0. Off either end: clamped, or IndexError when !clamp.
const uint8_t* str_index_to_ptr(const uint8_t* data, size_t len, qx_int_t i, bool clamp);
// A str of bytes known to be UTF-8 (such as a piece of a str cut at character
// boundaries): the interned word for its text, or a copy.
qx_obj_t str_new_utf8(const uint8_t* data, size_t len);
// The first (forward) or last occurrence of the needle in the haystack, or null.
const uint8_t* find_subbytes(const uint8_t* hay, size_t hlen, const uint8_t* needle, size_t nlen, bool forward);
// len + 1 bytes, unscanned; a length at the top of the machine word raises MemoryError.
uint8_t* str_new_data(size_t len);
