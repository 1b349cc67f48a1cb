/*
 * The draw protocol: how a group drives a layer that is neither a tile grid
 * nor a group. A layer type puts a vectorio_draw_protocol_t in its protocol
 * slot; the group asks it for the object the operations run on and calls the
 * table's slots in the refresh's order (refresh areas, fills, finish).
 */
#pragma once

#include <cstdint>

#include "py/obj.h"
#include "shared-module/displayio/__init__.h"
#include "shared-module/displayio/area.h"

using draw_fill_area_fun = bool (*)(qx_obj_t self, const _displayio_colorspace_t* colorspace,
                                    const displayio_area_t* area, uint32_t* mask, uint32_t* buffer);
using draw_get_dirty_area_fun = bool (*)(qx_obj_t self, displayio_area_t* out);
using draw_update_transform_fun = void (*)(qx_obj_t self, const displayio_buffer_transform_t* transform);
using draw_finish_refresh_fun = void (*)(qx_obj_t self);
using draw_get_refresh_areas_fun = displayio_area_t* (*)(qx_obj_t self, displayio_area_t* tail);
using draw_set_dirty_fun = void (*)(qx_obj_t self);
using draw_set_hidden_fun = void (*)(qx_obj_t self, bool hidden);
using draw_set_in_group_fun = bool (*)(qx_obj_t self, bool in_group);

struct vectorio_draw_protocol_impl_t {
    draw_fill_area_fun draw_fill_area;
    draw_get_dirty_area_fun draw_get_dirty_area;
    draw_update_transform_fun draw_update_transform;
    draw_finish_refresh_fun draw_finish_refresh;
    draw_get_refresh_areas_fun draw_get_refresh_areas;
    draw_set_dirty_fun draw_set_dirty;
    draw_set_hidden_fun draw_set_hidden;  // null: callers mark the layer dirty instead
    draw_set_in_group_fun draw_set_in_group;
};

struct vectorio_draw_protocol_t {
    uint16_t name;  // QX_QSTR_protocol_draw
    qx_obj_t (*draw_get_protocol_self)(qx_obj_t layer);
    const vectorio_draw_protocol_impl_t* draw_protocol_impl;
};

// Whom a shape tells when its geometry or colour changes.
struct vectorio_event_t {
    qx_obj_t obj;
    void (*event)(qx_obj_t obj);
};

// A shape's geometry as its vector shape sees it.
using vectorio_get_area_fun = void (*)(qx_obj_t shape, displayio_area_t* out);
// 0: not covered; else the colour index + 1.
using vectorio_get_pixel_fun = uint16_t (*)(qx_obj_t shape, int16_t x, int16_t y);

struct vectorio_ishape_t {
    qx_obj_t shape;
    vectorio_get_area_fun get_area;
    vectorio_get_pixel_fun get_pixel;
};

// The draw protocol record of a layer, or null when its type offers none.
const vectorio_draw_protocol_t* vectorio_draw_protocol_of(qx_obj_t layer);
// Stored colour indexes are index + 1 in 16 bits; 0 draws nothing.
inline uint16_t vectorio_stored_index(qx_int_t index) {
    return static_cast<uint16_t>(index + 1);
}
