// The display core's root transform for each rotation, and the placement of
// the root group that a full-screen fill draws through.
#include <gtest/gtest.h>

#include <vector>

#include "shared-module/displayio/legacy/display_core.h"
#include "tests/unit/displayio/fixture.h"
#include "tests/unit/support/raised.h"

namespace {

using DisplayCoreTest = LayerFixture;

// Checks the display core from its geometry to its output: the transform set up for each rotation,
// filling a buffer through a root group, and cutting an area into chunks that fit one buffer.
// Width, height and colour depth are set first, then the rotation, which derives the area and
// transform that filling, clipping and planning work from. An area is clipped before it is
// planned, and the walk over chunks follows the plan.
TEST_F(DisplayCoreTest, RootTransformPerRotation) {
    struct Case {
        int rotation;
        uint16_t stored;
        std::vector<int> expected;  // x, y, dx, dy, mirror_x, mirror_y, transpose, area x2, area y2
    };
    // The rotation is stored reduced to 0..359, so -450 becomes -450 + 720 = 270. A quarter turn
    // swaps the sides, making the 320 x 240 panel 240 x 320, and a mirrored axis starts at its far
    // end with step -1. An angle that is no multiple of 90 keeps its value but, as 45 shows, gets
    // the transform of 90.
    const std::vector<Case> cases = {
        {0, 0, {0, 0, 1, 1, 0, 0, 0, 320, 240}},
        {90, 90, {240, 0, -1, 1, 1, 0, 1, 240, 320}},
        {180, 180, {320, 240, -1, -1, 1, 1, 0, 320, 240}},
        {270, 270, {0, 320, 1, -1, 0, 1, 1, 240, 320}},
        {45, 45, {240, 0, -1, 1, 1, 0, 1, 240, 320}},
        {450, 90, {240, 0, -1, 1, 1, 0, 1, 240, 320}},
        {-90, 270, {0, 320, 1, -1, 0, 1, 1, 240, 320}},
        {-180, 180, {320, 240, -1, -1, 1, 1, 0, 320, 240}},
        {-450, 270, {0, 320, 1, -1, 0, 1, 1, 240, 320}},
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
        // Refused because child already sits inside root, and a group can have only one place.
        EXPECT_FALSE(displayio_display_core_set_root_group(&core, child));
        std::vector<uint32_t> buffer(8), mask(1);
        // No root group is set yet, so nothing covers the area and the fill reports false.
        EXPECT_FALSE(displayio_display_core_fill_area(&core, &core.area, mask.data(), buffer.data()));

        // Upside down: the grid's first pixel lands in the buffer's last one.
        common_hal_displayio_group_insert(child, 0, QX_OBJ_FROM_PTR(grid(numbered(4, 2), 4, 2, 1, 1)));
        EXPECT_TRUE(displayio_display_core_set_root_group(&core, root));
        EXPECT_TRUE(root->in_group && root->active && core.full_refresh);
        // Setting the current root again succeeds, although it is marked as in a group by now.
        EXPECT_TRUE(displayio_display_core_set_root_group(&core, root));
        EXPECT_TRUE(displayio_display_core_fill_area(&core, &core.area, mask.data(), buffer.data()));
        EXPECT_EQ(buffer, (std::vector<uint32_t>{1003, 1002, 1001, 1000, 3, 2, 1, 0}));

        // Releasing clears both flags, which leaves the group free to be shown or inserted
        // elsewhere.
        release_display_core(&core);
        EXPECT_FALSE(root->in_group || root->active);
        EXPECT_EQ(core.current_group, nullptr);
    });
    EXPECT_EQ(r.type, nullptr) << r.message;
}

