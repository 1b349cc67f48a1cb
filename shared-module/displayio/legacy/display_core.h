/*
 * The part of a display that turns a layer tree into pixels: the root group,
 * the logical size and rotation, the pixel format, the root transform
 * derived from the rotation and the panel's whole area in native (buffer)
 * coordinates. Display kinds embed one and add their own transport.
 */
#pragma once

#include <cstdint>

#include "shared-module/displayio/__init__.h"
#include "shared-module/displayio/area.h"
#include "shared-module/displayio/legacy/Group.h"

struct displayio_display_core_t {
    displayio_group_t* current_group;  // null: nothing shown
    uint16_t width;                    // logical: as the program sees it, after rotation
    uint16_t height;
    uint16_t rotation;
    _displayio_colorspace_t colorspace;
    displayio_buffer_transform_t transform;
    displayio_area_t area;  // the whole panel, native coordinates
    bool full_refresh;
};

// Stores rotation (degrees, modulo 360) and derives the root transform and
// the native area from it; width and height are the logical size already.
void displayio_display_core_set_rotation(displayio_display_core_t* self, int rotation);
// False when group already sits in a group or on a display; null shows nothing.
bool displayio_display_core_set_root_group(displayio_display_core_t* self, displayio_group_t* group);
uint16_t displayio_display_core_get_width(const displayio_display_core_t* self);
uint16_t displayio_display_core_get_height(const displayio_display_core_t* self);
// Fills area (native coordinates) from the root group into buffer where mask
// is clear; true when every pixel of it was drawn.
bool displayio_display_core_fill_area(displayio_display_core_t* self, const displayio_area_t* area, uint32_t* mask,
                                      uint32_t* buffer);
// Detaches the root group.
void release_display_core(displayio_display_core_t* self);
