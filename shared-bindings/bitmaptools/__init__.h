// bitmaptools: drawing into and converting Bitmaps.
#pragma once

#include "py/obj.h"

struct qx_obj_module_t;
extern const qx_obj_module_t bitmaptools_module;

struct displayio_bitmap_t;
// obj as a Bitmap argument named name: exactly a Bitmap, and not deinitialised.
displayio_bitmap_t* bitmaptools_bitmap_arg(qx_obj_t obj, qstr name);
