/*
 * Rectangle arithmetic on half-open areas with 16-bit edges. The functions keep no state: each
 * reads the areas it is given and answers by value or through a pointer, and the next link is
 * never written. Emptiness is judged by equal edges alone, so crossed edges have to be put in
 * order with displayio_area_canon before displayio_area_empty or displayio_area_union can be
 * relied on.
 */
#include "shared-module/displayio/area.h"

#include <algorithm>
#include <utility>

constinit const displayio_buffer_transform_t null_transform = {0, 0, 1, 1, 1, 0, 0, false, false, false};

namespace {

// Sums of int16_t values are computed as int; a result outside 16 bits wraps here, it is not
// clamped.
int16_t s16(int v) {
    return static_cast<int16_t>(v);
}

// Both ends of [lo, hi) mirrored inside [w_lo, w_hi).
void mirror(int16_t w_lo, int16_t w_hi, int16_t lo, int16_t hi, int16_t* t_lo, int16_t* t_hi) {
    *t_lo = s16(w_lo + w_hi - hi);
    *t_hi = s16(w_lo + w_hi - lo);
}

}  // namespace

void displayio_area_copy(const displayio_area_t* src, displayio_area_t* dst) {
    dst->x1 = src->x1;
    dst->y1 = src->y1;
    dst->x2 = src->x2;
    dst->y2 = src->y2;
}

void displayio_area_shift(displayio_area_t* area, int16_t dx, int16_t dy) {
    area->x1 = s16(area->x1 + dx);
    area->x2 = s16(area->x2 + dx);
    area->y1 = s16(area->y1 + dy);
    area->y2 = s16(area->y2 + dy);
}

// Areas that merely touch do not overlap: [0, 10) and [10, 20) give x1 = x2 = 10 and false.
bool displayio_area_compute_overlap(const displayio_area_t* a, const displayio_area_t* b, displayio_area_t* overlap) {
    overlap->x1 = std::max(a->x1, b->x1);
    overlap->x2 = std::min(a->x2, b->x2);
    if (overlap->x1 >= overlap->x2) {
        return false;
    }
    overlap->y1 = std::max(a->y1, b->y1);
    overlap->y2 = std::min(a->y2, b->y2);
    return overlap->y1 < overlap->y2;
}

bool displayio_area_empty(const displayio_area_t* a) {
    return a->x1 == a->x2 || a->y1 == a->y2;
}

void displayio_area_canon(displayio_area_t* a) {
    if (a->x2 < a->x1) {
        std::swap(a->x1, a->x2);
    }
    if (a->y2 < a->y1) {
        std::swap(a->y1, a->y2);
    }
}

void displayio_area_union(const displayio_area_t* a, const displayio_area_t* b, displayio_area_t* u) {
    if (displayio_area_empty(a)) {
        displayio_area_copy(b, u);
        return;
    }
    if (displayio_area_empty(b)) {
        displayio_area_copy(a, u);
        return;
    }
    // Each edge reads only its own counterparts, so u may be the same object as a or b.
    u->x1 = std::min(a->x1, b->x1);
    u->y1 = std::min(a->y1, b->y1);
    u->x2 = std::max(a->x2, b->x2);
    u->y2 = std::max(a->y2, b->y2);
}

uint16_t displayio_area_width(const displayio_area_t* a) {
    return static_cast<uint16_t>(a->x2 - a->x1);
}

uint16_t displayio_area_height(const displayio_area_t* a) {
    return static_cast<uint16_t>(a->y2 - a->y1);
}

uint32_t displayio_area_size(const displayio_area_t* a) {
    // One factor is widened first, because two uint16_t values would multiply as signed int and
    // could overflow.
    return static_cast<uint32_t>(displayio_area_width(a)) * displayio_area_height(a);
}

bool displayio_area_equal(const displayio_area_t* a, const displayio_area_t* b) {
    return a->x1 == b->x1 && a->y1 == b->y1 && a->x2 == b->x2 && a->y2 == b->y2;
}

void displayio_area_transform_within(bool mirror_x, bool mirror_y, bool transpose_xy, const displayio_area_t* original,
                                     const displayio_area_t* whole, displayio_area_t* transformed) {
    const displayio_area_t& o = *original;
    const displayio_area_t& w = *whole;
    displayio_area_t& t = *transformed;
    if (mirror_x) {
        // In a whole of [0, 100), the part [10, 30) becomes [70, 90).
        mirror(w.x1, w.x2, o.x1, o.x2, &t.x1, &t.x2);
    } else {
        t.x1 = o.x1;
        t.x2 = o.x2;
    }
    if (mirror_y) {
        mirror(w.y1, w.y2, o.y1, o.y2, &t.y1, &t.y2);
    } else {
        t.y1 = o.y1;
        t.y2 = o.y2;
    }
    if (!transpose_xy) {
        return;
    }
    // The exchange is taken about whole's top-left corner, which stays put.
    int16_t x1 = t.x1;
    int16_t x2 = t.x2;
    // With whole at (10, 20), the corner (15, 22) lies 5 across and 2 down; it moves to (12, 25),
    // 2 across and 5 down.
    t.x1 = s16(t.y1 + w.x1 - w.y1);
    t.x2 = s16(t.y2 + w.x1 - w.y1);
    t.y1 = s16(x1 + w.y1 - w.x1);
    t.y2 = s16(x2 + w.y1 - w.x1);
}
