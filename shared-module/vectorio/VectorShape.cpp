/*
 * Vector shapes on screen. A shape's screen area is its own bounding area
 * moved to its origin under the group's transform (steps and transposition
 * only: shapes are not scaled). Moving leaves the old area behind as the
 * ephemeral dirty area, which the next refresh erases, merged with the new
 * one when merging wastes no more pixels than the smaller of the two.
 */
#include "shared-module/vectorio/VectorShape.h"

#include <algorithm>
#include <utility>

#include "py/argcheck.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "shared-bindings/displayio/__init__.h"
#include "shared-module/displayio/legacy/shader.h"
#include "supervisor/shared/translate/translate.h"

namespace {

vectorio_vector_shape_t* as_shape(qx_obj_t self) {
    return static_cast<vectorio_vector_shape_t*>(QX_OBJ_TO_PTR(self));
}

int16_t s16(int v) {
    return static_cast<int16_t>(v);
}

// Mirrors one axis of an area. The 1 here and the extra -1 on the origin in screen_area cancel
// out: [0, 10) becomes 1 and -9, is put in order as [-9, 1), and ends at [-10, 0) once shifted.
// The two ends come out reversed, so displayio_area_canon has to follow.
void flip(int16_t* a, int16_t* b) {
    *a = s16(1 - *a);
    *b = s16(1 - *b);
}

// Must stay the exact counterpart of screen_to_shape: fill_area visits only pixels inside this
// area and maps each one back. The group's step multiplies the position but not the size, so with
// t->x = 100, dx = 2 and x = 5 the origin lands at 110 and the width is unchanged.
void screen_area(const vectorio_vector_shape_t* self, displayio_area_t* out) {
    self->ishape.get_area(self->ishape.shape, out);
    const displayio_buffer_transform_t* t = self->absolute_transform;
    int16_t ox;
    int16_t oy;
    if (!t->transpose_xy) {
        ox = s16(t->x + t->dx * self->x);
        oy = s16(t->y + t->dy * self->y);
        if (t->dx <= 0) {
            flip(&out->x1, &out->x2);
            ox = s16(ox - 1);
        }
        if (t->dy <= 0) {
            flip(&out->y1, &out->y2);
            oy = s16(oy - 1);
        }
    } else {
        // When transposed, screen x runs along the shape's y, so dx goes with self->y and mirrors
        // the y bounds. The flips come before the swap, while the bounds are still named by the
        // shape's own axes.
        ox = s16(t->x + t->dx * self->y);
        oy = s16(t->y + t->dy * self->x);
        if (t->dx <= 0) {
            flip(&out->y1, &out->y2);
            ox = s16(ox - 1);
        }
        if (t->dy <= 0) {
            flip(&out->x1, &out->x2);
            oy = s16(oy - 1);
        }
        std::swap(out->x1, out->y1);
        std::swap(out->x2, out->y2);
    }
    displayio_area_canon(out);
    displayio_area_shift(out, ox, oy);
}

struct point_t {
    int16_t x;
    int16_t y;
};

// Undoes screen_area for one pixel: subtract the origin, then mirror. On a mirrored axis, shape
// pixel 0 sits just before the origin, so offset -1 maps to 0 and offset -10 to 9. When
// transposed, dx mirrors p.y and dy mirrors p.x.
point_t screen_to_shape(const vectorio_vector_shape_t* self, int x, int y) {
    const displayio_buffer_transform_t* t = self->absolute_transform;
    point_t p;
    if (!t->transpose_xy) {
        p.x = s16(x - t->x - t->dx * self->x);
        p.y = s16(y - t->y - t->dy * self->y);
        if (t->dx <= 0) {
            p.x = s16(-p.x - 1);
        }
        if (t->dy <= 0) {
            p.y = s16(-p.y - 1);
        }
        return p;
    }
    p.x = s16(y - t->y - t->dy * self->x);
    p.y = s16(x - t->x - t->dx * self->y);
    if (t->dx <= 0) {
        p.y = s16(-p.y - 1);
    }
    if (t->dy <= 0) {
        p.x = s16(-p.x - 1);
    }
    return p;
}

int16_t checked_coordinate(qx_int_t v, qstr name) {
    return static_cast<int16_t>(qx_arg_validate_int_range(v, INT16_MIN, INT16_MAX, name));
}

// Zero width is enough to mark the area as empty. Clearing the link keeps a later refresh from
// following an old chain.
void make_empty(displayio_area_t* a) {
    a->x2 = a->x1;
    a->next = nullptr;
}

// Union where an empty operand yields the other.
void join(const displayio_area_t* a, const displayio_area_t* b, displayio_area_t* u) {
    if (displayio_area_empty(a)) {
        displayio_area_copy(b, u);
    } else if (displayio_area_empty(b)) {
        displayio_area_copy(a, u);
    } else {
        displayio_area_union(a, b, u);
    }
}

// A change in the shader calls for repainting even when the shape itself has neither moved nor
// been marked.
bool needs_redraw(const vectorio_vector_shape_t* self) {
    return self->current_area_dirty || displayio_shader_needs_refresh(self->pixel_shader);
}

// One pixel of a fill; false when the shape leaves it undrawn.
bool fill_pixel(const vectorio_vector_shape_t* self, const _displayio_colorspace_t* colorspace,
                const displayio_area_t* area, int x, int y, uint32_t i, uint32_t* buffer) {
    point_t s = screen_to_shape(self, x, y);
    uint16_t v = self->ishape.get_pixel(self->ishape.shape, s.x, s.y);
    if (v == 0) {
        return false;
    }
    displayio_input_pixel_t in = {};
    // Stored indexes are one higher than the shader's, which leaves 0 free to mean undrawn; a
    // stored 1 is shader index 0.
    in.pixel = v - 1u;
    // The shader is given the screen position, not the shape's own coordinates.
    in.x = static_cast<uint16_t>(x);
    in.y = static_cast<uint16_t>(y);
    displayio_output_pixel_t out = {0, true};
    displayio_shader_get_color(self->pixel_shader, colorspace, &in, &out);
    // A transparent colour is not stored, and the false result keeps the caller from setting the
    // mask bit, so the pixel stays open for another layer.
    if (out.opaque) {
        displayio_store_pixel(colorspace, area, i, out.pixel, buffer);
    }
    return out.opaque;
}

}  // namespace

