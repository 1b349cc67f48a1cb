// vectorio.Rectangle: [0, width) x [0, height) from the origin, with rounded corners and an optional outline.
#pragma once

#include <cstdint>

#include "py/obj.h"
#include "shared-module/vectorio/VectorShape.h"

struct vectorio_rectangle_t {
    qx_obj_base_t base;
    uint16_t width;
    uint16_t height;
    uint16_t color_index;  // stored index + 1; 0 draws nothing
    uint16_t radius;
    uint16_t outline_width;
    uint16_t outline_color_index;  // 0: no outline colour
    vectorio_event_t on_dirty;
    vectorio_vector_shape_t* draw_protocol_instance;
};

extern const qx_obj_type_t vectorio_rectangle_type;

void common_hal_vectorio_rectangle_construct(vectorio_rectangle_t* self, uint16_t width, uint16_t height,
                                             qx_int_t color_index, uint16_t radius, uint16_t outline_width,
                                             qx_int_t outline_color_index);
void common_hal_vectorio_rectangle_get_area(qx_obj_t self, displayio_area_t* out);
uint16_t common_hal_vectorio_rectangle_get_pixel(qx_obj_t self, int16_t x, int16_t y);
// Whether (x, y) lies in the w x h rectangle at the origin with corner radius r.
bool vectorio_rectangle_covers(int32_t x, int32_t y, int32_t w, int32_t h, int32_t r);
