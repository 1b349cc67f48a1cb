// framebufferio.FramebufferDisplay: the type and its implementation's operations.
#pragma once

#include "shared-module/framebufferio/FramebufferDisplay.h"

extern const qx_obj_type_t framebufferio_framebufferdisplay_type;

// framebuffer offers the framebuffer protocol; rotation is a multiple of 90.
// The length error names framebuffer when its memory is too short.
void common_hal_framebufferio_framebufferdisplay_construct(framebufferio_framebufferdisplay_obj_t* self,
                                                           qx_obj_t framebuffer, int rotation, bool auto_refresh);
bool common_hal_framebufferio_framebufferdisplay_refresh(framebufferio_framebufferdisplay_obj_t* self,
                                                         uint32_t target_ms_per_frame,
                                                         uint32_t maximum_ms_per_real_frame);
void common_hal_framebufferio_framebufferdisplay_set_auto_refresh(framebufferio_framebufferdisplay_obj_t* self,
                                                                  bool on);
// -1 when the framebuffer's brightness cannot be read.
float common_hal_framebufferio_framebufferdisplay_get_brightness(framebufferio_framebufferdisplay_obj_t* self);
bool common_hal_framebufferio_framebufferdisplay_set_brightness(framebufferio_framebufferdisplay_obj_t* self,
                                                                float value);

void release_framebufferdisplay(framebufferio_framebufferdisplay_obj_t* self);
void framebufferio_framebufferdisplay_reset(framebufferio_framebufferdisplay_obj_t* self);
void framebufferio_framebufferdisplay_background(framebufferio_framebufferdisplay_obj_t* self);
void framebufferio_framebufferdisplay_collect_ptrs(framebufferio_framebufferdisplay_obj_t* self);
