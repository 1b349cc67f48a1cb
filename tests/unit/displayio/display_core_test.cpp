// The display core's root transform for each rotation, and the placement of
// the root group that a full-screen fill draws through.
#include <gtest/gtest.h>

#include <vector>

#include "shared-module/displayio/legacy/display_core.h"
#include "tests/unit/displayio/fixture.h"
#include "tests/unit/support/raised.h"

namespace {

using DisplayCoreTest = LayerFixture;

TEST_F(DisplayCoreTest, RootTransformPerRotation) {
    struct Case {
        int rotation;
        uint16_t stored;
        std::vector<int> expected;  // x, y, dx, dy, mirror_x, mirror_y, transpose, area x2, area y2
    };
    const std::vector<Case> cases = {
        {0, 0, {0, 0, 1, 1, 0, 0, 0, 320, 240}},
        {90, 90, {240, 0, -1, 1, 1, 0, 1, 240, 320}},
        {180, 180, {320, 240, -1, -1, 1, 1, 0, 320, 240}},
        {270, 270, {0, 320, 1, -1, 0, 1, 1, 240, 320}},
        {45, 45, {240, 0, -1, 1, 1, 0, 1, 240, 320}},
        {450, 90, {240, 0, -1, 1, 1, 0, 1, 240, 320}},
    };
    for (const Case& c : cases) {
        displayio_display_core_t core = {};
        core.width = 320;
        core.height = 240;
        displayio_display_core_set_rotation(&core, c.rotation);
        const displayio_buffer_transform_t& t = core.transform;
        EXPECT_EQ(core.rotation, c.stored);
        EXPECT_EQ((std::vector<int>{t.x, t.y, t.dx, t.dy, t.mirror_x, t.mirror_y, t.transpose_xy, core.area.x2,
                                    core.area.y2}),
                  c.expected)
            << c.rotation;
        EXPECT_EQ(t.scale, 1);
    }
}

TEST_F(DisplayCoreTest, RootGroupPlacementAndFill) {
    raised_t r = catch_raise([&] {
        displayio_display_core_t core = {};
        core.width = 4;
        core.height = 2;
        core.colorspace.depth = 32;
        displayio_display_core_set_rotation(&core, 180);
        auto* root = qx_obj_malloc<displayio_group_t>(&displayio_group_type);
        common_hal_displayio_group_construct(root, 1, 0, 0);
        auto* child = qx_obj_malloc<displayio_group_t>(&displayio_group_type);
        common_hal_displayio_group_construct(child, 1, 0, 0);
        common_hal_displayio_group_insert(root, 0, QX_OBJ_FROM_PTR(child));
        EXPECT_FALSE(displayio_display_core_set_root_group(&core, child));
        std::vector<uint32_t> buffer(8), mask(1);
        EXPECT_FALSE(displayio_display_core_fill_area(&core, &core.area, mask.data(), buffer.data()));

        // Upside down: the grid's first pixel lands in the buffer's last one.
        common_hal_displayio_group_insert(child, 0, QX_OBJ_FROM_PTR(grid(numbered(4, 2), 4, 2, 1, 1)));
        EXPECT_TRUE(displayio_display_core_set_root_group(&core, root));
        EXPECT_TRUE(root->in_group && root->active && core.full_refresh);
        EXPECT_TRUE(displayio_display_core_set_root_group(&core, root));
        EXPECT_TRUE(displayio_display_core_fill_area(&core, &core.area, mask.data(), buffer.data()));
        EXPECT_EQ(buffer, (std::vector<uint32_t>{1003, 1002, 1001, 1000, 3, 2, 1, 0}));

        release_display_core(&core);
        EXPECT_FALSE(root->in_group || root->active);
        EXPECT_EQ(core.current_group, nullptr);
    });
    EXPECT_EQ(r.type, nullptr) << r.message;
}

}  // namespace
