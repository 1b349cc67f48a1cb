/*
 * A reordered or grouped view of a PixelBuf: item i is one pixel index or a
 * tuple of indexes that are always written together. Writes through the map
 * hold the PixelBuf's auto-write off and show once at the end, so a grouped
 * item or a slice goes out as one frame.
 */
#pragma once

#include <cstddef>

#include "py/obj.h"

struct pixelmap_pixelmap_obj_t {
    qx_obj_base_t base;
    qx_obj_t pixelbuf;
    qx_obj_t indices;  // the tuple itself
    size_t len;
    qx_obj_t* items;
    bool auto_write;
};

extern const qx_obj_type_t pixelmap_pixelmap_type;

void shared_module_pixelmap_pixelmap_construct(pixelmap_pixelmap_obj_t* self, qx_obj_t pixelbuf, qx_obj_t indices);
qx_obj_t shared_module_pixelmap_pixelmap_getitem(pixelmap_pixelmap_obj_t* self, qx_int_t i);
void shared_module_pixelmap_pixelmap_setitem(pixelmap_pixelmap_obj_t* self, qx_int_t i, qx_obj_t color);
qx_obj_t shared_module_pixelmap_pixelmap_getslice(pixelmap_pixelmap_obj_t* self, size_t start, qx_int_t step,
                                                  size_t n);
void shared_module_pixelmap_pixelmap_setslice(pixelmap_pixelmap_obj_t* self, size_t start, qx_int_t step, size_t n,
                                              qx_obj_t values);
void shared_module_pixelmap_pixelmap_fill(pixelmap_pixelmap_obj_t* self, qx_obj_t color);
qx_obj_t shared_module_pixelmap_pixelmap_indices(pixelmap_pixelmap_obj_t* self, qx_int_t i);
bool shared_module_pixelmap_pixelmap_auto_write_get(pixelmap_pixelmap_obj_t* self);
void shared_module_pixelmap_pixelmap_auto_write_set(pixelmap_pixelmap_obj_t* self, bool auto_write);
