/*
 * The layer tree: a group is an ordered list of tile grids and other groups
 * (bottom first) with a position and an integer scale. It derives the
 * absolute transform it hands its members from its parent's, gathers their
 * refresh areas, and remembers where removed members were drawn so that the
 * next refresh erases them. A group sits in at most one parent (or display).
 */
#pragma once

#include <cstdint>

#include "py/obj.h"
#include "py/objlist.h"
#include "shared-module/displayio/__init__.h"
#include "shared-module/displayio/area.h"

struct displayio_group_t {
    qx_obj_base_t base;
    qx_obj_list_t* members;
    displayio_buffer_transform_t absolute_transform;  // all zero while not on a display
    displayio_area_t dirty_area;                      // where removed members were drawn
    int16_t x;
    int16_t y;
    uint16_t scale;
    bool item_removed : 1;
    bool in_group : 1;
    bool active : 1;
    bool hidden : 1;
    bool hidden_by_parent : 1;
    bool readonly : 1;
};

void common_hal_displayio_group_construct(displayio_group_t* self, uint16_t scale, int16_t x, int16_t y);
// Recomputes the transform from the parent's (null detaches) and pushes it down.
void displayio_group_update_transform(displayio_group_t* self, const displayio_buffer_transform_t* parent);
bool common_hal_displayio_group_get_hidden(const displayio_group_t* self);
void common_hal_displayio_group_set_hidden(displayio_group_t* self, bool hidden);
void displayio_group_set_hidden_by_parent(displayio_group_t* self, bool hidden);
uint16_t common_hal_displayio_group_get_scale(const displayio_group_t* self);
void common_hal_displayio_group_set_scale(displayio_group_t* self, uint16_t scale);
int16_t common_hal_displayio_group_get_x(const displayio_group_t* self);
void common_hal_displayio_group_set_x(displayio_group_t* self, int16_t x);
int16_t common_hal_displayio_group_get_y(const displayio_group_t* self);
void common_hal_displayio_group_set_y(displayio_group_t* self, int16_t y);
void common_hal_displayio_group_insert(displayio_group_t* self, size_t index, qx_obj_t layer);
qx_obj_t common_hal_displayio_group_pop(displayio_group_t* self, size_t index);
void common_hal_displayio_group_set(displayio_group_t* self, size_t index, qx_obj_t layer);
// The layer's position; SIZE_MAX when absent.
size_t common_hal_displayio_group_index(const displayio_group_t* self, qx_obj_t layer);
qx_obj_t common_hal_displayio_group_get(const displayio_group_t* self, size_t index);
size_t common_hal_displayio_group_get_len(const displayio_group_t* self);
// Prepends the subtree's refresh areas to tail, dropping any area that lies
// inside another of the list, and answers the new head.
displayio_area_t* displayio_group_get_refresh_areas(displayio_group_t* self, displayio_area_t* tail);
// Draws the subtree, top layer first, into one buffer chunk; true when the
// chunk was covered opaquely.
bool displayio_group_fill_area(displayio_group_t* self, const _displayio_colorspace_t* colorspace,
                               const displayio_area_t* area, uint32_t* mask, uint32_t* buffer);
void displayio_group_finish_refresh(displayio_group_t* self);
// The union of what the subtree drew last time; false when it drew nothing.
bool displayio_group_get_previous_area(const displayio_group_t* self, displayio_area_t* area);
