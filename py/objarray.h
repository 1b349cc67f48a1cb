/*
 * array.array, bytearray and memoryview: typed, contiguous element buffers.
 *
 * One record serves all three. For array and bytearray, items is an unscanned
 * heap block of len + free elements (free counts spare elements at the end).
 * For a memoryview, free is the view's element offset and items the start of
 * the viewed buffer, so the view keeps a heap buffer alive through it; bit 7 of
 * the typecode marks a writable view. On a bytearray the same bit marks a
 * borrowed buffer (made by qx_obj_new_bytearray_by_ref), which growing copies
 * into a block of the array's own and never resizes.
 *
 * Growing never frees the old block: when a block must move, the contents are
 * copied to a new one and the old one is left to the collector. A memoryview
 * made before the move keeps reading and writing the old block, which stays
 * valid for as long as the view points at it (the view no longer sees the
 * array's later changes). Blocks are never shrunk, so a view is never left
 * over freed memory either way.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/binary.h"
#include "py/map.h"
#include "py/obj.h"

struct qx_obj_array_t {
    qx_obj_base_t base;
    size_t typecode : 8;
    size_t free : 24;
    size_t len;
    void* items;
};
static_assert(sizeof(qx_obj_array_t) == 4 * sizeof(void*));

constexpr size_t QX_OBJ_ARRAY_TYPECODE_FLAG_RW = 0x80;
constexpr size_t QX_OBJ_ARRAY_FREE_MAX = 0xffffff;

struct qx_obj_fun_builtin_fixed_t;

extern const qx_obj_type_t qx_type_array;
extern const qx_obj_type_t qx_type_bytearray;
extern const qx_obj_type_t qx_type_memoryview;
extern const qx_obj_type_t qx_type_array_it;

// The methods that the shared str/bytes table lists first (append, extend).
extern const qx_obj_fun_builtin_fixed_t qx_obj_array_append_obj;
extern const qx_obj_fun_builtin_fixed_t qx_obj_array_extend_obj;
// The globals of the `array` module.
extern const qx_obj_dict_t qx_module_array_globals;

// An array (a bytearray for typecode 1) of n zero elements.
qx_obj_t array_new(char typecode, size_t n);
qx_obj_t qx_obj_new_bytearray(size_t n, const void* items);
qx_obj_t qx_obj_new_bytearray_of_zeros(size_t n);
// Over a caller's buffer, not copied; growing it moves the contents to the heap.
qx_obj_t qx_obj_new_bytearray_by_ref(size_t n, void* items);
qx_obj_t qx_obj_new_memoryview(uint8_t typecode, size_t nitems, void* items);

qx_obj_t array_append(qx_obj_t self_in, qx_obj_t arg);
qx_obj_t array_extend(qx_obj_t self_in, qx_obj_t arg);
