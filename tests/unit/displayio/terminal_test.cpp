// The terminal over a font that has no glyph at all, not even a space (the
// console can be handed such a font; Python code cannot): clearing, erasing
// and scrolling count the cells to blank, so each ends at once, drawing
// nothing, while the cursor still moves. And a status bar without cells
// takes no title rather than dividing by its width.
#include <gtest/gtest.h>

#include <cstring>

#include "shared-bindings/terminalio/__init__.h"
#include "shared-module/terminalio/Terminal.h"
#include "supervisor/shared/terminal_font.h"
#include "tests/unit/displayio/fixture.h"
#include "tests/unit/support/raised.h"

namespace {

class TerminalTest : public LayerFixture {
protected:
    displayio_tilegrid_t* sheet_grid(uint16_t w, uint16_t h) {
        // The font sheet's tile count, so that any index it holds is in range.
        displayio_bitmap_t* b = bitmap(570, 12, 1);
        return grid(b, 6, 12, w, h);
    }
    size_t write(terminalio_terminal_obj_t* t, const char* text) {
        return common_hal_terminalio_terminal_write(t, reinterpret_cast<const uint8_t*>(text), strlen(text));
    }
};

TEST_F(TerminalTest, AFontWithoutASpaceStillClearsAndScrolls) {
    raised_t r = catch_raise([&] {
        displayio_tilegrid_t* g = sheet_grid(5, 3);
        common_hal_displayio_tilegrid_set_tile(g, 2, 1, 7);
        auto* t = qx_obj_malloc<terminalio_terminal_obj_t>(&terminalio_terminal_type);
        common_hal_terminalio_terminal_construct(t, g, qx_const_none, nullptr);
        EXPECT_EQ(g->top_left_y, 1);
        EXPECT_EQ(write(t, "abc\x1b[K\x1b[2J"), 10u);
        EXPECT_EQ(g->top_left_y, 0);
        EXPECT_EQ(write(t, "\n\n\n\tq\r\n"), 7u);
        EXPECT_EQ(common_hal_terminalio_terminal_get_cursor_x(t), 0);
        EXPECT_EQ(common_hal_terminalio_terminal_get_cursor_y(t), 1);
        EXPECT_EQ(g->top_left_y, 2);
        // Nothing was drawn over the cell set before.
        EXPECT_EQ(common_hal_displayio_tilegrid_get_tile(g, 2, 1), 7);
    });
    EXPECT_EQ(r.type, nullptr) << r.message;
}

TEST_F(TerminalTest, AStatusBarWithoutCellsTakesNoTitle) {
    raised_t r = catch_raise([&] {
        displayio_tilegrid_t* g = sheet_grid(4, 2);
        displayio_tilegrid_t* bar = sheet_grid(0, 1);
        auto* t = qx_obj_malloc<terminalio_terminal_obj_t>(&terminalio_terminal_type);
        common_hal_terminalio_terminal_construct(t, g, QX_OBJ_FROM_PTR(&supervisor_terminal_font), bar);
        EXPECT_EQ(write(t, "\x1b]0;title\x1b\\x"), 12u);
        EXPECT_EQ(common_hal_terminalio_terminal_get_cursor_x(t), 1);
        EXPECT_EQ(common_hal_displayio_tilegrid_get_tile(g, 0, 0), 'x' - 32);
    });
    EXPECT_EQ(r.type, nullptr) << r.message;
}

}  // namespace
