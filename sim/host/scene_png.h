// Pictures of a layer tree without a panel: the root group drawn through a
// display core's fill into an RGB image (png_file.h writes it).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shared-module/displayio/legacy/Group.h"

// The 8-bit RGB triples, row by row, that an upright 16-bit (RGB565) panel
// of width x height would show for root; false when root already sits in a
// group or on a display.
bool tn_scene_render(displayio_group_t* root, uint16_t width, uint16_t height, std::vector<uint8_t>* rgb);