void common_hal_vectorio_vector_shape_construct(vectorio_vector_shape_t* self, vectorio_ishape_t ishape,
                                                qx_obj_t pixel_shader, qx_int_t x, qx_int_t y) {
    self->x = checked_coordinate(x, QX_QSTR_x);
    self->y = checked_coordinate(y, QX_QSTR_y);
    self->pixel_shader = pixel_shader;
    self->ishape = ishape;
    // Position, shape and transform must all be set before screen_area runs below, as it reads
    // each of them.
    self->absolute_transform = &null_transform;
    self->ephemeral_dirty_area = {};
    make_empty(&self->ephemeral_dirty_area);
    self->current_area_dirty = true;
    self->hidden = false;
    self->in_group = false;
    screen_area(self, &self->current_area);
    self->current_area.next = nullptr;
}

// Call this after the change, while current_area still holds the old place. Several moves before
// one refresh grow a single box: a shape 10 wide going from x = 0 to 20 to 40 leaves [0, 30) to
// erase and [40, 50) to draw. If the area is unchanged, only the flag is set.
void common_hal_vectorio_vector_shape_set_dirty(qx_obj_t self_in) {
    vectorio_vector_shape_t* self = as_shape(self_in);
    displayio_area_t now;
    screen_area(self, &now);
    if (!displayio_area_equal(&now, &self->current_area)) {
        join(&self->current_area, &self->ephemeral_dirty_area, &self->ephemeral_dirty_area);
        // The link is carried over because current_area may be a node in a refresh list, which the
        // plain assignment would cut.
        const displayio_area_t* next = self->current_area.next;
        self->current_area = now;
        self->current_area.next = next;
    }
    self->current_area_dirty = true;
}

