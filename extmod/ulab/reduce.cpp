/*
 * Reductions and the functions that work lane by lane along one axis: sum,
 * prod, mean, std, min, max, argmin, argmax, all, any, median, cumsum, diff,
 * sort and argsort; and the axis shufflers transpose, flip and roll.
 *
 * A lane is the run of elements along the chosen axis. each_lane() moves
 * that axis to the innermost slot of a strided view, so every function is
 * written once for a 1-d run, whatever the array's rank. With axis=None the
 * array is first flattened into a contiguous copy and reduced as one lane.
 *
 * Float sums are compensated (Kahan), so a 10,000-element sum stays within
 * single-precision rounding of the exact value, as NumPy's pairwise sum does.
 * Integer reductions without an axis are exact Python ints; along an axis
 * they are float arrays, since the board has no int64 dtype.
 */
#include <cmath>

#include "extmod/ulab/functions.h"
#include "py/argcheck.h"
#include "py/misc.h"
#include "py/objint.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// The slots of a in order, with the one of `axis` moved last.
void move_axis_last(const ulab_ndarray_t* a, size_t axis, size_t* shape, int32_t* strides) {
    // Axes sit right-aligned in the slots, with unused slots in front. For a 3-d array and axis 1,
    // the slots (unused, s0, s1, s2) come out as (unused, s0, s2, s1).
    size_t slot = ulab_slot(a->ndim, axis);
    size_t j = 0;
    for (size_t k = 0; k < ULAB_MAX_DIMS; ++k) {
        if (k != slot) {
            shape[j] = a->shape[k];
            strides[j++] = a->strides[k];
        }
    }
    shape[3] = a->shape[slot];
    strides[3] = a->strides[slot];
}

// One run of elements as each_lane() hands it to a callback. Strides count bytes and can be
// negative, since ulab_flip() negates them. That is why callers cast the index to int32_t before
// multiplying: an unsigned index would turn the whole product unsigned.
struct lane_t {
    const uint8_t* in;
    int32_t in_stride;
    uint8_t* out;
    int32_t out_stride;  // along the lane when out has a's shape, else 0
    size_t n;
};

// Calls f(lane) for every lane of a along axis; out has a's shape, or a's
// shape without the axis (one element per lane).
template <class F>
void each_lane(const ulab_ndarray_t* a, size_t axis, ulab_ndarray_t* out, F&& f) {
    size_t shape[ULAB_MAX_DIMS];
    int32_t strides[ULAB_MAX_DIMS];
    move_axis_last(a, axis, shape, strides);
    int32_t ostrides[ULAB_MAX_DIMS];
    int32_t out_stride = 0;
    // Equal rank means out keeps the axis, as in cumsum or roll, so its slots are reordered the
    // same way to keep both walks in step.
    if (out->ndim == a->ndim) {
        size_t oshape[ULAB_MAX_DIMS];
        move_axis_last(out, axis, oshape, ostrides);
        out_stride = ostrides[3];
    } else {
        // A reduced array has one axis fewer, so its axes sit one slot further right. Reducing
        // shape (2, 3, 4) along axis 1 leaves 2 and 4 in out's slots 2 and 3, which pair with walk
        // slots 1 and 2.
        for (size_t k = 0; k < 3; ++k) {
            ostrides[k] = out->strides[k + 1];
        }
    }
    size_t n = shape[3];
    int32_t in_stride = strides[3];
    // Cutting the lane's own slot to length 1 makes the walk visit each lane once and leaves the
    // inner loop to f. A lane of length 0 is still visited when the other axes are not empty, so
    // callbacks must cope with n == 0.
    shape[3] = 1;
    const int32_t* const both[2] = {strides, ostrides};
    ulab_walk<2>(shape, both, [&](const int32_t* off) {
        f(lane_t{a->data + off[0], in_stride, out->data + off[1], out_stride, n});
    });
}

// A 1-d form of a: a view when a is contiguous, else a copy.
ulab_ndarray_t* flattened(ulab_ndarray_t* a) {
    ulab_ndarray_t* c = ulab_is_contiguous(a) ? ulab_view(a) : ulab_copy_as(a, a->dtype);
    // The new header c is reshaped, not a, so a caller holding a still has the original shape. The
    // elements may be shared with a, so they must not be written through the result.
    ulab_set_shape(c, 1, &c->size);
    return c;
}

