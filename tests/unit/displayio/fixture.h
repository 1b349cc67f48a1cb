// The interpreter state every displayio unit starts from, and area helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "py/obj.h"
#include "shared-bindings/displayio/__init__.h"
#include "shared-module/displayio/legacy/Bitmap.h"
#include "shared-module/displayio/legacy/TileGrid.h"

#include "shared-module/displayio/area.h"
#include "tests/unit/support/test_state.h"

// Starts the interpreter before each test and stops it afterwards, so objects made on its heap
// belong to one test and must not be kept for the next.
class DisplayioFixture : public ::testing::Test {
protected:
    void SetUp() override {
        test_interp_start(heap_area, sizeof heap_area, pystack_area, sizeof pystack_area);
    }
    void TearDown() override {
        test_state_stop();
    }

private:
    // Static, so all tests reuse one block and the fixture object itself stays small. Tests in one
    // process must therefore run one at a time.
    alignas(16) static inline uint8_t heap_area[512 * 1024];
    alignas(8) static inline uint8_t pystack_area[4096];
};

// Takes plain ints so that tables need no casts. Values must fit in int16_t, and next is null,
// which makes the area a list of its own.
inline displayio_area_t A(int x1, int y1, int x2, int y2) {
    return {static_cast<int16_t>(x1), static_cast<int16_t>(y1), static_cast<int16_t>(x2), static_cast<int16_t>(y2),
            nullptr};
}

// Layers built in the collected heap, so that they may point at each other.
class LayerFixture : public DisplayioFixture {
protected:
    displayio_bitmap_t* bitmap(uint32_t w, uint32_t h, uint32_t bits) {
        auto* b = qx_obj_malloc<displayio_bitmap_t>(&displayio_bitmap_type);
        common_hal_displayio_bitmap_construct(b, w, h, bits);
        return b;
    }
    // A source whose value at (x, y) is x + 1000 * y (32-bit, so nothing is lost).
    displayio_bitmap_t* numbered(uint32_t w, uint32_t h) {
        displayio_bitmap_t* b = bitmap(w, h, 32);
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                // At (3, 2) the value is 3 + 2000 = 2003. Values stay distinct as long as w is at
                // most 1000.
                displayio_bitmap_write_pixel(b, static_cast<int16_t>(x), static_cast<int16_t>(y), x + 1000 * y);
            }
        }
        // A new bitmap starts dirty all over and write_pixel does not change that, so it is marked
        // clean here.
        displayio_bitmap_finish_refresh(b);
        return b;
    }
    displayio_tilegrid_t* grid(displayio_bitmap_t* b, uint16_t tw, uint16_t th, uint16_t w, uint16_t h,
                               qx_obj_t shader = qx_const_none, int16_t x = 0, int16_t y = 0) {
        auto* g = qx_obj_malloc<displayio_tilegrid_t>(&displayio_tilegrid_type);
        // Whole tiles are counted: division drops a partial tile at the right or bottom edge.
        common_hal_displayio_tilegrid_construct(g, b, static_cast<uint16_t>(b->width / tw),
                                                static_cast<uint16_t>(b->height / th), shader, w, h, tw, th, x, y,
                                                0);
        return g;
    }
};

// Copies the corners in list order, so a test can compare a whole chain at once. A null head gives
// an empty vector.
inline std::vector<std::vector<int>> areas(const displayio_area_t* head) {
    std::vector<std::vector<int>> out;
    for (; head != nullptr; head = head->next) {
        out.push_back({head->x1, head->y1, head->x2, head->y2});
    }
    return out;
}

