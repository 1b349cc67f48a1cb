// epaperdisplay.EPaperDisplay: the type and its implementation's operations.
#pragma once

#include "shared-module/epaperdisplay/legacy/EPaperDisplay.h"

extern const qx_obj_type_t epaperdisplay_epaperdisplay_type;

// The arguments have been checked (sequences whole, sizes in range).
void common_hal_epaperdisplay_epaperdisplay_construct(epaperdisplay_epaperdisplay_obj_t* self,
                                                      const epaperdisplay_construct_args_t* args);
void release_epaperdisplay(epaperdisplay_epaperdisplay_obj_t* self);
// End of a program: nothing of the program is shown; a whole refresh is due.
void epaperdisplay_epaperdisplay_reset(epaperdisplay_epaperdisplay_obj_t* self);
void epaperdisplay_epaperdisplay_background(epaperdisplay_epaperdisplay_obj_t* self);
void epaperdisplay_epaperdisplay_collect_ptrs(epaperdisplay_epaperdisplay_obj_t* self);