// Takes coordinates in the space of the absolute transform, not the shape's own. The hidden flag
// plays no part, and a covered pixel whose stored colour is 0 counts as not contained.
bool common_hal_vectorio_vector_shape_contains(vectorio_vector_shape_t* self, qx_int_t x, qx_int_t y) {
    point_t s = screen_to_shape(self, checked_coordinate(x, QX_QSTR_x), checked_coordinate(y, QX_QSTR_y));
    return self->ishape.get_pixel(self->ishape.shape, s.x, s.y) != 0;
}

int16_t common_hal_vectorio_vector_shape_get_x(const vectorio_vector_shape_t* self) {
    return self->x;
}

void common_hal_vectorio_vector_shape_set_x(vectorio_vector_shape_t* self, qx_int_t x) {
    // Compared at full width, before narrowing, so an out-of-range value cannot pass for the
    // present one. An equal value costs no redraw.
    if (x == self->x) {
        return;
    }
    self->x = checked_coordinate(x, QX_QSTR_x);
    common_hal_vectorio_vector_shape_set_dirty(self);
}

int16_t common_hal_vectorio_vector_shape_get_y(const vectorio_vector_shape_t* self) {
    return self->y;
}

void common_hal_vectorio_vector_shape_set_y(vectorio_vector_shape_t* self, qx_int_t y) {
    if (y == self->y) {
        return;
    }
    self->y = checked_coordinate(y, QX_QSTR_y);
    common_hal_vectorio_vector_shape_set_dirty(self);
}

qx_obj_t common_hal_vectorio_vector_shape_get_location(const vectorio_vector_shape_t* self) {
    qx_obj_t items[2] = {QX_OBJ_NEW_SMALL_INT(self->x), QX_OBJ_NEW_SMALL_INT(self->y)};
    return qx_obj_new_tuple(2, items);
}

// Both coordinates are checked before either is stored, so a refused y
// leaves the shape where it was (and its screen area in step with it).
void common_hal_vectorio_vector_shape_set_location(vectorio_vector_shape_t* self, qx_obj_t location) {
    qx_arg_validate_type(location, &qx_type_tuple, QX_QSTR_location);
    size_t len;
    qx_obj_t* items;
    qx_obj_tuple_get(location, &len, &items);
    qx_arg_validate_length(len, 2, QX_QSTR_location);
    qx_int_t x = qx_arg_validate_type_int(items[0], QX_QSTR_x);
    qx_int_t y = qx_arg_validate_type_int(items[1], QX_QSTR_y);
    bool changed = x != self->x || y != self->y;
    int16_t nx = x != self->x ? checked_coordinate(x, QX_QSTR_x) : self->x;
    int16_t ny = y != self->y ? checked_coordinate(y, QX_QSTR_y) : self->y;
    self->x = nx;
    self->y = ny;
    // One notice for both coordinates keeps the halfway position, which was never drawn, out of
    // the area to erase.
    if (changed) {
        common_hal_vectorio_vector_shape_set_dirty(self);
    }
}

bool common_hal_vectorio_vector_shape_get_hidden(const vectorio_vector_shape_t* self) {
    return self->hidden;
}

void common_hal_vectorio_vector_shape_set_hidden(vectorio_vector_shape_t* self, bool hidden) {
    self->hidden = hidden;
    // The area stays the same here, so this only marks it for repainting. A hidden shape's fill
    // draws nothing, which leaves those pixels to other layers.
    common_hal_vectorio_vector_shape_set_dirty(self);
}

qx_obj_t common_hal_vectorio_vector_shape_get_pixel_shader(const vectorio_vector_shape_t* self) {
    return self->pixel_shader;
}

