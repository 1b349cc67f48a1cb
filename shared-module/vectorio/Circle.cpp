/*
 * The disc test runs cheap bounds first (inside the diamond, outside the
 * square) and only then squares; the squares are formed in 64 bits, so no
 * legal 16-bit coordinate or radius can overflow them.
 */
#include "shared-module/vectorio/Circle.h"

#include <cstdlib>

namespace {

const vectorio_circle_t* as_circle(qx_obj_t self) {
    return static_cast<const vectorio_circle_t*>(QX_OBJ_TO_PTR(self));
}

}  // namespace

// A negative r covers nothing, as ax > r then holds at once, and an r of 0 covers the origin
// alone. With r = 5, (3, 4) fails the diamond (7 > 5) but passes on 25 <= 25; (4, 4) is out with
// 32.
bool vectorio_circle_covers(int32_t x, int32_t y, int32_t r) {
    int64_t ax = std::llabs(x);
    int64_t ay = std::llabs(y);
    if (ax + ay <= r) {
        return true;
    }
    if (ax > r || ay > r) {
        return false;
    }
    return ax * ax + ay * ay <= static_cast<int64_t>(r) * r;
}

void common_hal_vectorio_circle_construct(vectorio_circle_t* self, uint16_t radius, qx_int_t color_index,
                                          uint16_t outline_width, qx_int_t outline_color_index) {
    self->radius = radius;
    self->color_index = vectorio_stored_index(color_index);
    self->outline_width = outline_width;
    self->outline_color_index = vectorio_stored_index(outline_color_index);
    // The target must start out null, as vectorio_vector_shape_make refuses a shape whose notice
    // already has one.
    self->on_dirty = {QX_OBJ_NULL, nullptr};
    self->draw_protocol_instance = nullptr;
}

void common_hal_vectorio_circle_get_area(qx_obj_t self_in, displayio_area_t* out) {
    const vectorio_circle_t* self = as_circle(self_in);
    auto r = static_cast<int16_t>(self->radius);
    out->x1 = static_cast<int16_t>(-r - 1);
    out->y1 = static_cast<int16_t>(-r - 1);
    // The upper bounds are exclusive, so r + 1 is needed to take in the pixels at r.
    out->x2 = static_cast<int16_t>(r + 1);
    out->y2 = static_cast<int16_t>(r + 1);
    out->next = nullptr;
}

uint16_t common_hal_vectorio_circle_get_pixel(qx_obj_t self_in, int16_t x, int16_t y) {
    const vectorio_circle_t* self = as_circle(self_in);
    if (!vectorio_circle_covers(x, y, self->radius)) {
        return 0;
    }
    // The ring is what the disc covers and a smaller concentric disc does not: radius 10 and width
    // 3 leave the fill the distances up to 7. A width beyond the radius makes the inner radius
    // negative, so the outline takes the whole disc.
    if (self->outline_width != 0 && self->outline_color_index != 0 &&
        !vectorio_circle_covers(x, y, self->radius - self->outline_width)) {
        return self->outline_color_index;
    }
    return self->color_index;
}
