// Vector shapes under the draw protocol: the refresh areas a move leaves
// (merged when close, apart when far), what marks a shape dirty, and fill
// coverage reports that let a group stop early.
#include <gtest/gtest.h>

#include <vector>

#include "py/obj.h"
#include "py/objtuple.h"
#include "shared-module/displayio/legacy/Group.h"
#include "shared-module/displayio/legacy/Palette.h"
#include "shared-module/vectorio/Rectangle.h"
#include "shared-module/vectorio/VectorShape.h"
#include "shared-module/vectorio/__init__.h"
#include "tests/unit/displayio/fixture.h"
#include "tests/unit/support/raised.h"

namespace {

// Builds the shapes the tests share. A rectangle supplies the outline and its pixels through
// callbacks, while its vector shape carries the position, palette and refresh state.
class VectorioTest : public LayerFixture {
protected:
    // The rectangles built below draw with entry 0, so making that entry transparent makes the
    // entire shape invisible.
    displayio_palette_t* palette(bool transparent_first = false) {
        auto* p = qx_obj_malloc<displayio_palette_t>(&displayio_palette_type);
        common_hal_displayio_palette_construct(p, 2, false);
        common_hal_displayio_palette_set_color(p, 0, 0xFF0000);
        common_hal_displayio_palette_set_color(p, 1, 0x00FF00);
        if (transparent_first) {
            common_hal_displayio_palette_make_transparent(p, 0);
        }
        return p;
    }
    // The rectangle is constructed before its shape because the shape is handed callbacks bound to
    // it. A failure is reported with EXPECT, as gtest's ASSERT macros cannot be used in a function
    // that returns a value.
    vectorio_rectangle_t* rect(uint16_t w, uint16_t h, int x, int y, displayio_palette_t* p) {
        auto* r = qx_obj_malloc<vectorio_rectangle_t>(&vectorio_rectangle_type);
        raised_t made = catch_raise([&] {
            common_hal_vectorio_rectangle_construct(r, w, h, 0, 0, 0, -1);
            r->draw_protocol_instance =
                vectorio_vector_shape_make(&r->on_dirty,
                                           {r, common_hal_vectorio_rectangle_get_area,
                                            common_hal_vectorio_rectangle_get_pixel},
                                           p, x, y);
        });
        EXPECT_EQ(made.type, nullptr) << made.message;
        return r;
    }
    std::vector<std::vector<int>> refresh(vectorio_vector_shape_t* s) {
        return areas(vectorio_vector_shape_get_refresh_areas(s, nullptr));
    }
};

TEST_F(VectorioTest, NewShapeRefreshesItsAreaOnceThenNothing) {
    vectorio_vector_shape_t* s = rect(10, 10, 3, 4, palette())->draw_protocol_instance;
    // The far corner is exclusive: 3 + 10 = 13 and 4 + 10 = 14.
    EXPECT_EQ(refresh(s), (std::vector<std::vector<int>>{{3, 4, 13, 14}}));
    vectorio_vector_shape_finish_refresh(s);
    EXPECT_TRUE(refresh(s).empty());
}

TEST_F(VectorioTest, SmallMoveMergesFarMoveKeepsAreasApart) {
    // The results fit a comparison of the joint bounding box with the two areas of 100 pixels
    // each. A move by (2, 2) needs 12 x 12 = 144, less than 200, and merges; (9, 9) would need 19
    // x 19 = 361 and stays apart.
    struct {
        int x, y;
        std::vector<std::vector<int>> want;
    } cases[] = {
        {1, 0, {{0, 0, 11, 10}}},                   // one pixel: one 11 x 10 area
        {9, 0, {{0, 0, 19, 10}}},                   // side by side: merging wastes nothing
        {40, 0, {{0, 0, 10, 10}, {40, 0, 50, 10}}},  // far: the old place, then the new one
        {9, 9, {{0, 0, 10, 10}, {9, 9, 19, 19}}},    // barely overlapping corners: two areas
        {2, 2, {{0, 0, 12, 12}}},                   // a small diagonal move merges
    };
    for (const auto& c : cases) {
        vectorio_vector_shape_t* s = rect(10, 10, 0, 0, palette())->draw_protocol_instance;
        // Finishing without drawing makes (0, 0) count as the place last drawn, so what is
        // reported afterwards comes from the move alone.
        vectorio_vector_shape_finish_refresh(s);
        qx_obj_t xy[2] = {QX_OBJ_NEW_SMALL_INT(c.x), QX_OBJ_NEW_SMALL_INT(c.y)};
        common_hal_vectorio_vector_shape_set_location(s, qx_obj_new_tuple(2, xy));
        EXPECT_EQ(refresh(s), c.want) << c.x << "," << c.y;
        vectorio_vector_shape_finish_refresh(s);
        // The old place must be forgotten too, or it would be erased again on the following
        // refresh.
        EXPECT_TRUE(refresh(s).empty()) << c.x << "," << c.y;
    }
}

// The position setters compare with the stored value and leave the shape clean when it is equal.
// Setting hidden makes no such comparison: the shape was visible already, yet its full area is
// reported.
TEST_F(VectorioTest, SameXIsNoChangeButHiddenAlwaysMarks) {
    vectorio_vector_shape_t* s = rect(4, 4, 2, 2, palette())->draw_protocol_instance;
    vectorio_vector_shape_finish_refresh(s);
    common_hal_vectorio_vector_shape_set_x(s, 2);
    common_hal_vectorio_vector_shape_set_y(s, 2);
    EXPECT_TRUE(refresh(s).empty());
    common_hal_vectorio_vector_shape_set_hidden(s, false);
    EXPECT_EQ(refresh(s), (std::vector<std::vector<int>>{{2, 2, 6, 6}}));
}

TEST_F(VectorioTest, OutOfRangeCoordinateLeavesTheOldValue) {
    vectorio_vector_shape_t* s = rect(4, 4, 2, 2, palette())->draw_protocol_instance;
    raised_t r = catch_raise([&] { common_hal_vectorio_vector_shape_set_x(s, 40000); });
    EXPECT_NE(r.type, nullptr);
    // The old value survives, so the range is checked before anything is stored.
    EXPECT_EQ(s->x, 2);
}

TEST_F(VectorioTest, FillReportsFullCoverageOnlyWhenEveryPixelIsDrawnOpaquely) {
    _displayio_colorspace_t cs = {};
    cs.depth = 16;
    cs.bytes_per_cell = 2;
    cs.pixels_in_byte_share_row = true;
    // The return value and the mask are checked separately: a partly covered area sets some mask
    // bits yet must report false, or a group would stop before drawing the layers beneath.
    struct {
        bool transparent;
        displayio_area_t area;
        bool full;
        int drawn;
    } cases[] = {
        {false, A(1, 1, 3, 3), true, 4},   // inside the rectangle
        {false, A(0, 0, 4, 4), false, 9},  // the rectangle at (1, 1) leaves row 0 and column 0
        {true, A(1, 1, 3, 3), false, 0},   // its colour is transparent
    };
    for (const auto& c : cases) {
        vectorio_vector_shape_t* s = rect(3, 3, 1, 1, palette(c.transparent))->draw_protocol_instance;
        // The mask is declared inside the loop because each case needs it empty; bits left from an
        // earlier case would count as pixels already drawn. One word is enough for the largest
        // area, 4 x 4 = 16 pixels.
        uint32_t mask[1] = {0};
        uint16_t buffer[16] = {};
        bool full = vectorio_vector_shape_fill_area(s, &cs, &c.area, mask, reinterpret_cast<uint32_t*>(buffer));
        EXPECT_EQ(full, c.full);
        // In the second case the rectangle covers 1 to 4 on both axes, which is 3 x 3 = 9 of the
        // 16 pixels. In the transparent case no bit is set, so the layers below can still fill
        // those pixels.
        EXPECT_EQ(__builtin_popcount(mask[0]), c.drawn);
    }
}

TEST_F(VectorioTest, GroupRefusesAShapeTwiceAndErasesItWhenRemoved) {
    displayio_group_t* g = qx_obj_malloc<displayio_group_t>(&displayio_group_type);
    common_hal_displayio_group_construct(g, 1, 0, 0);
    vectorio_rectangle_t* r = rect(4, 3, 5, 6, palette());
    raised_t first = catch_raise([&] { common_hal_displayio_group_insert(g, 0, QX_OBJ_FROM_PTR(r)); });
    EXPECT_EQ(first.type, nullptr) << first.message;
    // The refused insert must leave the group as it was, which the length of 1 below confirms.
    raised_t again = catch_raise([&] { common_hal_displayio_group_insert(g, 1, QX_OBJ_FROM_PTR(r)); });
    EXPECT_STREQ(again.message.c_str(), "Layer already in a group");
    EXPECT_EQ(common_hal_displayio_group_get_len(g), 1u);
    // The shape now counts as drawn, so removing it leaves pixels to erase.
    displayio_group_finish_refresh(g);
    raised_t popped = catch_raise([&] { common_hal_displayio_group_pop(g, 0); });
    EXPECT_EQ(popped.type, nullptr) << popped.message;
    EXPECT_TRUE(g->item_removed);
    // The group keeps the removed shape's area, from (5, 6) to 5 + 4 and 6 + 3, because the shape
    // is no longer in the list to report it.
    EXPECT_EQ(areas(&g->dirty_area).front(), (std::vector<int>{5, 6, 9, 9}));
    // The mark that made the second insert fail is cleared by the pop, so the shape does not stay
    // tied to a group it has left.
    EXPECT_FALSE(r->draw_protocol_instance->in_group);
}

}  // namespace
