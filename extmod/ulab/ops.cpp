/*
 * Operators: broadcasting, assignment between arrays, the binary operators
 * in their plain, reflected and in-place forms, the comparisons and the unary
 * operators.
 *
 * Every operation first settles the result dtype by NumPy's rules (a Python
 * number takes the array's dtype when its value fits, as NumPy's value-based
 * casting does), then runs in one computing kind: 32-bit integers, which
 * wrap as the stored dtype wraps (the sums are made unsigned so that no C
 * overflow happens), or the board's float. The per-operation loops are
 * templates over the operation and the computing kind.
 */
#include <cmath>
#include <type_traits>

#include "extmod/ulab/ulab.h"
#include "py/misc.h"
#include "py/objint.h"
#include "py/runtime.h"
#include "supervisor/shared/translate/translate.h"

// ---- broadcasting ----

namespace {

// "(2,3)" into buf (room for four dimensions of ten digits).
const char* shape_text(const ulab_ndarray_t* a, char* buf) {
    char* p = buf;
    *p++ = '(';
    for (size_t k = 0; k < a->ndim; ++k) {
        // Sizes are unsigned and come out lowest digit first, so they collect here and are copied
        // backwards. The do loop runs at least once, which is what prints a size of 0 as "0".
        char digits[12];
        size_t n = 0;
        size_t v = a->shape[ulab_slot(a->ndim, k)];
        do {
            digits[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v != 0);
        while (n > 0) {
            *p++ = digits[--n];
        }
        // A one-dimensional shape keeps its comma as a Python tuple does: (3,) for one axis, (2,3)
        // for two, and () for a 0-d array, whose loop never runs.
        if (k + 1 < a->ndim || a->ndim == 1) {
            *p++ = ',';
        }
    }
    *p++ = ')';
    *p = '\0';
    return buf;
}

}  // namespace

void ulab_raise_shapes(const ulab_ndarray_t* a, const ulab_ndarray_t* b) {
    // Four sizes of ten digits, three commas, two brackets and the terminator take 46 bytes, so 64
    // is enough while a size has at most ten digits.
    char ta[64];
    char tb[64];
    qx_raise_ValueError_varg(QX_ERROR_TEXT("operands could not be broadcast together with shapes %s %s"),
                             shape_text(a, ta), shape_text(b, tb));
}

void ulab_broadcast_shape(const ulab_ndarray_t* a, const ulab_ndarray_t* b, size_t* shape) {
    // Right alignment turns NumPy's trailing-axis rule into a slot-by-slot comparison. Shapes
    // (3,1) and (4,) are held as {1,1,3,1} and {1,1,1,4} and give {1,1,3,4}.
    for (size_t k = 0; k < ULAB_MAX_DIMS; ++k) {
        size_t x = a->shape[k];
        size_t y = b->shape[k];
        if (x != y && x != 1 && y != 1) {
            ulab_raise_shapes(a, b);
        }
        // A 1 yields to the other size even when that is 0, so 1 against 0 gives an empty result,
        // while 3 against 0 has already raised above.
        shape[k] = x == 1 ? y : x;
    }
}

void ulab_broadcast_strides(const ulab_ndarray_t* a, const size_t* shape, int32_t* strides) {
    for (size_t k = 0; k < ULAB_MAX_DIMS; ++k) {
        // A zero stride makes the walk read the same item again at every step of that axis, so a
        // stretched operand needs no expanded copy. shape must be one that a broadcasts to,
        // because nothing is checked here.
        strides[k] = a->shape[k] == 1 && shape[k] != 1 ? 0 : a->strides[k];
    }
}

namespace {

// The bytes a strided array may touch, for the overlap test of assignment.
void extent(const ulab_ndarray_t* a, const uint8_t** lo, const uint8_t** hi) {
    const uint8_t* first = a->data;
    const uint8_t* last = a->data;
    for (size_t k = 0; k < ULAB_MAX_DIMS; ++k) {
        // The distance from the first to the last index of this axis. Negative spans lower the
        // start and positive ones raise the end: five uint16 items reversed have stride -2 and
        // span -8, so the range runs from data - 8 to data + 2 once itemsize is added.
        int32_t span = static_cast<int32_t>(a->shape[k] == 0 ? 0 : a->shape[k] - 1) * a->strides[k];
        (span < 0 ? first : last) += span;
    }
    *lo = first;
    *hi = last + a->itemsize;
}

bool overlaps(const ulab_ndarray_t* a, const ulab_ndarray_t* b) {
    const uint8_t *alo, *ahi, *blo, *bhi;
    extent(a, &alo, &ahi);
    extent(b, &blo, &bhi);
    // The ranges are half open, so blocks that merely touch do not count. Only the outer bounds
    // are compared: interleaved views such as the even and the odd items of one array also answer
    // true, which costs the caller a copy but never a wrong result.
    return alo < bhi && blo < ahi;
}

bool same_shape(const ulab_ndarray_t* a, const size_t* shape) {
    // All four slots are compared and ndim is not, so shapes (3,) and (1,3) count as the same.
    return memcmp(a->shape, shape, sizeof a->shape) == 0;
}

}  // namespace

void ulab_assign(ulab_ndarray_t* dst, const ulab_ndarray_t* src) {
    size_t shape[ULAB_MAX_DIMS];
    ulab_broadcast_shape(dst, src, shape);
    // Only src may stretch. If the common shape differs from dst's own, dst would have had to
    // grow, as when a (3,) source is assigned to a (1,) target, and that is refused.
    if (!same_shape(dst, shape)) {
        ulab_raise_shapes(src, dst);
    }
    if (dst->size == 0) {
        return;
    }
    // With shared storage, as in a[1:] = a[:-1], early writes would change items that are still to
    // be read, so the source is first copied aside in its own dtype.
    if (overlaps(dst, src) && src != dst) {
        src = ulab_copy_as(src, src->dtype);
    }
    int32_t sstrides[ULAB_MAX_DIMS];
    // This has to follow the possible copy above, because the copy is contiguous and its strides
    // can differ from those of the view it replaces.
    ulab_broadcast_strides(src, shape, sstrides);
    const int32_t* const strides[2] = {dst->strides, sstrides};
    // One block copy is right only when both sides are gapless and src is not stretched. A
    // broadcast src holds fewer bytes than dst->size * itemsize, hence the last test.
    if (dst->dtype == src->dtype && ulab_is_contiguous(dst) && ulab_is_contiguous(src) && same_shape(src, shape)) {
        memcpy(dst->data, src->data, dst->size * dst->itemsize);
    } else if (dst->dtype == src->dtype) {
        // Equal dtypes need no conversion, so the items move as raw bytes and only the strides
        // matter.
        size_t w = dst->itemsize;
        ulab_walk<2>(shape, strides, [&](const int32_t* off) { memcpy(dst->data + off[0], src->data + off[1], w); });
    } else if (dst->dtype == ULAB_FLOAT || src->dtype == ULAB_FLOAT) {
        // With a float on either side the value travels as a float: integers widen on loading, and
        // a float going into an integer dtype is truncated by the storer.
        ulab_load_float_t load = ulab_loader_float(src->dtype);
        ulab_store_float_t store = ulab_storer_float(dst->dtype);
        ulab_walk<2>(shape, strides, [&](const int32_t* off) { store(dst->data + off[0], load(src->data + off[1])); });
    } else {
        // Only integers and bools get here. An int32 holds each of their values, and the storer
        // does the wrapping: 300 assigned into uint8 becomes 44.
        ulab_load_int_t load = ulab_loader_int(src->dtype);
        ulab_store_int_t store = ulab_storer_int(dst->dtype);
        ulab_walk<2>(shape, strides, [&](const int32_t* off) { store(dst->data + off[0], load(src->data + off[1])); });
    }
}

// ---- operands ----

namespace {

// The smallest of our dtypes that holds an integer, or float.
uint8_t int_dtype(qx_int_t v) {
    if (v >= 0) {
        // Non-negative values prefer the unsigned dtypes: 200 gives uint8, 300 gives uint16, and
        // 70000 is past both and gives float. Below zero, -5 gives int8 and -200 gives int16.
        return v <= 0xff ? ULAB_UINT8 : v <= 0xffff ? ULAB_UINT16 : ULAB_FLOAT;
    }
    return v >= -128 ? ULAB_INT8 : v >= -32768 ? ULAB_INT16 : ULAB_FLOAT;
}

bool fits(uint8_t dtype, qx_int_t v) {
    switch (dtype) {
        case ULAB_UINT8:
            return v >= 0 && v <= 0xff;
        case ULAB_INT8:
            return v >= -128 && v <= 127;
        case ULAB_UINT16:
            return v >= 0 && v <= 0xffff;
        case ULAB_INT16:
            return v >= -32768 && v <= 32767;
        default:
            // Bool and float targets answer false; pair_dtype asks only about the four integer
            // dtypes.
            return false;
    }
}

// One side of an operation, reduced to an array plus what the promotion rules need to know about
// where it came from.
struct operand_t {
    // For an ndarray this is the caller's own object and not a copy, which is what lets the
    // in-place operators write through it.
    ulab_ndarray_t* a;
    bool scalar;      // a Python number (or bool), whose dtype bends to the other side's
    // Set only when is_int is true; for bools, floats and integers too large for qx_int_t it is
    // left unset and must not be read.
    qx_int_t int_value;
    bool is_int;
};

// A one-element array holding a Python number; false for anything else.
bool scalar_operand(qx_obj_t o, operand_t* op) {
    op->scalar = true;
    op->is_int = false;
    size_t one = 1;
    // Bools are tested before integers so that True gets the bool dtype, which gives way to the
    // other side's dtype in pair_dtype, and is never weighed as the integer 1.
    if (o == qx_const_true || o == qx_const_false) {
        op->a = ulab_new(ULAB_BOOL, 0, &one);
        *op->a->data = o == qx_const_true;
        return true;
    }
    qx_int_t i;
    if (qx_obj_is_int(o) && qx_obj_get_int_maybe(o, &i)) {
        op->a = ulab_new(int_dtype(i), 0, &one);
        ulab_store_obj(op->a->dtype, op->a->data, o);
        op->int_value = i;
        op->is_int = true;
        return true;
    }
    // An integer too large for qx_int_t fails the test above and lands here as a float. is_int
    // stays false for it, so it promotes like any float.
    if (qx_obj_is_float(o) || qx_obj_is_int(o)) {
        op->a = ulab_new(ULAB_FLOAT, 0, &one);
        ulab_store_obj(ULAB_FLOAT, op->a->data, o);
        return true;
    }
    return false;
}

bool get_operand(qx_obj_t o, operand_t* op) {
    if (ulab_is_ndarray(o)) {
        op->a = static_cast<ulab_ndarray_t*>(o);
        op->scalar = false;
        return true;
    }
    if (scalar_operand(o, op)) {
        return true;
    }
    if (qx_obj_is_type(o, &qx_type_list) || qx_obj_is_type(o, &qx_type_tuple)) {
        // A list or tuple is converted to an array and is not marked scalar, so its dtype takes
        // full part in the promotion even when it holds a single item.
        op->a = ulab_from_obj(o, 0);
        op->scalar = false;
        return true;
    }
    return false;
}

// NumPy's result dtype of an operand pair, before the operator's own rule.
uint8_t pair_dtype(const operand_t& x, const operand_t& y) {
    if (x.scalar != y.scalar) {
        const operand_t& s = x.scalar ? x : y;
        const operand_t& arr = x.scalar ? y : x;
        uint8_t d = arr.a->dtype;
        // A fitting integer leaves the array's dtype alone: uint8 + 100 stays uint8, and an item
        // of 200 wraps to 44. With 300 the number counts as uint16 and the pair is promoted
        // instead.
        if (s.is_int && ulab_dtype_is_int(d)) {
            return fits(d, s.int_value) ? d : ulab_promote(d, s.a->dtype);
        }
        if (s.a->dtype == ULAB_BOOL) {
            return d;
        }
    }
    // Reached by two arrays, by two numbers, and by a number that does not simply bend to the
    // array, such as a float beside an integer array.
    return ulab_promote(x.a->dtype, y.a->dtype);
}

// ---- the operations ----

bool is_comparison(qx_binary_op_t op) { return op <= QX_BINARY_OP_NOT_EQUAL; }

template <class T>
T floor_div(T a, T b) {
    if constexpr (std::is_same_v<T, float>) {
        return std::floor(a / b);
    } else {
        // Integer division by zero is undefined in C++ and could stop the board, so it answers 0.
        // The float branch needs no such test, as it yields an infinity or NaN.
        if (b == 0) {
            return 0;
        }
        T q = a / b;
        // C++ truncates towards zero where Python floors, so an inexact quotient with operands of
        // opposite sign goes down by one: -7 / 2 gives -3 with remainder -1, and the answer is -4.
        return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
    }
}

template <class T>
T modulo(T a, T b) {
    if constexpr (std::is_same_v<T, float>) {
        if (b == 0.0f) {
            return NAN;
        }
        T r = std::fmod(a, b);
        // fmod takes the sign of a, while Python's result takes the sign of b, so a nonzero
        // remainder of the wrong sign is moved by one b.
        return r != 0.0f && ((r < 0) != (b < 0)) ? r + b : r;
    } else {
        if (b == 0) {
            return 0;
        }
        T r = a % b;
        // The counterpart of floor_div's correction: -7 % 2 is -1 in C++ and becomes 1, so that -4
        // * 2 + 1 gives -7 again. Changing one of the two breaks that identity.
        return r != 0 && ((r < 0) != (b < 0)) ? r + b : r;
    }
}

// Integer powers wrap as the products wrap; a negative power is refused before the loop.
int32_t int_power(int32_t a, int32_t b) {
    uint32_t r = 1;
    uint32_t base = static_cast<uint32_t>(a);
    // Squaring walks the bits of the exponent, so 65535 takes 16 rounds. For 3 to the power 5, r
    // becomes 3 on the lowest bit, base goes through 9 to 81, and the top bit gives 243.
    for (uint32_t e = static_cast<uint32_t>(b); e != 0; e >>= 1) {
        if (e & 1) {
            r *= base;
        }
        base *= base;
    }
    return static_cast<int32_t>(r);
}

int32_t shift_left(int32_t a, int32_t b) {
    // C++ leaves shift counts outside 0 to 31 undefined, so they answer 0, as if all bits had been
    // pushed out. Shifting the unsigned value avoids overflow into the sign bit.
    return b < 0 || b >= 32 ? 0 : static_cast<int32_t>(static_cast<uint32_t>(a) << b);
}
int32_t shift_right(int32_t a, int32_t b) {
    // An out-of-range count gives what remains after all bits have gone: 0, or -1 for a negative
    // value, whose sign bit keeps filling in.
    return b < 0 || b >= 32 ? (a < 0 ? -1 : 0) : a >> b;
}

// The value of one operation at a computing kind T; comparisons answer 0 or 1.
template <class T>
T apply(qx_binary_op_t op, T a, T b) {
    using U = std::conditional_t<std::is_same_v<T, float>, float, uint32_t>;
    // The cast to int lets the ULAB_OP_ numbers, which lie beyond the runtime's own enumerators,
    // stand as cases.
    switch (static_cast<int>(op)) {
        case QX_BINARY_OP_LESS:
            return a < b;
        case QX_BINARY_OP_MORE:
            return a > b;
        case QX_BINARY_OP_EQUAL:
            return a == b;
        case QX_BINARY_OP_LESS_EQUAL:
            return a <= b;
        case QX_BINARY_OP_MORE_EQUAL:
            return a >= b;
        case QX_BINARY_OP_NOT_EQUAL:
            return a != b;
        case QX_BINARY_OP_ADD:
            return static_cast<T>(static_cast<U>(a) + static_cast<U>(b));
        case QX_BINARY_OP_SUBTRACT:
            return static_cast<T>(static_cast<U>(a) - static_cast<U>(b));
        case QX_BINARY_OP_MULTIPLY:
            // Two uint16 items of 65535 multiply to 4294836225, too large for int32. As unsigned
            // arithmetic this is well defined, and the storer keeps the low 16 bits, here 1.
            return static_cast<T>(static_cast<U>(a) * static_cast<U>(b));
        case QX_BINARY_OP_TRUE_DIVIDE:
            return a / b;  // only ever reached with floats
        case QX_BINARY_OP_FLOOR_DIVIDE:
            return floor_div(a, b);
        case QX_BINARY_OP_MODULO:
            return modulo(a, b);
        case ULAB_OP_MAXIMUM:
            // Only NaN differs from itself, so the first two tests pass a NaN on from either side;
            // a plain comparison would let it through from one side only. For integers they are
            // never true.
            return a != a ? a : b != b ? b : a > b ? a : b;
        case ULAB_OP_MINIMUM:
            return a != a ? a : b != b ? b : a < b ? a : b;
        case ULAB_OP_ARCTAN2:
            return static_cast<T>(std::atan2(static_cast<float>(a), static_cast<float>(b)));  // float only
        default:
            break;
    }
    if constexpr (std::is_same_v<T, float>) {
        return std::pow(a, b);  // the only float operator left
    } else {
        // These operators do not compile for floats, so they sit behind if constexpr. op_dtypes
        // raises for bitwise operators on floats before a float loop is chosen.
        switch (op) {
            case QX_BINARY_OP_POWER:
                return int_power(a, b);
            case QX_BINARY_OP_AND:
                return a & b;
            case QX_BINARY_OP_OR:
                return a | b;
            case QX_BINARY_OP_XOR:
                return a ^ b;
            case QX_BINARY_OP_LSHIFT:
                return shift_left(a, b);
            default:
                return shift_right(a, b);
        }
    }
}

// The common case, all floats, row by row with the innermost run in line:
// no loader calls, and the pointers stay in registers.
template <qx_binary_op_t OP>
void float_rows(ulab_ndarray_t* out, const ulab_ndarray_t* x, const int32_t* sx, const ulab_ndarray_t* y,
                const int32_t* sy) {
    const int32_t* const strides[3] = {out->strides, sx, sy};
    // The last axis is cut to 1 so that the walk calls back once per row with the row's starting
    // offsets, and the loop below steps along the axis itself.
    size_t rows[ULAB_MAX_DIMS] = {out->shape[0], out->shape[1], out->shape[2], 1};
    size_t n = out->shape[3];
    int32_t so = out->strides[3], s1 = sx[3], s2 = sy[3];
    ulab_walk<3>(rows, strides, [&](const int32_t* off) {
        uint8_t* o = out->data + off[0];
        const uint8_t* p = x->data + off[1];
        const uint8_t* q = y->data + off[2];
        for (size_t i = 0; i < n; ++i, o += so, p += s1, q += s2) {
            float a, b;
            // memcpy reads a float at any byte address, so the pointers need not be aligned.
            memcpy(&a, p, sizeof a);
            memcpy(&b, q, sizeof b);
            float r = apply<float>(OP, a, b);
            memcpy(o, &r, sizeof r);
        }
    });
}

// One loop per operator and kind: the switch in apply folds away.
template <class T, qx_binary_op_t OP>
void loop(ulab_ndarray_t* out, const ulab_ndarray_t* x, const int32_t* sx, const ulab_ndarray_t* y,
          const int32_t* sy) {
    const int32_t* const strides[3] = {out->strides, sx, sy};
    if constexpr (std::is_same_v<T, float>) {
        // The output must be float too: a comparison of two float arrays writes one-byte bools and
        // so has to take the general path with a storer.
        if (x->dtype == ULAB_FLOAT && y->dtype == ULAB_FLOAT && out->dtype == ULAB_FLOAT) {
            float_rows<OP>(out, x, sx, y, sy);
            return;
        }
        ulab_load_float_t lx = ulab_loader_float(x->dtype);
        ulab_load_float_t ly = ulab_loader_float(y->dtype);
        ulab_store_float_t st = ulab_storer_float(out->dtype);
        ulab_walk<3>(out->shape, strides, [&](const int32_t* off) {
            st(out->data + off[0], apply<float>(OP, lx(x->data + off[1]), ly(y->data + off[2])));
        });
    } else {
        ulab_load_int_t lx = ulab_loader_int(x->dtype);
        ulab_load_int_t ly = ulab_loader_int(y->dtype);
        ulab_store_int_t st = ulab_storer_int(out->dtype);
        ulab_walk<3>(out->shape, strides, [&](const int32_t* off) {
            st(out->data + off[0], apply<int32_t>(OP, lx(x->data + off[1]), ly(y->data + off[2])));
        });
    }
}

typedef void (*loop_fn_t)(ulab_ndarray_t*, const ulab_ndarray_t*, const int32_t*, const ulab_ndarray_t*,
                          const int32_t*);

template <class T>
loop_fn_t loop_for(qx_binary_op_t op) {
    // The operator is a template argument of loop, so a run-time value can only reach its instance
    // through a case. An operator missing from this list counts as unsupported in ulab_binary_op,
    // even if apply handles it.
    switch (static_cast<int>(op)) {
#define ULAB_OP_CASE(o) \
    case o:             \
        return loop<T, o>;
        ULAB_OP_CASE(QX_BINARY_OP_LESS)
        ULAB_OP_CASE(QX_BINARY_OP_MORE)
        ULAB_OP_CASE(QX_BINARY_OP_EQUAL)
        ULAB_OP_CASE(QX_BINARY_OP_LESS_EQUAL)
        ULAB_OP_CASE(QX_BINARY_OP_MORE_EQUAL)
        ULAB_OP_CASE(QX_BINARY_OP_NOT_EQUAL)
        ULAB_OP_CASE(QX_BINARY_OP_ADD)
        ULAB_OP_CASE(QX_BINARY_OP_SUBTRACT)
        ULAB_OP_CASE(QX_BINARY_OP_MULTIPLY)
        ULAB_OP_CASE(QX_BINARY_OP_TRUE_DIVIDE)
        ULAB_OP_CASE(QX_BINARY_OP_FLOOR_DIVIDE)
        ULAB_OP_CASE(QX_BINARY_OP_MODULO)
        ULAB_OP_CASE(QX_BINARY_OP_POWER)
        ULAB_OP_CASE(QX_BINARY_OP_AND)
        ULAB_OP_CASE(QX_BINARY_OP_OR)
        ULAB_OP_CASE(QX_BINARY_OP_XOR)
        ULAB_OP_CASE(QX_BINARY_OP_LSHIFT)
        ULAB_OP_CASE(QX_BINARY_OP_RSHIFT)
        ULAB_OP_CASE(ULAB_OP_MAXIMUM)
        ULAB_OP_CASE(ULAB_OP_MINIMUM)
        ULAB_OP_CASE(ULAB_OP_ARCTAN2)
#undef ULAB_OP_CASE
        default:
            return nullptr;
    }
}

// Both this and is_comparison rely on the order of the runtime's enumerators; renumbering them
// changes which operators are caught.
bool is_bitwise(qx_binary_op_t op) { return op >= QX_BINARY_OP_OR && op <= QX_BINARY_OP_RSHIFT; }

// The dtype the operator computes in and the dtype of its result. Two
// integer operands that NumPy would widen to int32 compute as integers and
// keep the result in a float, which holds every such value of 24 bits exactly.
void op_dtypes(qx_binary_op_t op, const operand_t& x, const operand_t& y, uint8_t* compute, uint8_t* result) {
    uint8_t pair = pair_dtype(x, y);
    // With no float operand, a float pair dtype means only that int32 would be needed, as for
    // uint16 with int16. INT16 in compute then just selects the integer loop; the values are
    // worked out in int32.
    bool ints = x.a->dtype != ULAB_FLOAT && y.a->dtype != ULAB_FLOAT;
    *compute = pair == ULAB_FLOAT && ints ? uint8_t{ULAB_INT16} : pair;
    *result = pair;
    // Comparisons leave before the checks below but keep the compute kind, so uint16 against int16
    // is compared as integers.
    if (is_comparison(op)) {
        *result = ULAB_BOOL;
        return;
    }
    if (op == QX_BINARY_OP_TRUE_DIVIDE || op == ULAB_OP_ARCTAN2) {
        *compute = *result = ULAB_FLOAT;
        return;
    }
    if (pair == ULAB_FLOAT && !ints && is_bitwise(op)) {
        qx_raise_TypeError(QX_ERROR_TEXT("bitwise operators are not supported for float arrays"));
    }
    // Bools add and multiply as they are: 1 + 1 is stored as 1, a logical or. The operators listed
    // below have numeric results, such as True << True giving 2, and so move to int8.
    if (pair == ULAB_BOOL) {
        if (op == QX_BINARY_OP_SUBTRACT) {
            qx_raise_TypeError(QX_ERROR_TEXT("boolean subtract, the `-` operator, is not supported"));
        }
        if (op == QX_BINARY_OP_FLOOR_DIVIDE || op == QX_BINARY_OP_MODULO || op == QX_BINARY_OP_POWER ||
            op == QX_BINARY_OP_LSHIFT || op == QX_BINARY_OP_RSHIFT) {
            *compute = *result = ULAB_INT8;
        }
    }
}

// NumPy's kinds in casting order: bool, unsigned, signed, float.
int kind_of(uint8_t dtype) {
    switch (dtype) {
        case ULAB_BOOL:
            return 0;
        case ULAB_UINT8:
        case ULAB_UINT16:
            return 1;
        case ULAB_FLOAT:
            return 3;
        default:
            return 2;
    }
}

// The kind of NumPy's result: a float that stands in for int32 is a signed integer.
int numpy_kind(uint8_t compute, uint8_t result) {
    // This is what lets an int16 array take an in-place uint16 operand: the float result stands
    // for a signed integer, which may be cast back to int16.
    return result == ULAB_FLOAT && compute != ULAB_FLOAT ? 2 : kind_of(result);
}

bool any_negative(const ulab_ndarray_t* a) {
    if (!ulab_dtype_is_int(a->dtype)) {
        return false;
    }
    ulab_load_int_t load = ulab_loader_int(a->dtype);
    bool neg = false;
    // There is no early exit: the walk always visits the whole array, though items after the first
    // negative are no longer loaded.
    ulab_each(a, [&](uint8_t* p) { neg = neg || load(p) < 0; });
    return neg;
}

qx_obj_t run(qx_binary_op_t op, const operand_t& x, const operand_t& y, ulab_ndarray_t* inplace) {
    uint8_t compute, result;
    op_dtypes(op, x, y, &compute, &result);
    // The test comes before any output is made or written, so a refused power leaves an in-place
    // target untouched. Float powers may be negative and skip it.
    if (op == QX_BINARY_OP_POWER && compute != ULAB_FLOAT && any_negative(y.a)) {
        qx_raise_ValueError(QX_ERROR_TEXT("Integers to negative integer powers are not allowed."));
    }
    size_t shape[ULAB_MAX_DIMS];
    ulab_broadcast_shape(x.a, y.a, shape);
    ulab_ndarray_t* out = inplace;
    if (out != nullptr) {
        // Casting may go down in size but not down in kind: int8 += uint8 passes and wraps, while
        // uint8 += int8 raises because a signed result would go into an unsigned array.
        if (numpy_kind(compute, result) > kind_of(out->dtype)) {
            qx_raise_TypeError_varg(QX_ERROR_TEXT("Cannot cast ufunc output from %s to %s with casting rule 'same_kind'"),
                                    ulab_dtype_name(result), ulab_dtype_name(out->dtype));
        }
        // The target cannot grow: a (3,) array += a (2,3) array broadcasts to (2,3) and is
        // refused.
        if (!same_shape(out, shape)) {
            ulab_raise_shapes(x.a, y.a);
        }
        if (!out->writable) {
            qx_raise_ValueError(QX_ERROR_TEXT("output array is read-only"));
        }
    } else {
        size_t nd = QX_MAX(x.a->ndim, y.a->ndim);
        // The sizes sit at the right of the four slots, so for two dimensions the pointer starts
        // at slot 2. ulab_new raises if the broadcast size is too large.
        out = ulab_new(result, nd, shape + ULAB_MAX_DIMS - nd);
    }
    int32_t sx[ULAB_MAX_DIMS], sy[ULAB_MAX_DIMS];
    ulab_broadcast_strides(x.a, shape, sx);
    ulab_broadcast_strides(y.a, shape, sy);
    // The pointer is not tested, so op must be a plain operator from loop_for's list, already
    // stripped of its reflected or in-place form.
    loop_fn_t fn = compute == ULAB_FLOAT ? loop_for<float>(op) : loop_for<int32_t>(op);
    fn(out, x.a, sx, y.a, sy);
    return out;
}

}  // namespace

qx_obj_t ulab_binary_op(qx_binary_op_t op, qx_obj_t lhs, qx_obj_t rhs) {
    bool reverse = op >= QX_BINARY_OP_REVERSE_OR && op <= QX_BINARY_OP_REVERSE_POWER;
    bool inplace = op >= QX_BINARY_OP_INPLACE_OR && op <= QX_BINARY_OP_INPLACE_POWER;
    if (reverse) {
        op = static_cast<qx_binary_op_t>(op - QX_BINARY_OP_PLAIN_TO_REVERSE);
    } else if (inplace) {
        op = static_cast<qx_binary_op_t>(op + QX_BINARY_OP_INPLACE_TO_PLAIN);
    }
    operand_t self, other;
    // Both kinds share one operator list, so asking for the int32 loop tells whether the operator
    // exists at all. The null answer reports an operation that is not handled here.
    if (!get_operand(lhs, &self) || !get_operand(rhs, &other) || loop_for<int32_t>(op) == nullptr) {
        return QX_OBJ_NULL;
    }
    if (reverse) {
        // In a reflected call the array comes as lhs although it stood on the right: 10 - a
        // arrives as (a, 10), and the swap restores the order that subtraction, division and power
        // depend on.
        return run(op, other, self, nullptr);
    }
    return run(op, self, other, inplace ? self.a : nullptr);
}

namespace {

// Two array-likes of a function's arguments; two numbers promote as two arrays would.
void get_pair(qx_obj_t lhs, qx_obj_t rhs, operand_t* x, operand_t* y) {
    if (!get_operand(lhs, x) || !get_operand(rhs, y)) {
        qx_raise_TypeError(QX_ERROR_TEXT("operands must be arrays or numbers"));
    }
    if (x->scalar && y->scalar) {
        x->scalar = y->scalar = false;
    }
}

}  // namespace

qx_obj_t ulab_binary(qx_binary_op_t op, qx_obj_t lhs, qx_obj_t rhs) {
    operand_t x, y;
    get_pair(lhs, rhs, &x, &y);
    auto* a = static_cast<ulab_ndarray_t*>(run(op, x, y, nullptr));
    // The function form turns a 0-d result into a Python number; ulab_binary_op above returns the
    // 0-d array itself.
    return a->ndim == 0 ? ulab_load_obj(a->dtype, a->data) : a;
}

ulab_ndarray_t* ulab_operand_array(qx_obj_t o) {
    operand_t x;
    if (!get_operand(o, &x)) {
        qx_raise_TypeError(QX_ERROR_TEXT("operands must be arrays or numbers"));
    }
    // An ndarray comes back as the same object, so writing to the result would change the caller's
    // array.
    return x.a;
}

uint8_t ulab_result_dtype(qx_obj_t lhs, qx_obj_t rhs) {
    operand_t x, y;
    get_pair(lhs, rhs, &x, &y);
    // This is the promotion alone, without the changes op_dtypes makes per operator, such as float
    // for a true division.
    return pair_dtype(x, y);
}

// ---- unary operators ----

namespace {

template <class T>
T negate(T v) {
    if constexpr (std::is_same_v<T, float>) {
        return -v;
    } else {
        // Subtracting from unsigned zero gives the two's complement negative without signed
        // overflow.
        return static_cast<T>(0u - static_cast<uint32_t>(v));
    }
}

ulab_ndarray_t* map_int(const ulab_ndarray_t* a, int32_t (*fn)(int32_t)) {
    // The result keeps the operand's dtype, so results wrap on storing: negating a uint8 1 gives
    // 255, and the absolute value of an int8 -128 is -128 again.
    ulab_ndarray_t* out = ulab_new_like(a->dtype, a);
    ulab_load_int_t load = ulab_loader_int(a->dtype);
    ulab_store_int_t store = ulab_storer_int(a->dtype);
    const int32_t* const strides[2] = {out->strides, a->strides};
    ulab_walk<2>(a->shape, strides, [&](const int32_t* off) { store(out->data + off[0], fn(load(a->data + off[1]))); });
    return out;
}

float neg_f(float v) { return -v; }
float abs_f(float v) { return std::fabs(v); }
int32_t neg_i(int32_t v) { return negate(v); }
int32_t abs_i(int32_t v) { return v < 0 ? negate(v) : v; }
int32_t invert_i(int32_t v) { return ~v; }
int32_t not_i(int32_t v) { return v == 0; }


}  // namespace

ulab_ndarray_t* ulab_map_float(qx_obj_t in, ulab_float_fn_t fn) {
    // The function is computed in float whatever the input dtype, and the result is a fresh array,
    // so the input is never written to.
    ulab_ndarray_t* a = ulab_from_obj(in, 0);
    ulab_ndarray_t* out = ulab_new_like(ULAB_FLOAT, a);
    ulab_load_float_t load = ulab_loader_float(a->dtype);
    const int32_t* const strides[2] = {out->strides, a->strides};
    ulab_walk<2>(a->shape, strides, [&](const int32_t* off) {
        float v = fn(load(a->data + off[1]));
        memcpy(out->data + off[0], &v, sizeof v);
    });
    return out;
}

qx_obj_t ulab_unary_op(qx_unary_op_t op, qx_obj_t self) {
    auto* a = static_cast<ulab_ndarray_t*>(self);
    bool is_float = a->dtype == ULAB_FLOAT;
    bool is_bool = a->dtype == ULAB_BOOL;
    switch (op) {
        case QX_UNARY_OP_LEN:
            if (a->ndim == 0) {
                qx_raise_TypeError(QX_ERROR_TEXT("len() of unsized object"));
            }
            // The length is the outermost real axis, found through ulab_slot because unused slots
            // on the left hold 1: shape (3,4) answers 3.
            return QX_OBJ_NEW_SMALL_INT(a->shape[ulab_slot(a->ndim, 0)]);
        case QX_UNARY_OP_BOOL:
            if (a->size > 1) {
                qx_raise_ValueError(QX_ERROR_TEXT(
                    "The truth value of an array with more than one element is ambiguous. Use a.any() or a.all()"));
            }
            // An empty array is false. With exactly one item every index is 0, so data points
            // straight at it whatever ndim and the strides are.
            return qx_obj_new_bool(a->size == 1 && qx_obj_is_true(ulab_load_obj(a->dtype, a->data)));
        // No conversion to a Python number: a float or an int on the left of
        // an operator would take a one-element array for a number and answer
        // a number, where NumPy answers an array. a[0] or a.tolist() convert.
        case QX_UNARY_OP_HASH:
            qx_raise_TypeError(QX_ERROR_TEXT("unhashable type: 'ndarray'"));
        case QX_UNARY_OP_POSITIVE:
            return ulab_copy_as(a, a->dtype);
        case QX_UNARY_OP_NEGATIVE:
            if (is_bool) {
                qx_raise_TypeError(QX_ERROR_TEXT("boolean negative, the `-` operator, is not supported"));
            }
            return is_float ? ulab_map_float(a, neg_f) : map_int(a, neg_i);
        case QX_UNARY_OP_ABS:
            return is_float ? ulab_map_float(a, abs_f) : is_bool ? ulab_copy_as(a, a->dtype) : map_int(a, abs_i);
        case QX_UNARY_OP_INVERT:
            if (is_float) {
                qx_raise_TypeError(QX_ERROR_TEXT("bitwise operators are not supported for float arrays"));
            }
            // Bools need a logical not: ~1 is -2, which is nonzero and would be stored as 1 again.
            // For integers the bits flip within the dtype, so a uint8 5 gives 250.
            return map_int(a, is_bool ? not_i : invert_i);
        default:
            return QX_OBJ_NULL;
    }
}
