// Group without a display: the transform handed to members, moves and scale
// changes, hiding, removal erases, refresh-area pruning, the read-only rule
// and the order in which members fill a chunk.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "py/obj.h"
#include "py/objlist.h"
#include "py/runtime.h"
#include "shared-module/displayio/legacy/Group.h"
#include "tests/unit/displayio/fixture.h"
#include "tests/unit/support/raised.h"

namespace {

// Builds small layer trees on the interpreter heap. A new group has no transform until a test
// hands it one with displayio_group_update_transform, which stands in for being shown on a
// display.
class GroupTest : public LayerFixture {
protected:
    displayio_group_t* group(uint16_t scale = 1, int16_t x = 0, int16_t y = 0) {
        auto* g = qx_obj_malloc<displayio_group_t>(&displayio_group_type);
        common_hal_displayio_group_construct(g, scale, x, y);
        return g;
    }
    // A 2 x 2 one-tile grid whose every pixel is value.
    displayio_tilegrid_t* solid(uint32_t value, int16_t x = 0, int16_t y = 0) {
        displayio_bitmap_t* b = bitmap(2, 2, 32);
        // The fill keeps 16 bits of the value, so the small numbers used to tell the grids apart
        // come through whole.
        common_hal_displayio_bitmap_fill(b, value);
        return grid(b, 2, 2, 1, 1, qx_const_none, x, y);
    }
    // Inserting at the current length puts the layer last, which makes it the topmost one.
    void append(displayio_group_t* g, void* layer) {
        common_hal_displayio_group_insert(g, common_hal_displayio_group_get_len(g), QX_OBJ_FROM_PTR(layer));
    }
    // A group holding one grid, and a second grid in no group.
    struct holder_t {
        displayio_group_t* group;
        displayio_tilegrid_t* member;
        displayio_tilegrid_t* spare;
    };
    // Does its own catch_raise, because the tests that use it check for exceptions one call at a
    // time. A failure here is recorded, but the holder is still returned.
    holder_t one_member() {
        holder_t h = {};
        raised_t made = catch_raise([&] {
            h = {group(), solid(1), solid(2)};
            append(h.group, h.member);
        });
        EXPECT_EQ(made.type, nullptr) << made.message;
        return h;
    }
};

// The plain parent: origin at 0, one native column or row for each pixel, nothing mirrored or
// transposed. Results under it show the group's own x, y and scale directly.
const displayio_buffer_transform_t upright = {0, 0, 1, 1, 1, 0, 0, false, false, false};
// A 320 x 240 panel turned 90 degrees: native columns run down the logical y.
const displayio_buffer_transform_t turned = {240, 0, -1, 1, 1, 0, 0, true, false, true};

// Picks out the members that the tests compare. x and y come out unsigned, so a group at -4 reads
// as 65536 - 4 = 65532.
std::vector<int> fields(const displayio_buffer_transform_t& t) {
    return {t.x, t.y, t.dx, t.dy, t.scale, t.mirror_x, t.transpose_xy};
}

// The corners are signed, so an area that starts off the screen reads as a negative number here,
// unlike the transform's origin.
std::vector<int> box(const displayio_area_t& a) {
    return {a.x1, a.y1, a.x2, a.y2};
}

// Under the turned parent, a scale-2 group at (3, 4) gets x = 240 - 4 = 236 and y = 0 + 3 = 3,
// with steps of -2 and 2. Scale 300 keeps its low 8 bits, 300 - 256 = 44. A parent of scale 0
// counts as no parent at all.
TEST_F(GroupTest, TransformHandedToMembers) {
    struct Case {
        const displayio_buffer_transform_t* parent;
        uint16_t scale;
        int16_t x, y;
        std::vector<int> expected;  // x, y, dx, dy, scale, mirror_x, transpose_xy
    };
    const displayio_buffer_transform_t stopped = {5, 5, 1, 1, 0, 0, 0, false, false, false};
    const std::vector<Case> cases = {
        {&upright, 2, 3, 0, {3, 0, 2, 2, 2, 0, 0}},
        {&upright, 1, -4, 7, {65532, 7, 1, 1, 1, 0, 0}},
        {&turned, 2, 3, 4, {236, 3, -2, 2, 2, 1, 1}},  // x runs down, y runs left
        {&upright, 300, 0, 0, {0, 0, 44, 44, 44, 0, 0}},  // products keep 8 bits
        {nullptr, 2, 3, 4, {0, 0, 0, 0, 0, 0, 0}},
        {&stopped, 2, 3, 4, {0, 0, 0, 0, 0, 0, 0}},
    };
    raised_t r = catch_raise([&] {
        for (const Case& c : cases) {
            displayio_group_t* g = group(c.scale, c.x, c.y);
            displayio_group_update_transform(g, c.parent);
            EXPECT_EQ(fields(g->absolute_transform), c.expected) << c.scale << " " << c.x << " " << c.y;
            // A group is active exactly when its resulting scale, the fifth field, is not 0.
            EXPECT_EQ(g->active, c.expected[4] != 0);
        }
        // A grid at x = 1 in a scale-2 group at x = 3 starts at column 5 with 2 x 2 pixels.
        displayio_group_t* g = group(2, 3, 0);
        displayio_group_update_transform(g, &upright);
        displayio_tilegrid_t* t = solid(9, 1, 0);
        // Members get the group's transform as they are added, so the grid's area is known at
        // once: x starts at 3 + 2 * 1 = 5 and spans 2 pixels of 2 columns.
        append(g, t);
        EXPECT_EQ(box(t->current_area), (std::vector<int>{5, 0, 9, 4}));
        // Nesting multiplies: scale 3 inside scale 2 steps 6 columns a pixel.
        displayio_group_t* inner = group(3, 1, 1);
        append(g, inner);
        EXPECT_EQ(fields(inner->absolute_transform), (std::vector<int>{5, 2, 6, 6, 6, 0, 0}));
        // The grid is member 0, so this takes out the inner group. Removal must reset its
        // transform, or the group would go on acting as if it were on the display.
        common_hal_displayio_group_pop(g, 1);
        EXPECT_EQ(fields(inner->absolute_transform), (std::vector<int>{0, 0, 0, 0, 0, 0, 0}));
        EXPECT_FALSE(inner->in_group);
    });
    EXPECT_EQ(r.type, nullptr) << r.message;
}

// Checks that a move or rescale updates the stored transform and passes it down to members already
// in the group, without a new call to update_transform.
TEST_F(GroupTest, MovesAndScaleChanges) {
    raised_t r = catch_raise([&] {
        // Scale 3 under the root: dx = 3, and a step of 5 in x moves 5 columns.
        displayio_group_t* g = group(3, 0, 0);
        displayio_group_update_transform(g, &upright);
        displayio_tilegrid_t* t = solid(1);
        append(g, t);
        common_hal_displayio_group_set_x(g, 5);
        EXPECT_EQ(fields(g->absolute_transform), (std::vector<int>{5, 0, 3, 3, 3, 0, 0}));
        EXPECT_EQ(box(t->current_area), (std::vector<int>{5, 0, 11, 6}));
        // The group's origin wraps to 65534 while the grid's corners are signed: 6 rows starting
        // at -2 end at 4.
        common_hal_displayio_group_set_y(g, -2);
        EXPECT_EQ(box(t->current_area), (std::vector<int>{5, -2, 11, 4}));
        // A scale change replaces the old factor and does not multiply onto it: the step goes from
        // 3 to 2, and the grid shrinks to 4 by 4 with its corner still at (5, -2).
        common_hal_displayio_group_set_scale(g, 2);
        EXPECT_EQ(fields(g->absolute_transform), (std::vector<int>{5, 65534, 2, 2, 2, 0, 0}));
        EXPECT_EQ(box(t->current_area), (std::vector<int>{5, -2, 9, 2}));

        // Transposed: x moves the native y, y moves the native x backwards.
        displayio_group_t* side = group(1, 0, 0);
        displayio_group_update_transform(side, &turned);
        // With a step of -1 in native x, y = 4 gives 240 - 4 = 236, while x = 10 goes to native y
        // as 10.
        common_hal_displayio_group_set_x(side, 10);
        common_hal_displayio_group_set_y(side, 4);
        EXPECT_EQ(fields(side->absolute_transform), (std::vector<int>{236, 10, -1, 1, 1, 1, 1}));

        // A group on no display keeps its zero transform when moved.
        displayio_group_t* loose = group(2, 0, 0);
        common_hal_displayio_group_set_x(loose, 7);
        common_hal_displayio_group_set_scale(loose, 4);
        EXPECT_EQ(fields(loose->absolute_transform), (std::vector<int>{0, 0, 0, 0, 0, 0, 0}));
        // The moves made while off the display were remembered, so the transform now combines x =
        // 7 and scale 4 with the parent.
        displayio_group_update_transform(loose, &upright);
        EXPECT_EQ(fields(loose->absolute_transform), (std::vector<int>{7, 0, 4, 4, 4, 0, 0}));
    });
    EXPECT_EQ(r.type, nullptr) << r.message;
}

// Walks one tree through removal, hiding and showing. Each finish_refresh settles the areas
// reported before it, so the following list holds just what the next change caused.
TEST_F(GroupTest, RemovalAndHidingErase) {
    raised_t r = catch_raise([&] {
        displayio_group_t* root = group();
        displayio_group_update_transform(root, &upright);
        displayio_tilegrid_t* a = solid(1, 0, 0);
        displayio_tilegrid_t* b = solid(2, 10, 0);
        displayio_group_t* sub = group(1, 20, 0);
        displayio_tilegrid_t* c = solid(3, 0, 5);
        append(root, a);
        append(root, b);
        append(root, sub);
        append(sub, c);
        // Bottom layer first: the walk prepends from the top down.
        EXPECT_EQ(areas(displayio_group_get_refresh_areas(root, nullptr)),
                  (std::vector<std::vector<int>>{{0, 0, 2, 2}, {10, 0, 12, 2}, {20, 5, 22, 7}}));
        displayio_group_finish_refresh(root);
        EXPECT_TRUE(areas(displayio_group_get_refresh_areas(root, nullptr)).empty());

        // The removed grid and the removed subgroup's drawing are erased once.
        common_hal_displayio_group_pop(root, 1);
        common_hal_displayio_group_pop(root, 1);
        EXPECT_EQ(areas(displayio_group_get_refresh_areas(root, nullptr)),
                  (std::vector<std::vector<int>>{{10, 0, 22, 7}}));
        displayio_group_finish_refresh(root);
        EXPECT_TRUE(areas(displayio_group_get_refresh_areas(root, nullptr)).empty());

        // Hiding erases each drawn grid once; showing redraws it whole.
        append(root, sub);
        (void)displayio_group_get_refresh_areas(root, nullptr);
        // Settles the redraw caused by adding the subgroup back, so that the hiding below is the
        // sole source of areas.
        displayio_group_finish_refresh(root);
        common_hal_displayio_group_set_hidden(root, true);
        // The mark must reach through the subgroup to its grid, not just to the direct members,
        // since each grid reports its own area to erase.
        EXPECT_TRUE(a->hidden_by_parent && c->hidden_by_parent && sub->hidden_by_parent);
        EXPECT_EQ(areas(displayio_group_get_refresh_areas(root, nullptr)),
                  (std::vector<std::vector<int>>{{0, 0, 2, 2}, {20, 5, 22, 7}}));
        displayio_group_finish_refresh(root);
        EXPECT_TRUE(areas(displayio_group_get_refresh_areas(root, nullptr)).empty());
        common_hal_displayio_group_set_hidden(root, false);
        EXPECT_EQ(areas(displayio_group_get_refresh_areas(root, nullptr)),
                  (std::vector<std::vector<int>>{{0, 0, 2, 2}, {20, 5, 22, 7}}));
        // A member hidden itself stays hidden when its parent shows again.
        common_hal_displayio_group_set_hidden(sub, true);
        common_hal_displayio_group_set_hidden(root, true);
        common_hal_displayio_group_set_hidden(root, false);
        EXPECT_TRUE(c->hidden_by_parent);
        // A grid added to a hidden group is hidden by it.
        displayio_tilegrid_t* d = solid(4);
        append(sub, d);
        EXPECT_TRUE(d->hidden_by_parent);
    });
    EXPECT_EQ(r.type, nullptr) << r.message;
}

// An area wholly inside another is dropped wherever it stands in the list, while partial overlaps
// stay as they are. Of two equal areas one remains. In the fifth case the 8 x 8 box removes both
// areas before it and the one after it, and the survivors keep their order.
TEST_F(GroupTest, PruningDropsContainedAreas) {
    struct Case {
        std::vector<std::vector<int>> in, out;
    };
    const std::vector<Case> cases = {
        {{{0, 0, 10, 10}, {2, 2, 5, 5}}, {{0, 0, 10, 10}}},
        {{{2, 2, 5, 5}, {0, 0, 10, 10}}, {{0, 0, 10, 10}}},
        {{{1, 1, 3, 3}, {1, 1, 3, 3}}, {{1, 1, 3, 3}}},
        {{{0, 0, 4, 4}, {3, 3, 6, 6}}, {{0, 0, 4, 4}, {3, 3, 6, 6}}},
        {{{1, 1, 2, 2}, {5, 5, 6, 6}, {0, 0, 8, 8}, {2, 2, 3, 3}}, {{0, 0, 8, 8}}},
        {{{0, 0, 2, 2}, {4, 4, 9, 9}, {5, 5, 6, 6}, {0, 0, 1, 1}}, {{0, 0, 2, 2}, {4, 4, 9, 9}}},
    };
    raised_t r = catch_raise([&] {
        // The group is empty and adds no areas of its own, so the result is the given list after
        // pruning.
        displayio_group_t* g = group();
        for (const Case& c : cases) {
            std::vector<displayio_area_t> list;
            for (const auto& a : c.in) {
                list.push_back(A(a[0], a[1], a[2], a[3]));
            }
            // Linked once the vector is full, because push_back may move the elements and leave
            // earlier pointers dangling. The last next stays null from A and ends the list.
            for (size_t i = 0; i + 1 < list.size(); ++i) {
                list[i].next = &list[i + 1];
            }
            EXPECT_EQ(areas(displayio_group_get_refresh_areas(g, list.data())), c.out);
        }
    });
    EXPECT_EQ(r.type, nullptr) << r.message;
}

TEST_F(GroupTest, ReadOnlyRefusesEveryChange) {
    holder_t h = one_member();
    displayio_group_t* g = h.group;
    displayio_tilegrid_t* spare = h.spare;
    // Set directly on the group after it has a member, since adding one would be refused from here
    // on.
    g->readonly = true;
    // Held as functions so that one loop can expect the same exception from each. They run later,
    // in order, on the same group, so a change that slipped through would remain visible to the
    // checks below.
    const std::vector<std::function<void()>> changes = {
        [&] { common_hal_displayio_group_set_x(g, 1); },
        [&] { common_hal_displayio_group_set_y(g, 1); },
        [&] { common_hal_displayio_group_set_scale(g, 2); },
        [&] { common_hal_displayio_group_set_hidden(g, true); },
        [&] { append(g, spare); },
        [&] { common_hal_displayio_group_pop(g, 0); },
        [&] { common_hal_displayio_group_set(g, 0, QX_OBJ_FROM_PTR(spare)); },
    };
    for (const auto& change : changes) {
        EXPECT_RAISES(change(), qx_type_RuntimeError, "Read-only");
    }
    // A length of 1 shows that neither the append nor the pop took effect, and the spare grid must
    // not be marked as belonging to a group that refused it.
    EXPECT_EQ(common_hal_displayio_group_get_len(g), 1u);
    EXPECT_FALSE(spare->in_group);
    // Setting what is already there is no change.
    raised_t same = catch_raise([&] {
        common_hal_displayio_group_set_x(g, 0);
        common_hal_displayio_group_set_scale(g, 1);
        common_hal_displayio_group_set_hidden(g, false);
    });
    EXPECT_EQ(same.type, nullptr) << same.message;
}

// Each bad layer has to be refused before anything is altered. Replacing slot 0 with the grid
// already there is the delicate case: taking the old member out first would make the new one look
// free.
TEST_F(GroupTest, FailedAddsChangeNothing) {
    holder_t h = one_member();
    displayio_group_t* g = h.group;
    displayio_tilegrid_t* kept = h.member;
    EXPECT_RAISES(common_hal_displayio_group_set(g, 0, QX_OBJ_FROM_PTR(kept)), qx_type_ValueError,
                  "Layer already in a group");
    EXPECT_RAISES(common_hal_displayio_group_insert(g, 0, QX_OBJ_NEW_SMALL_INT(3)), qx_type_ValueError,
                  "Layer must be a Group or TileGrid subclass");
    // A group cannot hold itself. It is refused with the same message even though its in_group
    // flag is false, and the flag must still be false afterwards.
    EXPECT_RAISES(append(g, g), qx_type_ValueError, "Layer already in a group");
    EXPECT_EQ(common_hal_displayio_group_get_len(g), 1u);
    EXPECT_EQ(common_hal_displayio_group_get(g, 0), QX_OBJ_FROM_PTR(kept));
    EXPECT_TRUE(kept->in_group);
    EXPECT_FALSE(g->in_group);
}

// The subgroup is added last and so lies on top. Its grid covers columns 1 and 2, the lower grid
// columns 0 and 1, and in the shared column 1 the value 2 wins.
TEST_F(GroupTest, FillTopLayerFirst) {
    raised_t r = catch_raise([&] {
        displayio_group_t* root = group();
        displayio_group_update_transform(root, &upright);
        displayio_group_t* sub = group(1, 1, 0);
        append(root, solid(1, 0, 0));
        append(root, sub);
        append(sub, solid(2, 0, 0));
        _displayio_colorspace_t cs = {};
        // At 32 bits each pixel is one word of the buffer, and the grids have no shader, so the
        // bitmap values appear unchanged.
        cs.depth = 32;
        auto fill = [&](const displayio_area_t& chunk, bool* covered) {
            // Both vectors start at zero, so a pixel that no layer draws reads 0. One mask word
            // holds a bit for each of 32 pixels, ample for these chunks of 4; a larger chunk would
            // need more words.
            std::vector<uint32_t> buffer(displayio_area_size(&chunk)), mask(1);
            *covered = displayio_group_fill_area(root, &cs, &chunk, mask.data(), buffer.data());
            return buffer;
        };
        bool covered = false;
        // Column 3 lies beyond both grids, so it stays 0 and the chunk is reported as not fully
        // covered.
        EXPECT_EQ(fill(A(0, 0, 4, 1), &covered), (std::vector<uint32_t>{1, 2, 2, 0}));
        EXPECT_FALSE(covered);
        // This chunk lies entirely within the top grid, so that layer alone covers it.
        EXPECT_EQ(fill(A(1, 0, 3, 2), &covered), (std::vector<uint32_t>{2, 2, 2, 2}));
        EXPECT_TRUE(covered);
        // With the top layer hidden, column 1 shows the lower grid again and column 2 is empty.
        // Hiding the root as well leaves nothing drawn.
        common_hal_displayio_group_set_hidden(sub, true);
        EXPECT_EQ(fill(A(0, 0, 4, 1), &covered), (std::vector<uint32_t>{1, 1, 0, 0}));
        common_hal_displayio_group_set_hidden(root, true);
        EXPECT_EQ(fill(A(0, 0, 4, 1), &covered), (std::vector<uint32_t>{0, 0, 0, 0}));
        EXPECT_FALSE(covered);
    });
    EXPECT_EQ(r.type, nullptr) << r.message;
}

}  // namespace
