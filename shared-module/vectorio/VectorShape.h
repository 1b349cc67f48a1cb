/*
 * The vector shape: the drawing state every shape shares (position, shader,
 * transform and the screen areas a refresh needs). The shape itself only
 * answers its bounding area and, per pixel in its own coordinates, whether it
 * covers it and with which colour. Screen areas are 16-bit like the buffer.
 */
#pragma once

#include <cstdint>

#include "py/obj.h"
#include "shared-module/displayio/area.h"
#include "shared-module/vectorio/__init__.h"

struct vectorio_vector_shape_t {
    qx_obj_base_t base;
    vectorio_ishape_t ishape;
    qx_obj_t pixel_shader;  // a Palette or a ColorConverter
    int16_t x;
    int16_t y;
    const displayio_buffer_transform_t* absolute_transform;  // null_transform while in no active group
    displayio_area_t ephemeral_dirty_area;                   // left behind by a move; empty when none
    displayio_area_t current_area;
    bool current_area_dirty;
    bool hidden;
    bool in_group;
};

extern const qx_obj_type_t vectorio_vector_shape_type;
extern const vectorio_draw_protocol_impl_t vectorio_vector_shape_draw_protocol_impl;

void common_hal_vectorio_vector_shape_construct(vectorio_vector_shape_t* self, vectorio_ishape_t ishape,
                                                qx_obj_t pixel_shader, qx_int_t x, qx_int_t y);
void common_hal_vectorio_vector_shape_set_dirty(qx_obj_t self);
bool common_hal_vectorio_vector_shape_contains(vectorio_vector_shape_t* self, qx_int_t x, qx_int_t y);
int16_t common_hal_vectorio_vector_shape_get_x(const vectorio_vector_shape_t* self);
void common_hal_vectorio_vector_shape_set_x(vectorio_vector_shape_t* self, qx_int_t x);
int16_t common_hal_vectorio_vector_shape_get_y(const vectorio_vector_shape_t* self);
void common_hal_vectorio_vector_shape_set_y(vectorio_vector_shape_t* self, qx_int_t y);
qx_obj_t common_hal_vectorio_vector_shape_get_location(const vectorio_vector_shape_t* self);
void common_hal_vectorio_vector_shape_set_location(vectorio_vector_shape_t* self, qx_obj_t location);
bool common_hal_vectorio_vector_shape_get_hidden(const vectorio_vector_shape_t* self);
void common_hal_vectorio_vector_shape_set_hidden(vectorio_vector_shape_t* self, bool hidden);
qx_obj_t common_hal_vectorio_vector_shape_get_pixel_shader(const vectorio_vector_shape_t* self);
void common_hal_vectorio_vector_shape_set_pixel_shader(vectorio_vector_shape_t* self, qx_obj_t pixel_shader);

bool vectorio_vector_shape_fill_area(qx_obj_t self, const _displayio_colorspace_t* colorspace,
                                     const displayio_area_t* area, uint32_t* mask, uint32_t* buffer);
bool vectorio_vector_shape_get_dirty_area(qx_obj_t self, displayio_area_t* out);
void vectorio_vector_shape_update_transform(qx_obj_t self, const displayio_buffer_transform_t* transform);
void vectorio_vector_shape_finish_refresh(qx_obj_t self);
displayio_area_t* vectorio_vector_shape_get_refresh_areas(qx_obj_t self, displayio_area_t* tail);
bool vectorio_vector_shape_set_in_group(qx_obj_t self, bool in_group);

// Makes the hidden vector shape of a new shape and registers it for the
// shape's change notices ("can only have one parent" when one is set).
vectorio_vector_shape_t* vectorio_vector_shape_make(vectorio_event_t* on_dirty, vectorio_ishape_t ishape,
                                                    qx_obj_t pixel_shader, qx_int_t x, qx_int_t y);
// The shape's change notice, when it has a target.
void vectorio_notify(const vectorio_event_t* on_dirty);
// Refuses a shader that is neither a Palette nor a ColorConverter.
qx_obj_t vectorio_check_shader(qx_obj_t pixel_shader);
