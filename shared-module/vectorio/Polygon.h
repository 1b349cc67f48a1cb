// vectorio.Polygon: a closed outline filled by the non-zero winding rule.
#pragma once

#include <cstdint>

#include "py/obj.h"
#include "shared-module/vectorio/VectorShape.h"

struct vectorio_polygon_t {
    qx_obj_base_t base;
    int16_t* points_list;  // x0, y0, x1, y1, ...
    uint16_t len;          // values, twice the points
    uint16_t color_index;  // stored index + 1; 0 draws nothing
    vectorio_event_t on_dirty;
    vectorio_vector_shape_t* draw_protocol_instance;
};

extern const qx_obj_type_t vectorio_polygon_type;

// Takes a list of at least 3 (x, y) tuples; the old points stay when it is too short.
void common_hal_vectorio_polygon_construct(vectorio_polygon_t* self, qx_obj_t points, qx_int_t color_index);
qx_obj_t common_hal_vectorio_polygon_get_points(const vectorio_polygon_t* self);
void common_hal_vectorio_polygon_set_points(vectorio_polygon_t* self, qx_obj_t points);
void common_hal_vectorio_polygon_get_area(qx_obj_t self, displayio_area_t* out);
uint16_t common_hal_vectorio_polygon_get_pixel(qx_obj_t self, int16_t x, int16_t y);
// The winding number of (x, y) about the n points (2n values) of the closed outline.
int32_t vectorio_polygon_winding(const int16_t* points, size_t n, int32_t x, int32_t y);