// The array without one axis: the shape of a reduction's result.
ulab_ndarray_t* new_reduced(uint8_t dtype, const ulab_ndarray_t* a, size_t axis) {
    size_t shape[ULAB_MAX_DIMS];
    size_t j = 0;
    for (size_t k = 0; k < a->ndim; ++k) {
        if (k != axis) {
            shape[j++] = a->shape[ulab_slot(a->ndim, k)];
        }
    }
    // For a 1-d array j is still 0 here, which gives a 0-d result that reduce() unpacks into a
    // Python scalar.
    return ulab_new(dtype, j, shape);
}

// The order matters: lane_value() tests the range R_MIN to R_ARGMAX to find the reductions that
// have no value for an empty lane.
enum reduce_t { R_SUM, R_PROD, R_MEAN, R_STD, R_MIN, R_MAX, R_ARGMIN, R_ARGMAX, R_ALL, R_ANY, R_MEDIAN };

float float_at(const uint8_t* p) {
    float v;
    // Copying the bytes avoids any alignment or aliasing demand on p.
    memcpy(&v, p, sizeof v);
    return v;
}

// Blocks of 128 summed by eight independent accumulators, the block sums
// added with compensation: NumPy's pairwise accuracy at the speed of eight
// additions in flight.
float block_sum(const lane_t& l, size_t from, size_t n) {
    float acc[8] = {};
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        for (size_t k = 0; k < 8; ++k) {
            acc[k] += float_at(l.in + static_cast<int32_t>(from + i + k) * l.in_stride);
        }
    }
    for (; i < n; ++i) {
        // The main loop leaves i at a multiple of 8, so the leftovers start again at accumulator
        // 0. With n = 20, sixteen elements go through the main loop and the last four land in
        // acc[0] to acc[3].
        acc[i % 8] += float_at(l.in + static_cast<int32_t>(from + i) * l.in_stride);
    }
    return ((acc[0] + acc[1]) + (acc[2] + acc[3])) + ((acc[4] + acc[5]) + (acc[6] + acc[7]));
}

// Float lanes are added in blocks of 128, each block_sum() result being one addend of the
// compensated loop. Other dtypes are converted by load one element at a time, with every element
// compensated. An empty lane gives 0.
float lane_sum(const lane_t& l, ulab_load_float_t load) {
    // The lane does not carry its dtype, so the loader's address tells it. block_sum() reads raw
    // floats and must not be given any other element type.
    bool direct = load == ulab_loader_float(ULAB_FLOAT);
    float sum = 0, c = 0;
    size_t block = direct ? 128 : 1;
    for (size_t i = 0; i < l.n; i += block) {
        size_t n = QX_MIN(block, l.n - i);
        float y = (direct ? block_sum(l, i, n) : load(l.in + static_cast<int32_t>(i) * l.in_stride)) - c;
        float t = sum + y;
        // c holds the rounding error of the last addition, which the next addend takes back. At
        // sum = 16777216, adding 1 rounds to 16777216 and leaves c = -1; the next 1 becomes y = 2
        // and the sum reaches 16777218. Compiler options that let floating-point terms be
        // reassociated would reduce c to zero.
        c = (t - sum) - y;
        sum = t;
    }
    return sum;
}

// Two passes: the mean first, then a compensated sum of squared deviations. For 1, 2, 3, 4 the
// mean is 2.5 and the squares add up to 5, so ddof 0 gives sqrt(5/4), about 1.118, and ddof 1
// gives sqrt(5/3), about 1.291.
float lane_std(const lane_t& l, ulab_load_float_t load, size_t ddof) {
    float mean = lane_sum(l, load) / static_cast<float>(l.n);
    float sum = 0, c = 0;
    for (size_t i = 0; i < l.n; ++i) {
        float d = load(l.in + static_cast<int32_t>(i) * l.in_stride) - mean;
        float y = d * d - c;
        float t = sum + y;
        c = (t - sum) - y;
        sum = t;
    }
    // The test comes before the subtraction because l.n - ddof is unsigned and would wrap. It also
    // covers the empty lane, where 0 <= ddof holds for any ddof.
    return l.n <= ddof ? NAN : std::sqrt(sum / static_cast<float>(l.n - ddof));
}

