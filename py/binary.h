/*
 * Binary packing by typecode: the one place that knows how a Python value is
 * laid out as a machine-typed field, shared by arrays, memoryviews and struct.
 *
 * Struct types are '@' (native: little-endian, fields aligned to their size
 * relative to the base), '<' and '>' (no alignment). The element forms work
 * on native arrays indexed by element; typecode 1 is the bytearray byte.
 * Stores check ranges and raise OverflowError; nothing here allocates except
 * the int objects that large values need.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/obj.h"

constexpr char QX_BYTEARRAY_TYPECODE = 1;

// Size of a field, and its alignment through palign (may be null); ValueError "bad typecode".
size_t qx_binary_get_size(char struct_type, char val_type, size_t* palign);

qx_obj_t qx_binary_get_val_array(char typecode, const void* items, size_t index);
void qx_binary_set_val_array(char typecode, void* items, size_t index, qx_obj_t val_in);

// Read or write one field at *ptr (aligned first for '@') and advance *ptr past it.
qx_obj_t qx_binary_get_val(char struct_type, char val_type, const uint8_t* p_base, const uint8_t** ptr);
void qx_binary_set_val(char struct_type, char val_type, qx_obj_t val_in, uint8_t* p_base, uint8_t** ptr);

long long qx_binary_get_int(size_t size, bool is_signed, bool big_endian, const uint8_t* src);
// Writes val (val_sz bytes of it) into a dest_sz field, sign-filled on the unused side.
void qx_binary_set_int(size_t dest_sz, uint8_t* dest, size_t val_sz, qx_uint_t val, bool big_endian);

// IEEE binary16 conversions.
float qx_binary_half_to_float(uint16_t h);
uint16_t qx_binary_float_to_half(float f);
// IEEE binary64 conversions on the bit patterns, so that 'd' fields never
// need double arithmetic (emulated in software on a single-precision FPU).
// Narrowing rounds to nearest, ties to even, as the FPU would.
float qx_binary_double_to_float(uint64_t d);
uint64_t qx_binary_float_to_double(float f);
