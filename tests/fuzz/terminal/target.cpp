// The terminal over any bytes written to it: a scroll area and a status bar
// of odd sizes over the console font, the input cut into writes at sizes
// taken from its first byte (so sequences and UTF-8 characters straddle
// writes), and after each write the cursor and status positions checked to
// lie inside their grids.
#include <algorithm>
#include <cstdlib>

#include "py/obj.h"
#include "py/runtime_call.h"
#include "shared-module/terminalio/Terminal.h"
#include "tests/fuzz/support.h"

namespace {

qx_obj_t glue_new = QX_OBJ_NULL;

void check_inside(const terminalio_terminal_obj_t* t) {
    const displayio_tilegrid_t* g = t->scroll_area;
    if (t->cursor_x >= g->width_in_tiles || t->cursor_y >= g->height_in_tiles) {
        abort();
    }
    const displayio_tilegrid_t* bar = t->status_bar;
    if (t->status_y < bar->height_in_tiles ? t->status_x >= bar->width_in_tiles : t->status_y != bar->height_in_tiles) {
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tn_fuzz_start();
    glue_new = tn_fuzz_glue(
        "import displayio, terminalio\n"
        "palette = displayio.Palette(2)\n"
        "def run(b):\n"
        "    def grid(w, h):\n"
        "        return displayio.TileGrid(terminalio.FONT.bitmap, pixel_shader=palette, width=w, height=h,\n"
        "                                  tile_width=6, tile_height=12)\n"
        "    return terminalio.Terminal(grid(7, 3), terminalio.FONT, status_bar=grid(5, 1))\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tn_fuzz_run([&] {
        auto* t = static_cast<terminalio_terminal_obj_t*>(QX_OBJ_TO_PTR(qx_call_function_1(glue_new, qx_const_none)));
        size_t chunk = size == 0 ? 1 : data[0] % 16 + 1;
        for (size_t at = std::min<size_t>(size, 1); at < size; at += chunk) {
            common_hal_terminalio_terminal_write(t, data + at, std::min(chunk, size - at));
            check_inside(t);
        }
    });
    return 0;
}