// The index of the least (most) element; NaN wins, as NumPy's does.
size_t lane_arg(const lane_t& l, ulab_load_float_t load, bool most) {
    size_t best = 0;
    // Element 0 is read without a check, so the lane must not be empty; lane_value() raises before
    // calling in that case.
    float bv = load(l.in);
    for (size_t i = 1; i < l.n && !std::isnan(bv); ++i) {
        float v = load(l.in + static_cast<int32_t>(i) * l.in_stride);
        // The comparisons are strict, so the first of several equal elements is kept: the least of
        // 3, 1, 1 is at index 1. Once bv is NaN the loop condition ends the search at that index.
        if (std::isnan(v) || (most ? v > bv : v < bv)) {
            best = i;
            bv = v;
        }
    }
    return best;
}

// NaN after every number, as NumPy sorts.
bool sorts_before(float a, float b) { return a < b || (std::isnan(b) && !std::isnan(a)); }

// A stable merge sort of idx[0..n) by vals; tmp holds n indices.
void merge_sort(size_t* idx, size_t* tmp, const float* vals, size_t n) {
    // Bottom-up: runs of 1, 2, 4 and so on are merged pairwise, moving indices while vals stays
    // put. For vals 3, 1, 2 the index order goes from 0, 1, 2 to 1, 0, 2 and then to 1, 2, 0.
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            // Clamping to n handles a short last run. With n = 5 and width 2, the run at lo = 4
            // gets mid = hi = 5 and is simply copied.
            size_t mid = QX_MIN(lo + width, n);
            size_t hi = QX_MIN(lo + 2 * width, n);
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) {
                // The right run goes first only when its element sorts strictly before the left
                // one. Equal values, and pairs of NaN, keep their original order, which makes the
                // sort stable.
                tmp[k++] = sorts_before(vals[idx[j]], vals[idx[i]]) ? idx[j++] : idx[i++];
            }
            while (i < mid) {
                tmp[k++] = idx[i++];
            }
            while (j < hi) {
                tmp[k++] = idx[j++];
            }
        }
        // Copying back after every pass means the finished order is in idx whatever the number of
        // passes.
        memcpy(idx, tmp, n * sizeof *idx);
    }
}

// Scratch for sorting lanes of up to n elements.
struct sorter_t {
    // Values stay in lane order; only idx is permuted, so vals[idx[i]] is the i-th value in sorted
    // order.
    float* vals;
    size_t* idx;
    size_t* tmp;
};

// One sorter serves all the lanes of a call, since they share one length. The extra element keeps
// the requests non-zero when n is 0.
sorter_t new_sorter(size_t n) {
    return sorter_t{m_new<float>(n + 1), m_new<size_t>(n + 1), m_new<size_t>(n + 1)};
}

// Sorts the lane's values into s.idx (the order of its elements).
void sort_lane(const sorter_t& s, const lane_t& l, ulab_load_float_t load) {
    for (size_t i = 0; i < l.n; ++i) {
        s.vals[i] = load(l.in + static_cast<int32_t>(i) * l.in_stride);
        s.idx[i] = i;
    }
    merge_sort(s.idx, s.tmp, s.vals, l.n);
}

float lane_median(const sorter_t& s, const lane_t& l, ulab_load_float_t load) {
    // An empty lane has no middle element, and l.n / 2 - 1 below would wrap.
    if (l.n == 0) {
        return NAN;
    }
    sort_lane(s, l, load);
    float hi = s.vals[s.idx[l.n / 2]];
    // An even count averages the two middle values: 4, 1, 3, 2 sorts to 1, 2, 3, 4, so hi is 3,
    // its neighbour is 2 and the median is 2.5.
    return l.n % 2 ? hi : (s.vals[s.idx[l.n / 2 - 1]] + hi) / 2;
}

[[noreturn]] void raise_empty(reduce_t r) {
    if (r == R_ARGMIN || r == R_ARGMAX) {
        qx_raise_ValueError(QX_ERROR_TEXT("attempt to get argmin or argmax of an empty sequence"));
    }
    qx_raise_ValueError(QX_ERROR_TEXT("zero-size array to reduction operation which has no identity"));
}