void common_hal_vectorio_vector_shape_set_pixel_shader(vectorio_vector_shape_t* self, qx_obj_t pixel_shader) {
    self->pixel_shader = vectorio_check_shader(pixel_shader);
    common_hal_vectorio_vector_shape_set_dirty(self);
}

// Pixel indexes are 32-bit: a chunk may hold more than 65536 pixels (a
// whole 320 x 240 panel filled at once).
bool vectorio_vector_shape_fill_area(qx_obj_t self_in, const _displayio_colorspace_t* colorspace,
                                     const displayio_area_t* area, uint32_t* mask, uint32_t* buffer) {
    // The result is true only when the shape's area spans the whole of the requested one and no
    // pixel was left undrawn. Pixels already masked count as done.
    const vectorio_vector_shape_t* self = as_shape(self_in);
    displayio_area_t overlap;
    if (self->hidden || !displayio_area_compute_overlap(area, &self->current_area, &overlap)) {
        return false;
    }
    bool full = displayio_area_equal(&overlap, area);
    uint32_t w = displayio_area_width(area);
    // Mask and buffer are indexed from the corner of area, not of the overlap. With area [10, 20)
    // x [0, 5) and an overlap starting at (12, 1), the first index is 1 * 10 + 2 = 12; index 45
    // would be bit 13 of mask word 1.
    uint32_t row_start = static_cast<uint32_t>(overlap.y1 - area->y1) * w + static_cast<uint32_t>(overlap.x1 - area->x1);
    for (int y = overlap.y1; y < overlap.y2; ++y, row_start += w) {
        for (int x = overlap.x1; x < overlap.x2; ++x) {
            uint32_t i = row_start + static_cast<uint32_t>(x - overlap.x1);
            uint32_t bit = 1u << (i & 31);
            if (mask[i >> 5] & bit) {
                continue;
            }
            if (!fill_pixel(self, colorspace, area, x, y, i, buffer)) {
                full = false;
                continue;
            }
            mask[i >> 5] |= bit;
        }
    }
    return full;
}

bool vectorio_vector_shape_get_dirty_area(qx_obj_t self_in, displayio_area_t* out) {
    const vectorio_vector_shape_t* self = as_shape(self_in);
    join(&self->ephemeral_dirty_area, &self->current_area, out);
    return true;
}

void vectorio_vector_shape_update_transform(qx_obj_t self_in, const displayio_buffer_transform_t* transform) {
    vectorio_vector_shape_t* self = as_shape(self_in);
    // The pointer is kept, not the contents, so the transform must outlive its use here. Because
    // current_area is cached, a change to the transform's values needs another call. Null falls
    // back to null_transform, so later code can dereference without a test.
    self->absolute_transform = transform != nullptr ? transform : &null_transform;
    common_hal_vectorio_vector_shape_set_dirty(self);
}

// Ends the cycle begun by get_refresh_areas. The areas handed out there are this shape's own
// members, so this may run only once the list is no longer needed.
void vectorio_vector_shape_finish_refresh(qx_obj_t self_in) {
    vectorio_vector_shape_t* self = as_shape(self_in);
    if (displayio_area_empty(&self->ephemeral_dirty_area) && !self->current_area_dirty) {
        return;
    }
    make_empty(&self->ephemeral_dirty_area);
    self->current_area_dirty = false;
    self->current_area.next = nullptr;
    displayio_shader_finish_refresh(self->pixel_shader);
}

