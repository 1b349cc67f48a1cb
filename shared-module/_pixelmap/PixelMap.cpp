// PixelMap implementation: the checks at construction leave every item a
// valid pixel index or a tuple of them, so writes never check again.
#include "shared-module/_pixelmap/PixelMap.h"

#include "py/argcheck.h"
#include "py/nlr.h"
#include "py/objdeps.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "py/runtime_iter.h"
#include "shared-module/brindlex_pixelbuf/PixelBuf.h"
#include "supervisor/shared/translate/translate.h"

namespace {

using self_t = pixelmap_pixelmap_obj_t;

void check_index(qx_obj_t index, size_t pixels) {
    // The bound is made signed before 1 is taken off, so a strip of 0 pixels gives the upper limit
    // -1 and not a huge unsigned number.
    qx_arg_validate_index_range(QX_OBJ_SMALL_INT_VALUE(index), 0, static_cast<qx_int_t>(pixels) - 1, QX_QSTR_index);
}

// Accepts a small int or a tuple of small ints, one level deep: a tuple inside a tuple is a
// TypeError. The other functions rely on this when they take QX_OBJ_SMALL_INT_VALUE of an item
// without testing its type.
void check_item(qx_obj_t item, size_t pixels) {
    if (qx_obj_is_small_int(item)) {
        check_index(item, pixels);
        return;
    }
    if (!qx_obj_is_type(item, &qx_type_tuple)) {
        qx_raise_TypeError(QX_ERROR_TEXT("index must be tuple or int"));
    }
    size_t len;
    qx_obj_t* nested;
    qx_obj_tuple_get(item, &len, &nested);
    for (size_t k = 0; k < len; ++k) {
        if (!qx_obj_is_small_int(nested[k])) {
            qx_raise_TypeError(QX_ERROR_TEXT("nested index must be int"));
        }
        check_index(nested[k], pixels);
    }
}

// Checks a position in the map, not a pixel number: with 3 items, 0 to 2 pass, however long the
// strip is.
size_t item_at(const self_t* self, qx_int_t i) {
    return static_cast<size_t>(qx_arg_validate_index_range(i, 0, static_cast<qx_int_t>(self->len) - 1, QX_QSTR_index));
}

// The packed colour r | g << 8 | b << 16 | w << 24 by the PixelBuf's rules.
uint32_t packed_color(const self_t* self, qx_obj_t color) {
    uint8_t r, g, b, w;
    common_hal_brindlex_pixelbuf_pixelbuf_parse_color(self->pixelbuf, color, &r, &g, &b, &w);
    // Widening to uint32_t before the shifts keeps a white value of 128 or more out of the sign
    // bit of int. For example r=1, g=2, b=3, w=4 packs to 0x04030201, which set_pixel takes apart
    // with the same shifts.
    return r | uint32_t{g} << 8 | uint32_t{b} << 16 | uint32_t{w} << 24;
}

void set_pixel(const self_t* self, qx_obj_t index, uint32_t rgbw) {
    common_hal_brindlex_pixelbuf_pixelbuf_set_pixel_color(
        self->pixelbuf, static_cast<size_t>(QX_OBJ_SMALL_INT_VALUE(index)), static_cast<uint8_t>(rgbw),
        static_cast<uint8_t>(rgbw >> 8), static_cast<uint8_t>(rgbw >> 16), static_cast<uint8_t>(rgbw >> 24));
}

void set_item(const self_t* self, size_t at, uint32_t rgbw) {
    qx_obj_t item = self->items[at];
    if (qx_obj_is_small_int(item)) {
        set_pixel(self, item, rgbw);
        return;
    }
    size_t len;
    qx_obj_t* nested;
    qx_obj_tuple_get(item, &len, &nested);
    for (size_t k = 0; k < len; ++k) {
        set_pixel(self, nested[k], rgbw);
    }
}

qx_obj_t first_index(const self_t* self, size_t at) {
    qx_obj_t item = self->items[at];
    if (qx_obj_is_small_int(item)) {
        return item;
    }
    size_t len;
    qx_obj_t* nested;
    qx_obj_tuple_get(item, &len, &nested);
    return nested[0];
}

// The arguments of one write in a single shape, so that with_auto_write_held can run write_slice,
// write_fill or write_one through the same pointer type. write_one ignores step, and write_fill
// ignores both start and step.
struct write_job {
    self_t* self;
    size_t start;
    qx_int_t step;
    qx_obj_t values;  // a slice's colours, or the one colour of fill
};
using write_fn = void (*)(const write_job& job);

void write_slice(const write_job& job) {
    qx_obj_iter_buf_t iter_buf;
    qx_obj_t it = qx_getiter(job.values, &iter_buf);
    size_t at = job.start;
    // A negative step works through unsigned wrap-around: from 4 with step -2 the positions are 4,
    // 2, 0. The loop ends when the values do and set_item does not check at, so the caller must
    // pass a start, step and count that stay inside the map. Colours are parsed one by one, so a
    // bad one raises after the items before it have been written.
    for (qx_obj_t item; (item = qx_iternext(it)) != QX_OBJ_STOP_ITERATION; at += static_cast<size_t>(job.step)) {
        set_item(job.self, at, packed_color(job.self, item));
    }
}

void write_fill(const write_job& job) {
    // Parsed once, ahead of the loop, so a bad colour raises before a pixel has changed.
    uint32_t rgbw = packed_color(job.self, job.values);
    for (size_t at = 0; at < job.self->len; ++at) {
        set_item(job.self, at, rgbw);
    }
}

void write_one(const write_job& job) {
    set_item(job.self, job.start, packed_color(job.self, job.values));
}

// Runs a write with the PixelBuf's auto-write held off when both flags are
// on; the flag comes back and the strip is shown once, also when the write
// raises (the exception then goes on).
void with_auto_write_held(const write_job& job, write_fn fn) {
    qx_obj_t pixelbuf = job.self->pixelbuf;
    // With the map's flag off, the PixelBuf is left to its own setting. With the PixelBuf's flag
    // off, there is nothing to hold and no show is made here.
    bool held = job.self->auto_write && common_hal_brindlex_pixelbuf_pixelbuf_get_auto_write(pixelbuf);
    if (!held) {
        fn(job);
        return;
    }
    common_hal_brindlex_pixelbuf_pixelbuf_set_auto_write(pixelbuf, false);
    nlr_buf_t nlr;
    // nlr_push returns 0 when it is first called and non-zero when fn raises and control comes
    // back here, so the restoring steps below serve both paths.
    bool raised = nlr_push(&nlr) != 0;
    if (!raised) {
        fn(job);
        nlr_pop();
    }
    // held was true only if this flag was on, so true is the old value and none has to be saved.
    common_hal_brindlex_pixelbuf_pixelbuf_set_auto_write(pixelbuf, true);
    common_hal_brindlex_pixelbuf_pixelbuf_show(pixelbuf);
    if (raised) {
        nlr_jump(nlr.ret_val);
    }
}

}  // namespace