float lane_value(reduce_t r, const lane_t& l, ulab_load_float_t load, const sorter_t& s, size_t ddof) {
    // Min, max and their index forms need at least one element. The others go on with an empty
    // lane: sum gives 0, prod 1, mean, std and median NaN, all true and any false.
    if (l.n == 0 && r >= R_MIN && r <= R_ARGMAX) {
        raise_empty(r);
    }
    switch (r) {
        case R_SUM:
            return lane_sum(l, load);
        case R_MEAN:
            return lane_sum(l, load) / static_cast<float>(l.n);
        case R_STD:
            return lane_std(l, load, ddof);
        case R_MIN:
        case R_MAX:
            // Min and max are found by index and then loaded, so they treat NaN just as argmin and
            // argmax do.
            return load(l.in + static_cast<int32_t>(lane_arg(l, load, r == R_MAX)) * l.in_stride);
        case R_ARGMIN:
        case R_ARGMAX:
            return static_cast<float>(lane_arg(l, load, r == R_ARGMAX));
        case R_MEDIAN:
            return lane_median(s, l, load);
        default:
            break;
    }
    // Prod, all and any share this loop, and the return picks one of the three. NaN differs from
    // 0, so it counts as true for all and any.
    bool all = true, any = false;
    float prod = 1;
    for (size_t i = 0; i < l.n; ++i) {
        float v = load(l.in + static_cast<int32_t>(i) * l.in_stride);
        all = all && v != 0;
        any = any || v != 0;
        prod *= v;
    }
    return r == R_ALL ? all : r == R_ANY ? any : prod;
}

uint8_t result_dtype(reduce_t r, uint8_t in) {
    switch (r) {
        case R_MIN:
        case R_MAX:
            return in;
        case R_ALL:
        case R_ANY:
            return ULAB_BOOL;
        case R_ARGMIN:
        case R_ARGMAX:
            // Holds indices up to 65535; reduce() swaps in float for longer lanes.
            return ULAB_UINT16;
        default:
            return ULAB_FLOAT;
    }
}

// Exact integer sum or product of a flattened integer array, as a Python int.
qx_obj_t int_total(const ulab_ndarray_t* a, bool prod) {
    ulab_load_int_t load = ulab_loader_int(a->dtype);
    uint64_t acc = prod ? 1 : 0;
    for (size_t i = 0; i < a->size; ++i) {
        // Widening to int64_t first keeps the sign, and the unsigned accumulator makes the
        // arithmetic modulo 2^64. Adding -3 to 5 therefore wraps round to 2, and a negative total
        // gets its sign back in the final cast. The plain i * itemsize offset relies on the array
        // being contiguous, as flattened() leaves it.
        auto v = static_cast<uint64_t>(static_cast<int64_t>(load(a->data + i * a->itemsize)));
        acc = prod ? acc * v : acc + v;
    }
    return qx_obj_new_int_from_ll(static_cast<long long>(acc));
}

// Every reduction accepts ddof, though lane_std() alone uses it. The order of the entries fixes
// the meaning of args[0] to args[2] in reduce().
const qx_arg_t reduce_args[] = {
    {QX_QSTR_a, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
    {QX_QSTR_axis, QX_ARG_OBJ, QX_ROM_NONE},
    {QX_QSTR_ddof, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(0)},
};

qx_obj_t reduce(reduce_t r, size_t n_args, const qx_obj_t* pos, qx_map_t* kw) {
    qx_arg_val_t args[3];
    qx_arg_parse_all(n_args, pos, kw, 3, reduce_args, args);
    ulab_ndarray_t* a = ulab_from_obj(args[0].u_obj, 0);
    bool whole = args[1].u_obj == qx_const_none;
    if (args[2].u_int < 0) {
        qx_raise_ValueError(QX_ERROR_TEXT("ddof must be non-negative"));
    }
    auto ddof = static_cast<size_t>(args[2].u_int);
    size_t axis = whole ? 0 : ulab_axis_arg(args[1].u_obj, a->ndim);
    if (whole) {
        a = flattened(a);
        // Integer and bool totals leave here, before the float loaders come in. With an axis
        // given, even a 1-d integer array takes the float path below.
        if ((r == R_SUM || r == R_PROD) && a->dtype != ULAB_FLOAT) {
            return int_total(a, r == R_PROD);
        }
    }
    uint8_t dtype = result_dtype(r, a->dtype);
    size_t lane_len = a->ndim == 0 ? 1 : a->shape[ulab_slot(a->ndim, axis)];
    // The threshold looks at the lane length, not the whole array, because argmin and argmax count
    // along the lane. Float represents whole numbers exactly up to 2^24.
    if ((r == R_ARGMIN || r == R_ARGMAX) && lane_len > 0xffff) {
        dtype = ULAB_FLOAT;
    }
    ulab_ndarray_t* out = whole ? ulab_new(dtype, 0, nullptr) : new_reduced(dtype, a, axis);
    ulab_load_float_t load = ulab_loader_float(a->dtype);
    ulab_store_float_t store = ulab_storer_float(dtype);
    // Other reductions get null pointers, which is enough because lane_median() is the one branch
    // of lane_value() that touches the sorter.
    sorter_t s = r == R_MEDIAN ? new_sorter(lane_len) : sorter_t{};
    each_lane(a, axis, out, [&](const lane_t& l) { store(l.out, lane_value(r, l, load, s, ddof)); });
    if (out->ndim != 0) {
        return out;
    }
    // The index may be stored as uint16 or float, so it is read back through the matching loader
    // and returned as an int in both cases.
    if (r == R_ARGMIN || r == R_ARGMAX) {
        return qx_obj_new_int(static_cast<qx_int_t>(ulab_loader_float(dtype)(out->data)));
    }
    return ulab_load_obj(dtype, out->data);
}

// Each use expands to one entry point with the signature the function objects below expect,
// differing only in the reduce_t it passes on.
#define ULAB_REDUCTION(name, kind)                                            \
    qx_obj_t ulab_##name(size_t n_args, const qx_obj_t* pos, qx_map_t* kw) { \
        return reduce(kind, n_args, pos, kw);                                 \
    }

