// The console on a display of any size: the first four bytes are the
// display's width and height, the rest console output written through the
// serial layer in pieces. After the start, the status bar must lie within
// the one reserved row of the scroll area's width, and the scroll area's
// cells after it must fit the storage; the sanitizer build catches any
// write past it. Then the console is stopped (output must draw nothing) and
// started again.
#include <cstdlib>

#include "supervisor/shared/display.h"
#include "supervisor/shared/serial.h"
#include "tests/fuzz/support.h"

namespace {

void check_layout() {
    if (!supervisor_terminal_started()) {
        return;
    }
    const displayio_tilegrid_t& scroll = supervisor_terminal_scroll_area_text_grid;
    const displayio_tilegrid_t& status = supervisor_terminal_status_bar_text_grid;
    if (status.width_in_tiles > scroll.width_in_tiles || status.height_in_tiles != 1 ||
        scroll.height_in_tiles == 0 || scroll.tiles != status.tiles + scroll.width_in_tiles) {
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tn_fuzz_start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) {
        return 0;
    }
    auto width = static_cast<uint16_t>(data[0] | data[1] << 8);
    auto height = static_cast<uint16_t>(data[2] | data[3] << 8);
    tn_fuzz_run([&] {
        supervisor_start_terminal(width, height);
        check_layout();
        const char* text = reinterpret_cast<const char*>(data + 4);
        uint32_t len = static_cast<uint32_t>(size - 4);
        serial_write_substring(text, len);
        supervisor_stop_terminal();
        serial_write_substring(text, len);
        supervisor_start_terminal(height, width);
        check_layout();
        serial_write_substring(text, len);
        supervisor_stop_terminal();
    });
    return 0;
}
