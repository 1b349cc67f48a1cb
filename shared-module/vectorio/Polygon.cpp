/*
 * The polygon keeps its points as packed 16-bit pairs. A pixel is covered
 * when the outline winds round it (non-zero rule), testing each edge that
 * crosses the pixel's row with the sign of a cross product; the products are
 * 64-bit, as two 17-bit differences multiply beyond 32 bits.
 */
#include "shared-module/vectorio/Polygon.h"

#include <algorithm>

#include "py/argcheck.h"
#include "py/misc.h"
#include "py/objlist.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "supervisor/shared/translate/translate.h"

namespace {

const vectorio_polygon_t* as_polygon(qx_obj_t self) {
    return static_cast<const vectorio_polygon_t*>(QX_OBJ_TO_PTR(self));
}

int16_t point_value(qx_obj_t v, qstr name) {
    qx_int_t i = qx_arg_validate_type_int(v, name);
    return static_cast<int16_t>(qx_arg_validate_int_range(i, INT16_MIN, INT16_MAX, name));
}

// The points rule: at least 3 items, each a pair of 16-bit ints. A failure
// while reading them leaves the polygon with no points.
void clobber_points_list(vectorio_polygon_t* self, qx_obj_t points) {
    size_t count;
    qx_obj_t* items;
    qx_obj_list_get(points, &count, &items);
    if (count < 3) {
        qx_raise_TypeError(QX_ERROR_TEXT("Polygon needs at least 3 points"));
    }
    qx_arg_validate_length_max(count, INT16_MAX, QX_QSTR_points);  // len counts values in 16 bits
    self->points_list = m_renew<int16_t>(self->points_list, 2 * count);
    self->len = 0;
    for (size_t i = 0; i < count; ++i) {
        qx_arg_validate_type(items[i], &qx_type_tuple, QX_QSTR_point);
        size_t n;
        qx_obj_t* xy;
        qx_obj_tuple_get(items[i], &n, &xy);
        qx_arg_validate_length(n, 2, QX_QSTR_point);
        self->points_list[2 * i] = point_value(xy[0], QX_QSTR_x);
        self->points_list[2 * i + 1] = point_value(xy[1], QX_QSTR_y);
    }
    self->len = static_cast<uint16_t>(2 * count);
}

}  // namespace

int32_t vectorio_polygon_winding(const int16_t* points, size_t n, int32_t x, int32_t y) {
    int32_t w = 0;
    int64_t x1 = points[0];
    int64_t y1 = points[1];
    for (size_t i = 1; i <= n; ++i) {
        size_t k = i % n;  // the closing edge ends at point 0
        int64_t x2 = points[2 * k];
        int64_t y2 = points[2 * k + 1];
        int64_t side = (y2 - y1) * (x - x1) - (x2 - x1) * (y - y1);
        if (y1 <= y) {
            w += y2 > y && side < 0 ? 1 : 0;
        } else {
            w -= y2 <= y && side > 0 ? 1 : 0;
        }
        x1 = x2;
        y1 = y2;
    }
    return w;
}

void common_hal_vectorio_polygon_construct(vectorio_polygon_t* self, qx_obj_t points, qx_int_t color_index) {
    self->points_list = nullptr;
    self->len = 0;
    self->on_dirty = {QX_OBJ_NULL, nullptr};
    self->draw_protocol_instance = nullptr;
    clobber_points_list(self, points);
    self->color_index = vectorio_stored_index(color_index);
}

qx_obj_t common_hal_vectorio_polygon_get_points(const vectorio_polygon_t* self) {
    qx_obj_t list = qx_obj_new_list(0, nullptr);
    for (size_t i = 0; i + 1 < self->len; i += 2) {
        qx_obj_t xy[2] = {QX_OBJ_NEW_SMALL_INT(self->points_list[i]), QX_OBJ_NEW_SMALL_INT(self->points_list[i + 1])};
        qx_obj_list_append(list, qx_obj_new_tuple(2, xy));
    }
    return list;
}

void common_hal_vectorio_polygon_set_points(vectorio_polygon_t* self, qx_obj_t points) {
    clobber_points_list(self, points);
    vectorio_notify(&self->on_dirty);
}

void common_hal_vectorio_polygon_get_area(qx_obj_t self_in, displayio_area_t* out) {
    const vectorio_polygon_t* self = as_polygon(self_in);
    int16_t x1 = INT16_MAX;
    int16_t y1 = INT16_MAX;
    int16_t x2 = INT16_MIN;
    int16_t y2 = INT16_MIN;
    for (size_t i = 0; i + 1 < self->len; i += 2) {
        x1 = std::min(x1, self->points_list[i]);
        x2 = std::max(x2, self->points_list[i]);
        y1 = std::min(y1, self->points_list[i + 1]);
        y2 = std::max(y2, self->points_list[i + 1]);
    }
    *out = {x1, y1, x2, y2, nullptr};
}

uint16_t common_hal_vectorio_polygon_get_pixel(qx_obj_t self_in, int16_t x, int16_t y) {
    const vectorio_polygon_t* self = as_polygon(self_in);
    if (self->len < 2) {
        return 0;
    }
    return vectorio_polygon_winding(self->points_list, self->len / 2, x, y) != 0 ? self->color_index : 0;
}