// The chunks of a clipped area: rows x columns, how many, and the walk's
// last chunk. Every chunk fits the one 128-word buffer and its mask.
TEST(DisplayChunks, PlanPerPanel) {
    struct Case {
        const char* name;
        uint16_t width, height;
        int rotation;
        uint8_t depth;
        bool share_row;
        // Chosen by the caller, not derived from the panel. On a transposed panel CHUNKS_BUS goes
        // down single columns, CHUNKS_SQUARES uses blocks and CHUNKS_ROWS keeps to rows. For 240 x
        // 320 at 16 bits, squares of 16 x 16 give 15 * 20 = 300 chunks, where the bus shape takes
        // 256 + 64 rows per column and so 2 * 240 = 480.
        displayio_chunk_shape_t shape;
        displayio_area_t area;
        // Rows and columns are the largest chunk; those at the right and bottom edges may be
        // smaller.
        std::vector<uint32_t> plan;  // rows, columns, count
        // For the 41 x 20 area a row takes 82 bytes, so 6 rows fit in 512. Four chunks cover 20
        // rows, and the last has only the 2 rows from 5 + 18 = 23 to 25.
        displayio_area_t last;
    };
    // The buffer holds 512 bytes, which is 256 pixels at 16 bits or 4096 at 1 bit. A row that
    // doesn't fit is split: 1000 pixels need 4 chunks, so 2 rows need 8. With pixels packed down
    // the columns a chunk keeps 8 rows to fill whole bytes, leaving 512 columns, and 5000 columns
    // need 10 chunks.
    const std::vector<Case> cases = {
        {"small area, one chunk", 320, 240, 0, 16, true, CHUNKS_BUS, {0, 0, 16, 16, nullptr}, {16, 16, 1},
         {0, 0, 16, 16, nullptr}},
        {"upright 240x320 full", 240, 320, 0, 16, true, CHUNKS_BUS, {0, 0, 240, 320, nullptr}, {1, 240, 320},
         {0, 319, 240, 320, nullptr}},
        {"transposed 320x240 full", 320, 240, 90, 16, true, CHUNKS_BUS, {0, 0, 240, 320, nullptr}, {256, 1, 480},
         {239, 256, 240, 320, nullptr}},
        {"41x20 area", 320, 240, 0, 16, true, CHUNKS_BUS, {3, 5, 44, 25, nullptr}, {6, 41, 4}, {3, 23, 44, 25, nullptr}},
        {"16-bit row wider than the buffer", 1000, 2, 0, 16, true, CHUNKS_BUS, {0, 0, 1000, 2, nullptr}, {1, 256, 8},
         {768, 1, 1000, 2, nullptr}},
        {"column-packed row wider than the buffer", 5000, 8, 0, 1, false, CHUNKS_BUS, {0, 0, 5000, 8, nullptr},
         {8, 512, 10}, {4608, 0, 5000, 8, nullptr}},
        {"row-packed 1-bit row wider than the buffer", 5000, 8, 0, 1, true, CHUNKS_BUS, {0, 0, 5000, 8, nullptr},
         {1, 4096, 16}, {4096, 7, 5000, 8, nullptr}},
        {"sh1107 pages", 128, 64, 0, 1, false, CHUNKS_SH1107, {0, 8, 128, 16, nullptr}, {8, 128, 1}, {0, 8, 128, 16, nullptr}},
        {"sh1107 capped columns", 30000, 8, 0, 1, false, CHUNKS_SH1107, {0, 0, 30000, 8, nullptr}, {8, 512, 59},
         {29696, 0, 30000, 8, nullptr}},
        {"transposed framebuffer squares", 320, 240, 90, 16, true, CHUNKS_SQUARES, {0, 0, 240, 320, nullptr},
         {16, 16, 300}, {224, 304, 240, 320, nullptr}},
        {"transposed 24-bit squares", 64, 64, 90, 24, true, CHUNKS_SQUARES, {0, 0, 64, 64, nullptr}, {8, 16, 32},
         {48, 56, 64, 64, nullptr}},
        {"e-paper rows stream across", 1000, 2, 0, 16, true, CHUNKS_ROWS, {0, 0, 1000, 2, nullptr}, {1, 256, 8},
         {768, 1, 1000, 2, nullptr}},
        {"e-paper rows stay rows when transposed", 320, 240, 90, 16, true, CHUNKS_ROWS,
         {0, 0, 240, 320, nullptr}, {1, 240, 320}, {0, 319, 240, 320, nullptr}},
        {"e-paper 1-bit rows", 200, 200, 0, 1, true, CHUNKS_ROWS, {0, 0, 200, 200, nullptr}, {20, 200, 10},
         {0, 180, 200, 200, nullptr}},
    };
    for (const Case& c : cases) {
        displayio_display_core_t core = {};
        core.width = c.width;
        core.height = c.height;
        core.colorspace.depth = c.depth;
        core.colorspace.bytes_per_cell = 1;
        core.colorspace.pixels_in_byte_share_row = c.share_row;
        displayio_display_core_set_rotation(&core, c.rotation);
        displayio_area_t clipped;
        ASSERT_TRUE(displayio_display_core_clip_area(&core, &c.area, &clipped)) << c.name;
        displayio_chunk_plan_t plan = displayio_display_core_plan_chunks(&core, &clipped, c.shape);
        EXPECT_EQ((std::vector<uint32_t>{plan.rows, plan.columns, plan.count}), c.plan) << c.name;
        EXPECT_LE(plan.mask_words, DISPLAYIO_CHUNK_MASK_WORDS) << c.name;
        displayio_area_t chunk;
        displayio_display_core_first_chunk(&clipped, &plan, &chunk);
        // Starts at 1 because the first chunk is already in hand. The increment in the loop
        // condition runs only when there is a next chunk, and its result is non-zero, so it
        // doesn't end the walk.
        uint32_t count = 1;
        do {
            EXPECT_LE(displayio_display_core_chunk_bytes(&core, &chunk), DISPLAYIO_CHUNK_WORDS * 4) << c.name;
        } while (displayio_display_core_next_chunk(&clipped, &plan, &chunk) && ++count);
        EXPECT_EQ(count, plan.count) << c.name;
        EXPECT_EQ((std::vector<int>{chunk.x1, chunk.y1, chunk.x2, chunk.y2}),
                  (std::vector<int>{c.last.x1, c.last.y1, c.last.x2, c.last.y2}))
            << c.name;
    }
}