// Puts this shape's areas in front of tail and returns the new head, or tail itself when there is
// nothing to redraw.
displayio_area_t* vectorio_vector_shape_get_refresh_areas(qx_obj_t self_in, displayio_area_t* tail) {
    vectorio_vector_shape_t* self = as_shape(self_in);
    displayio_area_t* current = &self->current_area;
    displayio_area_t* left = &self->ephemeral_dirty_area;
    bool left_empty = displayio_area_empty(left);
    if (!needs_redraw(self)) {
        if (left_empty) {
            return tail;
        }
        left->next = tail;
        return left;
    }
    // Needed when only the shader changed: without the flag, finish_refresh would return early and
    // never reach the shader's own finish.
    self->current_area_dirty = true;
    if (left_empty) {
        current->next = tail;
        return current;
    }
    displayio_area_t o;
    uint32_t overlap = displayio_area_compute_overlap(left, current, &o) ? displayio_area_size(&o) : 0;
    displayio_area_t u;
    displayio_area_union(left, current, &u);
    uint32_t c = displayio_area_size(current);
    uint32_t d = displayio_area_size(left);
    // The left side is the number of pixels in the union that belong to neither area. A 10 x 10
    // shape moved by 4 gives 60 + 140 - 100 - 100 = 0 and is merged; moved by 30 it gives 0 + 400
    // - 200 = 200, above 100, so the areas stay separate. Adding first keeps the unsigned sum from
    // going below zero.
    if (overlap + displayio_area_size(&u) - d - c > std::min(c, d)) {
        left->next = current;
        current->next = tail;
        return left;
    }
    // The union goes into the ephemeral area because current_area must keep the shape's true
    // bounds, which set_dirty compares against on the next move.
    displayio_area_copy(&u, left);
    left->next = tail;
    return left;
}

bool vectorio_vector_shape_set_in_group(qx_obj_t self_in, bool in_group) {
    vectorio_vector_shape_t* self = as_shape(self_in);
    bool was = self->in_group;
    self->in_group = in_group;
    return was;
}

// The entries are matched by position, so their order must follow the members of the protocol
// struct.
constinit const vectorio_draw_protocol_impl_t vectorio_vector_shape_draw_protocol_impl = {
    vectorio_vector_shape_fill_area,
    vectorio_vector_shape_get_dirty_area,
    vectorio_vector_shape_update_transform,
    vectorio_vector_shape_finish_refresh,
    vectorio_vector_shape_get_refresh_areas,
    common_hal_vectorio_vector_shape_set_dirty,
    nullptr,
    vectorio_vector_shape_set_in_group,
};

qx_obj_t vectorio_check_shader(qx_obj_t pixel_shader) {
    if (!qx_obj_is_type(pixel_shader, &displayio_palette_type) &&
        !qx_obj_is_type(pixel_shader, &displayio_colorconverter_type)) {
        qx_raise_TypeError_varg(QX_ERROR_TEXT("unsupported %q type"), QX_QSTR_pixel_shader);
    }
    return pixel_shader;
}

vectorio_vector_shape_t* vectorio_vector_shape_make(vectorio_event_t* on_dirty, vectorio_ishape_t ishape,
                                                    qx_obj_t pixel_shader, qx_int_t x, qx_int_t y) {
    vectorio_check_shader(pixel_shader);
    auto* self = qx_obj_malloc<vectorio_vector_shape_t>(&vectorio_vector_shape_type);
    // Construction already calls the shape's get_area, so the shape's size fields must be filled
    // in beforehand. The notice is set last, so a refused coordinate or shader leaves the shape
    // without a target.
    common_hal_vectorio_vector_shape_construct(self, ishape, pixel_shader, x, y);
    if (on_dirty->obj != QX_OBJ_NULL) {
        qx_raise_TypeError(QX_ERROR_TEXT("can only have one parent"));
    }
    on_dirty->obj = self;
    on_dirty->event = common_hal_vectorio_vector_shape_set_dirty;
    return self;
}

void vectorio_notify(const vectorio_event_t* on_dirty) {
    // A shape may change before it has a vector shape attached; the notice is then dropped.
    if (on_dirty->obj != QX_OBJ_NULL) {
        on_dirty->event(on_dirty->obj);
    }
}

const vectorio_draw_protocol_t* vectorio_draw_protocol_of(qx_obj_t layer) {
    return static_cast<const vectorio_draw_protocol_t*>(qx_proto_get(QX_QSTR_protocol_draw, layer));
}

QX_DEFINE_CONST_OBJ_TYPE(vectorio_vector_shape_type, QX_QSTR_VectorShape, 0);
