// The status line on the display terminal's status row: the version as far
// as the row's free columns take it. The title before it is "BLE:Off Done "
// here (the marker has no glyph in the built-in font; the BLE workflow is off).
#include <string>

#include "console_fixture.h"
#include "shared-module/displayio/legacy/TileGrid.h"
#include "supervisor/shared/display.h"
#include "supervisor/shared/status_bar.h"

namespace {

std::string status_row() {
    const displayio_tilegrid_t& bar = supervisor_terminal_status_bar_text_grid;
    std::string row;
    for (uint16_t x = 0; x < bar.width_in_tiles; ++x) {
        row += static_cast<char>(32 + common_hal_displayio_tilegrid_get_tile(&bar, x, 0));
    }
    return row;
}

}  // namespace

TEST_F(ConsoleTest, StatusRowCutsTheVersionToTheRow) {
    struct {
        uint16_t cells;
        const char* row;
    } cases[] = {
        {26, "BLE:Off Done 11.0.0-beta.0"},  // 13 free columns: the whole version
        {29, "BLE:Off Done 11.0.0-beta.0   "},
        {19, "BLE:Off Done 11.0.."},         // 6 free: its first 4 characters and ".."
        {15, "BLE:Off Done .."},             // 2 free: ".." alone
        {14, "BLE:Off Done.."},              // 1 free: ".." at the row's end
        {4, "BL.."},                         // the title already filled the row
        {2, ".."},
    };
    for (const auto& c : cases) {
        supervisor_status_bar_init();
        // The status bar is (width - 13) / 6 cells at scale 1.
        supervisor_stop_terminal();
        supervisor_start_terminal(static_cast<uint16_t>(13 + 6 * c.cells), 240);
        ASSERT_EQ(supervisor_terminal_status_bar_text_grid.width_in_tiles, c.cells);
        supervisor_status_bar_update();
        EXPECT_EQ(status_row(), c.row) << c.cells;
    }
    supervisor_stop_terminal();
}

TEST_F(ConsoleTest, StatusRowOffKeepsTheRowBlank) {
    supervisor_status_bar_init();
    supervisor_stop_terminal();
    supervisor_start_terminal(320, 240);
    supervisor_status_bar_update();
    EXPECT_EQ(status_row().substr(0, 13), "BLE:Off Done ");
    supervisor_status_bar_set_display(false);
    EXPECT_EQ(status_row(), std::string(51, ' '));
    supervisor_status_bar_set_display(true);
    EXPECT_EQ(status_row().substr(0, 13), "BLE:Off Done ");
    supervisor_stop_terminal();
}
