/*
 * The display core's placement of the root group and its fill. The refresh
 * loops of the display kinds call the fill one chunk at a time; a full-screen
 * render calls it once over the whole area.
 */
#include "shared-module/displayio/legacy/display_core.h"

namespace {

void detach_root(displayio_display_core_t* self) {
    if (self->current_group == nullptr) {
        return;
    }
    displayio_group_update_transform(self->current_group, nullptr);
    self->current_group->in_group = false;
    self->current_group = nullptr;
}

}  // namespace

void displayio_display_core_set_rotation(displayio_display_core_t* self, int rotation) {
    self->rotation = static_cast<uint16_t>(rotation % 360);
    displayio_buffer_transform_t* t = &self->transform;
    *t = {0, 0, 1, 1, 1, 0, 0, false, false, false};
    if (self->rotation == 180) {
        t->mirror_x = t->mirror_y = true;
    } else if (self->rotation == 270) {
        t->transpose_xy = t->mirror_y = true;
    } else if (self->rotation != 0) {
        t->transpose_xy = t->mirror_x = true;
    }
    uint16_t across = t->transpose_xy ? self->height : self->width;
    uint16_t down = t->transpose_xy ? self->width : self->height;
    self->area = {0, 0, static_cast<int16_t>(across), static_cast<int16_t>(down), nullptr};
    if (t->mirror_x) {
        t->x = across;
        t->dx = -1;
    }
    if (t->mirror_y) {
        t->y = down;
        t->dy = -1;
    }
}

bool displayio_display_core_set_root_group(displayio_display_core_t* self, displayio_group_t* group) {
    if (group == self->current_group) {
        return true;
    }
    if (group != nullptr && group->in_group) {
        return false;
    }
    detach_root(self);
    if (group != nullptr) {
        displayio_group_update_transform(group, &self->transform);
        group->in_group = true;
        self->current_group = group;
    }
    self->full_refresh = true;
    return true;
}

uint16_t displayio_display_core_get_width(const displayio_display_core_t* self) {
    return self->width;
}

uint16_t displayio_display_core_get_height(const displayio_display_core_t* self) {
    return self->height;
}

bool displayio_display_core_fill_area(displayio_display_core_t* self, const displayio_area_t* area, uint32_t* mask,
                                      uint32_t* buffer) {
    if (self->current_group == nullptr) {
        return false;
    }
    return displayio_group_fill_area(self->current_group, &self->colorspace, area, mask, buffer);
}

void release_display_core(displayio_display_core_t* self) {
    detach_root(self);
}
