// The interpreter state every displayio unit starts from, and area helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "shared-module/displayio/area.h"
#include "tests/unit/support/test_state.h"

class DisplayioFixture : public ::testing::Test {
protected:
    void SetUp() override {
        test_interp_start(heap_area, sizeof heap_area, pystack_area, sizeof pystack_area);
    }
    void TearDown() override {
        test_state_stop();
    }

private:
    alignas(16) static inline uint8_t heap_area[512 * 1024];
    alignas(8) static inline uint8_t pystack_area[4096];
};

inline displayio_area_t A(int x1, int y1, int x2, int y2) {
    return {static_cast<int16_t>(x1), static_cast<int16_t>(y1), static_cast<int16_t>(x2), static_cast<int16_t>(y2),
            nullptr};
}
