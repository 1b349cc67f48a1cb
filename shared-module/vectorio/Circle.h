// vectorio.Circle: a filled disc about the shape's origin, with an optional outline ring.
#pragma once

#include <cstdint>

#include "py/obj.h"
#include "shared-module/vectorio/VectorShape.h"

struct vectorio_circle_t {
    qx_obj_base_t base;
    uint16_t radius;
    uint16_t color_index;  // stored index + 1; 0 draws nothing
    uint16_t outline_width;
    uint16_t outline_color_index;  // 0: no outline colour
    vectorio_event_t on_dirty;
    vectorio_vector_shape_t* draw_protocol_instance;
};

extern const qx_obj_type_t vectorio_circle_type;

void common_hal_vectorio_circle_construct(vectorio_circle_t* self, uint16_t radius, qx_int_t color_index,
                                          uint16_t outline_width, qx_int_t outline_color_index);
void common_hal_vectorio_circle_get_area(qx_obj_t self, displayio_area_t* out);
uint16_t common_hal_vectorio_circle_get_pixel(qx_obj_t self, int16_t x, int16_t y);
// Whether (x, y) lies in the disc of radius r about the origin.
bool vectorio_circle_covers(int32_t x, int32_t y, int32_t r);