void shared_module_pixelmap_pixelmap_construct(self_t* self, qx_obj_t pixelbuf, qx_obj_t indices) {
    size_t pixels = common_hal_brindlex_pixelbuf_pixelbuf_get_len(pixelbuf);
    size_t len;
    qx_obj_t* items;
    qx_obj_tuple_get(indices, &len, &items);
    qx_arg_validate_length_min(len, 1, QX_QSTR_items);
    // All items are checked before a field is set, so a bad index raises with self unchanged.
    for (size_t i = 0; i < len; ++i) {
        check_item(items[i], pixels);
    }
    self->pixelbuf = pixelbuf;
    self->indices = indices;
    self->len = len;
    // Points into the tuple's own storage, so the tuple held in indices must live as long as the
    // map does.
    self->items = items;
    self->auto_write = false;
}

qx_obj_t shared_module_pixelmap_pixelmap_getitem(self_t* self, qx_int_t i) {
    size_t at = item_at(self, i);
    // A grouped item is read through its first index, which stands for the group because writes
    // through the map give its pixels the same colour. If the strip is changed directly, the
    // others may differ from what is returned.
    return common_hal_brindlex_pixelbuf_pixelbuf_get_pixel(
        self->pixelbuf, static_cast<size_t>(QX_OBJ_SMALL_INT_VALUE(first_index(self, at))));
}

void shared_module_pixelmap_pixelmap_setitem(self_t* self, qx_int_t i, qx_obj_t color) {
    with_auto_write_held({self, item_at(self, i), 1, color}, write_one);
}

qx_obj_t shared_module_pixelmap_pixelmap_getslice(self_t* self, size_t start, qx_int_t step, size_t n) {
    qx_obj_t tuple = qx_obj_new_tuple(n, nullptr);
    qx_obj_t* out = static_cast<qx_obj_tuple_t*>(QX_OBJ_TO_PTR(tuple))->items;
    for (size_t k = 0; k < n; ++k) {
        // The product and sum wrap as unsigned numbers and come out right for negative steps:
        // start 5, step -2, k 2 gives 1. Unlike setslice, this path range-checks each position
        // through getitem.
        out[k] = shared_module_pixelmap_pixelmap_getitem(self, static_cast<qx_int_t>(start + k * static_cast<size_t>(step)));
    }
    return tuple;
}

void shared_module_pixelmap_pixelmap_setslice(self_t* self, size_t start, qx_int_t step, size_t n, qx_obj_t values) {
    size_t given = static_cast<size_t>(QX_OBJ_SMALL_INT_VALUE(qx_obj_len(values)));
    // Compared before the write starts, so a wrong count changes no pixel. It also keeps
    // write_slice from walking past the n positions it was given.
    if (given != n) {
        pixelbuf_raise_unmatched(n, given);
    }
    with_auto_write_held({self, start, step, values}, write_slice);
}

void shared_module_pixelmap_pixelmap_fill(self_t* self, qx_obj_t color) {
    with_auto_write_held({self, 0, 1, color}, write_fill);
}

qx_obj_t shared_module_pixelmap_pixelmap_indices(self_t* self, qx_int_t i) {
    qx_obj_t item = self->items[item_at(self, i)];
    // The caller gets a tuple either way: item 7 comes back as (7,), while a group is returned as
    // the stored tuple itself.
    return qx_obj_is_small_int(item) ? qx_obj_new_tuple(1, &item) : item;
}

bool shared_module_pixelmap_pixelmap_auto_write_get(self_t* self) {
    return self->auto_write;
}

void shared_module_pixelmap_pixelmap_auto_write_set(self_t* self, bool auto_write) {
    self->auto_write = auto_write;
}
