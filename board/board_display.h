// The board's built-in display, when one is fitted: the console shows there
// from start-up, without user code.
#pragma once

// Builds the fitted display's bus and display and makes it primary.
void board_display_init();