// Below 8 bits the clipped area widens to whole bytes along the packing.
TEST(DisplayChunks, ClipAlignsToBytes) {
    displayio_display_core_t core = {};
    core.width = 64;
    core.height = 16;
    core.colorspace.depth = 1;
    core.colorspace.bytes_per_cell = 1;
    core.colorspace.pixels_in_byte_share_row = true;
    // Needed even for no rotation, since it sets core.area, which clipping works against.
    displayio_display_core_set_rotation(&core, 0);
    displayio_area_t dirty = {3, 2, 5, 4, nullptr}, clipped;
    ASSERT_TRUE(displayio_display_core_clip_area(&core, &dirty, &clipped));
    // One byte covers 8 pixels of a row, so x runs out from 3..5 to 0..8 while y stays 2..4.
    EXPECT_EQ((std::vector<int>{clipped.x1, clipped.y1, clipped.x2, clipped.y2}), (std::vector<int>{0, 2, 8, 4}));
    core.colorspace.pixels_in_byte_share_row = false;
    ASSERT_TRUE(displayio_display_core_clip_area(&core, &dirty, &clipped));
    // Now a byte covers 8 pixels of a column, so y grows from 2..4 to 0..8 and x stays as it was.
    EXPECT_EQ((std::vector<int>{clipped.x1, clipped.y1, clipped.x2, clipped.y2}), (std::vector<int>{3, 0, 5, 8}));
    // Starts at x = 70 on a panel 64 wide, so nothing is left after clipping.
    displayio_area_t off = {70, 0, 80, 4, nullptr};
    EXPECT_FALSE(displayio_display_core_clip_area(&core, &off, &clipped));
}

}  // namespace
