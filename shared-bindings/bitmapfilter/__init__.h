// bitmapfilter: colour and convolution filters over RGB565 Bitmaps.
#pragma once

#include "py/obj.h"

struct qx_obj_module_t;
extern const qx_obj_module_t bitmapfilter_module;

// The weight records `mix` takes.
extern const qx_obj_type_t bitmapfilter_channel_scale_type;
extern const qx_obj_type_t bitmapfilter_channel_scale_offset_type;
extern const qx_obj_type_t bitmapfilter_channel_mixer_type;
extern const qx_obj_type_t bitmapfilter_channel_mixer_offset_type;
