/*
 * ulab's ndarray: a strided view of up to four dimensions over a typed
 * element block.
 *
 * An array never owns its elements directly: `owner` is the word that keeps
 * them alive (the element block for a fresh array, the array viewed for a
 * slice or a transpose, the buffer object for frombuffer), and `data` points
 * at element [0, 0, ...], anywhere inside that storage. Strides are in bytes
 * and may be negative (a reversed slice). Shapes are kept right-aligned in
 * four slots: a 2-d array of shape (3, 4) holds shape {1, 1, 3, 4}, so every
 * loop walks four dimensions and no loop needs to know ndim. `size` is the
 * product of the shape, checked against overflow when the shape is made.
 *
 * Elements are machine values of six dtypes. Arithmetic runs in one of two
 * computing kinds, 32-bit integers or the board's float, over element
 * loaders and storers chosen per dtype; the loops are templates over the
 * operation, not over the dtype pair, so the code stays small on the board.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/obj.h"
#include "py/raise.h"

constexpr size_t ULAB_MAX_DIMS = 4;

// The dtype codes are the struct/array type codes, so the buffer protocol
// hands them on unchanged; bool is stored as one byte holding 0 or 1.
enum ulab_dtype_t : uint8_t {
    ULAB_UINT8 = 'B',
    ULAB_INT8 = 'b',
    ULAB_UINT16 = 'H',
    ULAB_INT16 = 'h',
    ULAB_FLOAT = 'f',
    ULAB_BOOL = '?',
};

struct ulab_ndarray_t {
    qx_obj_base_t base;
    uint8_t dtype;
    uint8_t ndim;
    uint8_t itemsize;
    uint8_t writable;
    size_t size;
    size_t shape[ULAB_MAX_DIMS];
    int32_t strides[ULAB_MAX_DIMS];
    qx_obj_t owner;
    uint8_t* data;
};

extern const qx_obj_type_t ulab_ndarray_type;
extern const qx_obj_type_t ulab_dtype_type;

// The dtype objects the numpy module names (np.uint8, ...), in the order
// uint8, int8, uint16, int16, float, bool.
struct ulab_dtype_obj_t {
    qx_obj_base_t base;
    uint8_t code;
    uint16_t name;
};
extern const ulab_dtype_obj_t ulab_dtype_objs[6];

inline bool ulab_is_ndarray(qx_const_obj_t o) { return qx_obj_is_type(o, &ulab_ndarray_type); }

// ---- dtypes ----

size_t ulab_dtype_size(uint8_t dtype);
bool ulab_dtype_is_int(uint8_t dtype);  // the four integer dtypes (not bool)
// NumPy's promotion among our dtypes; pairs NumPy would widen to int32 become float.
uint8_t ulab_promote(uint8_t a, uint8_t b);
// A dtype= argument (a dtype object, or the float/int/bool types); None gives dflt.
uint8_t ulab_dtype_arg(qx_obj_t arg, uint8_t dflt);
qx_obj_t ulab_dtype_obj(uint8_t dtype);
const char* ulab_dtype_name(uint8_t dtype);

// Element access in the two computing kinds (stores wrap as C casts do,
// floats to integers truncate, anything nonzero to bool is 1).
typedef int32_t (*ulab_load_int_t)(const uint8_t* p);
typedef float (*ulab_load_float_t)(const uint8_t* p);
typedef void (*ulab_store_int_t)(uint8_t* p, int32_t v);
typedef void (*ulab_store_float_t)(uint8_t* p, float v);
ulab_load_int_t ulab_loader_int(uint8_t dtype);
ulab_load_float_t ulab_loader_float(uint8_t dtype);
ulab_store_int_t ulab_storer_int(uint8_t dtype);
ulab_store_float_t ulab_storer_float(uint8_t dtype);

// One element as a Python object, and a Python number stored into one element.
qx_obj_t ulab_load_obj(uint8_t dtype, const uint8_t* p);
void ulab_store_obj(uint8_t dtype, uint8_t* p, qx_obj_t value);

// ---- making arrays ----

// A fresh contiguous zeroed array; shape holds ndim sizes (ndim 0..4).
ulab_ndarray_t* ulab_new(uint8_t dtype, size_t ndim, const size_t* shape);
ulab_ndarray_t* ulab_new_1d(uint8_t dtype, size_t n);
ulab_ndarray_t* ulab_new_like(uint8_t dtype, const ulab_ndarray_t* shape_of);
// A view sharing a's elements (same shape and strides, to be changed by the caller).
ulab_ndarray_t* ulab_view(ulab_ndarray_t* a);
// A contiguous copy in the given dtype.
ulab_ndarray_t* ulab_copy_as(const ulab_ndarray_t* a, uint8_t dtype);
// Sets strides for a contiguous layout and returns the element count,
// raising MemoryError when the count or the byte size does not fit.
size_t ulab_set_shape(ulab_ndarray_t* a, size_t ndim, const size_t* shape);
bool ulab_is_contiguous(const ulab_ndarray_t* a);
// Any array-like (an ndarray, a number, nested sequences) as an ndarray;
// an ndarray is answered as it is.
ulab_ndarray_t* ulab_from_obj(qx_obj_t o, uint8_t dtype_or_0);
// The array as a float array (a copy unless it already is one and contiguous).
ulab_ndarray_t* ulab_as_float(qx_obj_t o);
qx_obj_t ulab_shape_tuple(const ulab_ndarray_t* a);
// A shape argument: an int or a tuple of ints; answers ndim.
size_t ulab_shape_arg(qx_obj_t arg, size_t* shape);

// ---- walking arrays ----

// The outermost index of a dimension slot: slot 0 is the outermost of four.
inline size_t ulab_slot(size_t ndim, size_t axis) { return ULAB_MAX_DIMS - ndim + axis; }

// Visits every element of N arrays of one shape in row-major order, calling
// f(offsets) with each array's byte offset, with a checkpoint between rows so
// that background work and Ctrl-C get in.
void ulab_checkpoint();
template <size_t N, class F>
inline void ulab_walk(const size_t* shape, const int32_t* const (&strides)[N], F&& f) {
    for (size_t i0 = 0; i0 < shape[0]; ++i0) {
        for (size_t i1 = 0; i1 < shape[1]; ++i1) {
            ulab_checkpoint();
            for (size_t i2 = 0; i2 < shape[2]; ++i2) {
                int32_t off[N];
                for (size_t k = 0; k < N; ++k) {
                    off[k] = static_cast<int32_t>(i0) * strides[k][0] + static_cast<int32_t>(i1) * strides[k][1] +
                             static_cast<int32_t>(i2) * strides[k][2];
                }
                for (size_t i3 = 0; i3 < shape[3]; ++i3) {
                    f(static_cast<const int32_t*>(off));
                    for (size_t k = 0; k < N; ++k) {
                        off[k] += strides[k][3];
                    }
                }
            }
        }
    }
}
template <class F>
inline void ulab_each(const ulab_ndarray_t* a, F&& f) {
    const int32_t* const strides[1] = {a->strides};
    ulab_walk<1>(a->shape, strides, [&](const int32_t* off) { f(a->data + off[0]); });
}

// ---- operators (ops.cpp) ----

qx_obj_t ulab_binary_op(qx_binary_op_t op, qx_obj_t lhs, qx_obj_t rhs);
qx_obj_t ulab_unary_op(qx_unary_op_t op, qx_obj_t self);
// The broadcast shape of two arrays (four right-aligned slots), raising
// NumPy's ValueError when they do not broadcast.
void ulab_broadcast_shape(const ulab_ndarray_t* a, const ulab_ndarray_t* b, size_t* shape);
// a's strides stretched to shape (0 where a has a single item).
void ulab_broadcast_strides(const ulab_ndarray_t* a, const size_t* shape, int32_t* strides);
// Copies src into dst, broadcasting src to dst's shape, converting dtypes.
void ulab_assign(ulab_ndarray_t* dst, const ulab_ndarray_t* src);
[[noreturn]] void ulab_raise_shapes(const ulab_ndarray_t* a, const ulab_ndarray_t* b);
// Element-wise float function of any array-like: a new float array.
typedef float (*ulab_float_fn_t)(float);
ulab_ndarray_t* ulab_map_float(qx_obj_t a, ulab_float_fn_t fn);
// Element-wise functions that share the operators' loops, beyond the runtime's operator numbers.
constexpr qx_binary_op_t ULAB_OP_MAXIMUM = static_cast<qx_binary_op_t>(100);
constexpr qx_binary_op_t ULAB_OP_MINIMUM = static_cast<qx_binary_op_t>(101);
constexpr qx_binary_op_t ULAB_OP_ARCTAN2 = static_cast<qx_binary_op_t>(102);
// A binary operator over two array-likes with broadcasting (also the ufunc form).
qx_obj_t ulab_binary(qx_binary_op_t op, qx_obj_t lhs, qx_obj_t rhs);
// An operand as an array (a number as a 0-d array of the least dtype that holds it).
ulab_ndarray_t* ulab_operand_array(qx_obj_t o);
// The dtype NumPy gives an element-wise function of two operands.
uint8_t ulab_result_dtype(qx_obj_t lhs, qx_obj_t rhs);

// ---- indexing (index.cpp) ----

qx_obj_t ulab_subscr(qx_obj_t self, qx_obj_t index, qx_obj_t value);

// ---- axes ----

// An axis argument against ndim (negative counts from the end); AxisError
// is a ValueError here, as NumPy's AxisError also is.
size_t ulab_axis_arg(qx_obj_t axis, size_t ndim);
[[noreturn]] void ulab_raise_axis(qx_int_t axis, size_t ndim);

