/*
 * One full-screen fill, as a display makes it for a full refresh: the root
 * group is placed under an upright root transform, the whole native area is
 * filled into a zeroed RGB565 buffer through a zeroed mask, and the pixels
 * are widened to 8 bits a component by repeating their top bits (so white
 * stays white).
 */
#include "sim/host/scene_png.h"

#include "shared-module/displayio/legacy/display_core.h"
#include "sim/host/png_file.h"

namespace {

void put_rgb565(uint16_t p, std::vector<uint8_t>* rgb) {
    rgb->push_back(tn_png_widen(p >> 11, 5));
    rgb->push_back(tn_png_widen((p >> 5) & 0x3f, 6));
    rgb->push_back(tn_png_widen(p & 0x1f, 5));
}

_displayio_colorspace_t rgb565() {
    _displayio_colorspace_t cs = {};
    cs.depth = 16;
    cs.bytes_per_cell = 1;
    return cs;
}

}  // namespace

bool tn_scene_render(displayio_group_t* root, uint16_t width, uint16_t height, std::vector<uint8_t>* rgb) {
    displayio_display_core_t core = {};
    core.width = width;
    core.height = height;
    core.colorspace = rgb565();
    displayio_display_core_set_rotation(&core, 0);
    if (!displayio_display_core_set_root_group(&core, root)) {
        return false;
    }
    size_t pixels = size_t{width} * height;
    std::vector<uint32_t> buffer((pixels + 1) / 2), mask(pixels / 32 + 1);
    (void)displayio_display_core_fill_area(&core, &core.area, mask.data(), buffer.data());
    release_display_core(&core);
    const auto* px = reinterpret_cast<const uint16_t*>(buffer.data());
    rgb->clear();
    rgb->reserve(pixels * 3);
    for (size_t k = 0; k < pixels; ++k) {
        put_rgb565(px[k], rgb);
    }
    return true;
}
