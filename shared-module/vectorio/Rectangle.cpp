/*
 * Corner tests work in doubled coordinates so that they hit pixel centres:
 * a pixel belongs to a rounded corner when its centre lies within the
 * corner's circle. The squares are formed in 64 bits.
 */
#include "shared-module/vectorio/Rectangle.h"

namespace {

const vectorio_rectangle_t* as_rectangle(qx_obj_t self) {
    return static_cast<const vectorio_rectangle_t*>(QX_OBJ_TO_PTR(self));
}

}  // namespace

// The rectangle is half-open: x = w and y = h are already outside. Doubling puts the centre of
// pixel x at 2x + 1, an integer, and scales the radius to 2r. For w = h = 10 and r = 3, pixel (0,
// 0) has ex = ey = 5 and is cut off (50 > 36), while (1, 0) has ex = 3 and stays (34 <= 36).
bool vectorio_rectangle_covers(int32_t x, int32_t y, int32_t w, int32_t h, int32_t r) {
    if (x < 0 || y < 0 || x >= w || y >= h) {
        return false;
    }
    if (r == 0) {
        return true;
    }
    int64_t px = 2 * int64_t{x} + 1;
    int64_t py = 2 * int64_t{y} + 1;
    int64_t pr = 2 * int64_t{r};
    // ex is how far the centre lies beyond the span between the corner circles' centres, and 0
    // within that span.
    int64_t ex = px < pr ? pr - px : px > 2 * int64_t{w} - pr ? px - (2 * int64_t{w} - pr) : 0;
    // Rows between the upper and lower corners have straight sides, so the bounds test above has
    // settled them. Past this point the row is in a corner band.
    if (pr <= py && py <= 2 * int64_t{h} - pr) {
        return true;
    }
    int64_t ey = py < pr ? pr - py : py - (2 * int64_t{h} - pr);
    if (ex == 0) {
        return true;
    }
    return ex * ex + ey * ey <= pr * pr;
}

void common_hal_vectorio_rectangle_construct(vectorio_rectangle_t* self, uint16_t width, uint16_t height,
                                             qx_int_t color_index, uint16_t radius, uint16_t outline_width,
                                             qx_int_t outline_color_index) {
    self->width = width;
    self->height = height;
    self->color_index = vectorio_stored_index(color_index);
    self->radius = radius;
    self->outline_width = outline_width;
    self->outline_color_index = vectorio_stored_index(outline_color_index);
    self->on_dirty = {QX_OBJ_NULL, nullptr};
    self->draw_protocol_instance = nullptr;
}

void common_hal_vectorio_rectangle_get_area(qx_obj_t self_in, displayio_area_t* out) {
    const vectorio_rectangle_t* self = as_rectangle(self_in);
    out->x1 = 0;
    out->y1 = 0;
    out->x2 = static_cast<int16_t>(self->width);
    out->y2 = static_cast<int16_t>(self->height);
    out->next = nullptr;
}

uint16_t common_hal_vectorio_rectangle_get_pixel(qx_obj_t self_in, int16_t x, int16_t y) {
    const vectorio_rectangle_t* self = as_rectangle(self_in);
    if (!vectorio_rectangle_covers(x, y, self->width, self->height, self->radius)) {
        return 0;
    }
    int32_t ow = self->outline_width;
    if (ow != 0 && self->outline_color_index != 0) {
        auto iw = static_cast<uint16_t>(self->width - 2 * ow);
        auto ih = static_cast<uint16_t>(self->height - 2 * ow);
        // Reducing the radius by the outline width keeps the inner and outer corner circles
        // concentric: radius 8 and width 3 give 5, and 3 + 5 is again 8. A radius no larger than
        // the width leaves the inner corners square.
        int32_t ir = self->radius > ow ? self->radius - ow : 0;
        // The inner rectangle starts at (ow, ow), so the pixel is moved into its coordinates
        // before the same test is used again.
        if (!vectorio_rectangle_covers(x - ow, y - ow, iw, ih, ir)) {
            return self->outline_color_index;
        }
    }
    return self->color_index;
}
