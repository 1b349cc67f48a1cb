/*
 * EPaperDisplay: an e-paper panel behind a display bus, built into the
 * display slot. Refreshes are explicit and rate-limited; the panel finishes
 * each on its own while the program goes on.
 */
#pragma once

#include "shared-module/epaperdisplay/epaper_core.h"

struct epaperdisplay_epaperdisplay_obj_t {
    qx_obj_base_t base;
    epaperdisplay_epaper_core_t epaper;
};