ULAB_REDUCTION(sum, R_SUM)
ULAB_REDUCTION(prod, R_PROD)
ULAB_REDUCTION(mean, R_MEAN)
ULAB_REDUCTION(std, R_STD)
ULAB_REDUCTION(min, R_MIN)
ULAB_REDUCTION(max, R_MAX)
ULAB_REDUCTION(argmin, R_ARGMIN)
ULAB_REDUCTION(argmax, R_ARGMAX)
ULAB_REDUCTION(all, R_ALL)
ULAB_REDUCTION(any, R_ANY)
ULAB_REDUCTION(median, R_MEDIAN)

// ---- lane to lane ----

// a and its axis argument (default given); axis None flattens a first.
ulab_ndarray_t* lane_input(qx_obj_t obj, qx_obj_t axis_arg, size_t* axis) {
    ulab_ndarray_t* a = ulab_from_obj(obj, 0);
    // A 0-d array has no axis to select, so it becomes a single lane of one element and the axis
    // argument goes unchecked.
    if (axis_arg == qx_const_none || a->ndim == 0) {
        *axis = 0;
        return flattened(a);
    }
    *axis = ulab_axis_arg(axis_arg, a->ndim);
    return a;
}

const qx_arg_t axis_last_args[] = {
    {QX_QSTR_a, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
    {QX_QSTR_axis, QX_ARG_OBJ, {QX_ROM_INT(-1)}},
};

const qx_arg_t axis_none_args[] = {
    {QX_QSTR_a, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
    {QX_QSTR_axis, QX_ARG_OBJ, QX_ROM_NONE},
};

qx_obj_t ulab_cumsum(size_t n_args, const qx_obj_t* pos, qx_map_t* kw) {
    qx_arg_val_t args[2];
    qx_arg_parse_all(n_args, pos, kw, 2, axis_none_args, args);
    size_t axis;
    ulab_ndarray_t* a = lane_input(args[0].u_obj, args[1].u_obj, &axis);
    ulab_ndarray_t* out = ulab_new_like(ULAB_FLOAT, a);
    ulab_load_float_t load = ulab_loader_float(a->dtype);
    // Sum and compensation start afresh for each lane, and every running total is stored as it is
    // reached: 1, 2, 3 gives 1, 3, 6.
    each_lane(a, axis, out, [&](const lane_t& l) {
        float sum = 0, c = 0;
        for (size_t i = 0; i < l.n; ++i) {
            float y = load(l.in + static_cast<int32_t>(i) * l.in_stride) - c;
            float t = sum + y;
            c = (t - sum) - y;
            sum = t;
            memcpy(l.out + static_cast<int32_t>(i) * l.out_stride, &sum, sizeof sum);
        }
    });
    return out;
}

// One difference along the axis: a's dtype, wrapping as NumPy's does (bool: not equal).
ulab_ndarray_t* diff_once(const ulab_ndarray_t* a, size_t axis) {
    size_t slot = ulab_slot(a->ndim, axis);
    size_t shape[ULAB_MAX_DIMS];
    for (size_t k = 0; k < a->ndim; ++k) {
        shape[k] = a->shape[ulab_slot(a->ndim, k)];
    }
    // shape is indexed by axis here, while the array headers are indexed by slot. The test keeps
    // an empty axis at 0 instead of wrapping.
    shape[axis] = shape[axis] == 0 ? 0 : shape[axis] - 1;
    ulab_ndarray_t* out = ulab_new(a->dtype, a->ndim, shape);
    // head and tail are stack copies of the header over the same elements, tail starting one step
    // later along the axis. Walking both over out's shape pairs each element with its successor:
    // 1, 4, 9 gives 4 - 1 = 3 and 9 - 4 = 5.
    ulab_ndarray_t head = *a;
    head.shape[slot] = out->shape[slot];
    ulab_ndarray_t tail = head;
    tail.data += a->strides[slot];
    bool is_float = a->dtype == ULAB_FLOAT;
    ulab_load_float_t lf = ulab_loader_float(a->dtype);
    ulab_store_float_t sf = ulab_storer_float(a->dtype);
    ulab_load_int_t li = ulab_loader_int(a->dtype);
    ulab_store_int_t si = ulab_storer_int(a->dtype);
    bool is_bool = a->dtype == ULAB_BOOL;
    const int32_t* const strides[3] = {out->strides, head.strides, tail.strides};
    ulab_walk<3>(out->shape, strides, [&](const int32_t* off) {
        const uint8_t* p = head.data + off[1];
        const uint8_t* q = tail.data + off[2];
        if (is_float) {
            sf(out->data + off[0], lf(q) - lf(p));
        } else {
            // The difference is taken in the integer loader's type; narrowing to the dtype is left
            // to the storer.
            si(out->data + off[0], is_bool ? li(q) != li(p) : li(q) - li(p));
        }
    });
    return out;
}

qx_obj_t ulab_diff(size_t n_args, const qx_obj_t* pos, qx_map_t* kw) {
    static const qx_arg_t allowed[] = {
        {QX_QSTR_a, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_n, QX_ARG_INT, qx_arg_default_int(1)},
        {QX_QSTR_axis, QX_ARG_OBJ, {QX_ROM_INT(-1)}},
    };
    qx_arg_val_t args[3];
    qx_arg_parse_all(n_args, pos, kw, 3, allowed, args);
    ulab_ndarray_t* a = ulab_from_obj(args[0].u_obj, 0);
    if (a->ndim == 0) {
        qx_raise_ValueError(QX_ERROR_TEXT("diff requires input that is at least one dimensional"));
    }
    size_t axis = ulab_axis_arg(args[2].u_obj, a->ndim);
    if (args[1].u_int < 0) {
        qx_raise_ValueError(QX_ERROR_TEXT("order must be non-negative"));
    }
    // Each pass feeds the next: 1, 4, 9, 16 with n = 2 goes to 3, 5, 7 and then 2, 2. The length
    // test ends the loop once the axis is empty, so a huge n costs no more passes than the axis
    // has elements. With n = 0, a is returned with no copy made here.
    for (qx_int_t i = 0; i < args[1].u_int && a->shape[ulab_slot(a->ndim, axis)] > 0; ++i) {
        a = diff_once(a, axis);
    }
    return a;
}

qx_obj_t sorted(qx_obj_t obj, qx_obj_t axis_arg, bool indices) {
    size_t axis;
    ulab_ndarray_t* a = lane_input(obj, axis_arg, &axis);
    if (!indices) {
        // ulab_sort_along() works in place, and a may be the caller's array or a view of it, so
        // the sort needs its own copy.
        a = ulab_copy_as(a, a->dtype);
        ulab_sort_along(a, QX_OBJ_NEW_SMALL_INT(static_cast<qx_int_t>(axis)));
        return a;
    }
    size_t n = a->ndim == 0 ? 1 : a->shape[ulab_slot(a->ndim, axis)];
    // Indices run along the lane, so its length decides whether they fit in uint16.
    ulab_ndarray_t* out = ulab_new_like(n > 0xffff ? ULAB_FLOAT : ULAB_UINT16, a);
    ulab_store_float_t store = ulab_storer_float(out->dtype);
    ulab_load_float_t load = ulab_loader_float(a->dtype);
    sorter_t s = new_sorter(n);
    each_lane(a, axis, out, [&](const lane_t& l) {
        sort_lane(s, l, load);
        for (size_t i = 0; i < l.n; ++i) {
            store(l.out + static_cast<int32_t>(i) * l.out_stride, static_cast<float>(s.idx[i]));
        }
    });
    return out;
}

qx_obj_t ulab_sort(size_t n_args, const qx_obj_t* pos, qx_map_t* kw) {
    qx_arg_val_t args[2];
    qx_arg_parse_all(n_args, pos, kw, 2, axis_last_args, args);
    return sorted(args[0].u_obj, args[1].u_obj, false);
}

qx_obj_t ulab_argsort(size_t n_args, const qx_obj_t* pos, qx_map_t* kw) {
    qx_arg_val_t args[2];
    qx_arg_parse_all(n_args, pos, kw, 2, axis_last_args, args);
    return sorted(args[0].u_obj, args[1].u_obj, true);
}

qx_obj_t ulab_flip(size_t n_args, const qx_obj_t* pos, qx_map_t* kw) {
    qx_arg_val_t args[2];
    qx_arg_parse_all(n_args, pos, kw, 2, axis_none_args, args);
    ulab_ndarray_t* v = ulab_view(ulab_from_obj(args[0].u_obj, 0));
    bool all = args[1].u_obj == qx_const_none;
    size_t axis = all ? 0 : ulab_axis_arg(args[1].u_obj, v->ndim);
    for (size_t k = 0; k < v->ndim; ++k) {
        size_t slot = ulab_slot(v->ndim, k);
        // An empty axis is skipped because shape - 1 would wrap.
        if ((all || k == axis) && v->shape[slot] > 0) {
            // The view starts at the axis's last element and steps backwards, so no element moves.
            // Four 2-byte elements with stride 2 get data + 6 and stride -2. With several axes the
            // shifts add up to the opposite corner.
            v->data += static_cast<int32_t>(v->shape[slot] - 1) * v->strides[slot];
            v->strides[slot] = -v->strides[slot];
        }
    }
    return v;
}

qx_obj_t ulab_roll(size_t n_args, const qx_obj_t* pos, qx_map_t* kw) {
    static const qx_arg_t allowed[] = {
        {QX_QSTR_a, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_shift, QX_ARG_REQUIRED | QX_ARG_INT, {}},
        {QX_QSTR_axis, QX_ARG_OBJ, QX_ROM_NONE},
    };
    qx_arg_val_t args[3];
    qx_arg_parse_all(n_args, pos, kw, 3, allowed, args);
    ulab_ndarray_t* in = ulab_from_obj(args[0].u_obj, 0);
    size_t axis;
    // in is kept beside a because flattening loses the shape that is put back at the end.
    ulab_ndarray_t* a = lane_input(in, args[2].u_obj, &axis);
    ulab_ndarray_t* out = ulab_new_like(a->dtype, a);
    qx_int_t shift = args[1].u_int;
    each_lane(a, axis, out, [&](const lane_t& l) {
        // Must come before the remainder, which would divide by zero.
        if (l.n == 0) {
            return;
        }
        // C++ gives the remainder the sign of shift, so negative results are moved up by n. With n
        // = 5, shift 7 gives 2, while shift -1 gives 4: element 0 goes to index 4 and element 1 to
        // index 0.
        qx_int_t s = shift % static_cast<qx_int_t>(l.n);
        size_t first = static_cast<size_t>(s < 0 ? s + static_cast<qx_int_t>(l.n) : s);
        for (size_t i = 0; i < l.n; ++i) {
            memcpy(l.out + static_cast<int32_t>((i + first) % l.n) * l.out_stride,
                   l.in + static_cast<int32_t>(i) * l.in_stride, a->itemsize);
        }
    });
    // With axis None the elements were rolled as one flat lane; out now takes back the input's
    // shape, read from its first used slot.
    if (args[2].u_obj == qx_const_none) {
        ulab_set_shape(out, in->ndim, in->shape + ulab_slot(in->ndim, 0));
    }
    return out;
}

}  // namespace

QX_DEFINE_CONST_FUN_OBJ_KW(ulab_sum_obj, 1, ulab_sum);
QX_DEFINE_CONST_FUN_OBJ_KW(ulab_prod_obj, 1, ulab_prod);
QX_DEFINE_CONST_FUN_OBJ_KW(ulab_mean_obj, 1, ulab_mean);
QX_DEFINE_CONST_FUN_OBJ_KW(ulab_std_obj, 1, ulab_std);
QX_DEFINE_CONST_FUN_OBJ_KW(ulab_min_obj, 1, ulab_min);
QX_DEFINE_CONST_FUN_OBJ_KW(ulab_max_obj, 1, ulab_max);
QX_DEFINE_CONST_FUN_OBJ_KW(ulab_argmin_obj, 1, ulab_argmin);
QX_DEFINE_CONST_FUN_OBJ_KW(ulab_argmax_obj, 1, ulab_argmax);
QX_DEFINE_CONST_FUN_OBJ_KW(ulab_all_obj, 1, ulab_all);
QX_DEFINE_CONST_FUN_OBJ_KW(ulab_any_obj, 1, ulab_any);
QX_DEFINE_CONST_FUN_OBJ_KW(ulab_median_obj, 1, ulab_median);
QX_DEFINE_CONST_FUN_OBJ_KW(ulab_cumsum_obj, 1, ulab_cumsum);
QX_DEFINE_CONST_FUN_OBJ_KW(ulab_diff_obj, 1, ulab_diff);
QX_DEFINE_CONST_FUN_OBJ_KW(ulab_sort_obj, 1, ulab_sort);
QX_DEFINE_CONST_FUN_OBJ_KW(ulab_argsort_obj, 1, ulab_argsort);
QX_DEFINE_CONST_FUN_OBJ_KW(ulab_flip_obj, 1, ulab_flip);
QX_DEFINE_CONST_FUN_OBJ_KW(ulab_roll_obj, 1, ulab_roll);

void ulab_sort_along(ulab_ndarray_t* a, qx_obj_t axis_arg) {
    if (a->ndim == 0) {
        qx_raise_ValueError(QX_ERROR_TEXT("Cannot sort a 0-d array"));
    }
    size_t axis = ulab_axis_arg(axis_arg, a->ndim);
    size_t n = a->shape[ulab_slot(a->ndim, axis)];
    sorter_t s = new_sorter(n);
    // Holds one lane's elements while they are rearranged. Working with raw bytes returns every
    // element unchanged instead of passing it through the float used for comparing.
    uint8_t* raw = m_new<uint8_t>(m_array_bytes(n + 1, a->itemsize));
    ulab_load_float_t load = ulab_loader_float(a->dtype);
    // Input and output are the same array, so the whole lane is saved to raw before the second
    // loop overwrites it in sorted order.
    each_lane(a, axis, a, [&](const lane_t& l) {
        sort_lane(s, l, load);
        for (size_t i = 0; i < l.n; ++i) {
            memcpy(raw + i * a->itemsize, l.in + static_cast<int32_t>(i) * l.in_stride, a->itemsize);
        }
        for (size_t i = 0; i < l.n; ++i) {
            memcpy(l.out + static_cast<int32_t>(i) * l.out_stride, raw + s.idx[i] * a->itemsize, a->itemsize);
        }
    });
}

qx_obj_t ulab_transpose(ulab_ndarray_t* a, qx_obj_t axes) {
    size_t perm[ULAB_MAX_DIMS];
    size_t nd = a->ndim;
    if (axes == qx_const_none) {
        for (size_t k = 0; k < nd; ++k) {
            // The default reverses the axes: shape (2, 3, 4) becomes (4, 3, 2).
            perm[k] = nd - 1 - k;
        }
    } else {
        size_t n;
        qx_obj_t* items;
        qx_obj_get_array(axes, &n, &items);
        if (n != nd) {
            qx_raise_ValueError(QX_ERROR_TEXT("axes don't match array"));
        }
        unsigned seen = 0;
        for (size_t k = 0; k < nd; ++k) {
            perm[k] = ulab_axis_arg(items[k], nd);
            // With exactly nd entries and no repeats, perm is a full permutation. The test runs on
            // resolved axes, so -1 and 2 collide for a 3-d array.
            if (seen & (1u << perm[k])) {
                qx_raise_ValueError(QX_ERROR_TEXT("repeated axis in transpose"));
            }
            seen |= 1u << perm[k];
        }
    }
    ulab_ndarray_t* v = ulab_view(a);
    for (size_t k = 0; k < nd; ++k) {
        // perm[k] names the source axis of result axis k: shape (2, 3, 4) with axes (2, 0, 1)
        // becomes (4, 2, 3). Reading from a rather than v matters, since v's slots are overwritten
        // as the loop runs.
        v->shape[ulab_slot(nd, k)] = a->shape[ulab_slot(nd, perm[k])];
        v->strides[ulab_slot(nd, k)] = a->strides[ulab_slot(nd, perm[k])];
    }
    return v;
}
