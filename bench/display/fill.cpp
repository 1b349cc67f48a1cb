/*
 * Host time of full-screen fills, as a display's full refresh makes them: a
 * 320 x 240 RGB565 panel, the whole native area filled at once into one
 * buffer through a zeroed mask. Scenes are built by Python code run here:
 *
 *   bitmap-8   one 8-bit Bitmap over the screen through a 256-entry Palette
 *   bitmap-16  one 16-bit Bitmap through an RGB565 ColorConverter (the block copy)
 *   sprites    100 16 x 16 sprites of a 4-bit sheet with a transparent colour,
 *              moved by Python code before every fill
 *   bmp-24     a 24-bit BMP image through OnDiskBitmap (the file held in a
 *              BytesIO, so what is timed is the 64-byte cache and the decode,
 *              not a flash read)
 *
 * For the sprites the Python move of all 100 (an x and a y store each) is
 * timed on its own: that is the interpreter's share of animating them.
 * Each figure is the median over the frames. Usage: bench_display_fill [FRAMES]
 */
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "py/gc.h"
#include "py/lexer.h"
#include "py/nlr.h"
#include "py/objdict.h"
#include "py/objexcept.h"
#include "py/print.h"
#include "py/pystack.h"
#include "py/runtime.h"
#include "py/runtime_call.h"
#include "py/runtime_exec.h"
#include "shared-bindings/displayio/__init__.h"
#include "shared-module/displayio/legacy/OnDiskBitmap.h"
#include "shared-module/displayio/legacy/display_core.h"
#include "supervisor/port.h"
#include "supervisor/shared/background_callback.h"
#include "tests/unit/support/test_state.h"

namespace {

constexpr uint16_t panel_w = 320;
constexpr uint16_t panel_h = 240;

const char scenes[] = R"(
import displayio, io, struct

def bitmap_8():
    b = displayio.Bitmap(320, 240, 256)
    for y in range(240):
        for x in range(0, 320, 8):
            b[x, y] = (x + y) & 255
    p = displayio.Palette(256)
    for i in range(256):
        p[i] = i * 0x010203 & 0xFFFFFF
    g = displayio.Group()
    g.append(displayio.TileGrid(b, pixel_shader=p))
    return g, None

def bitmap_16():
    b = displayio.Bitmap(320, 240, 65536)
    for y in range(240):
        for x in range(0, 320, 8):
            b[x, y] = x * 97 + y * 13
    g = displayio.Group()
    g.append(displayio.TileGrid(b, pixel_shader=displayio.ColorConverter(input_colorspace=displayio.Colorspace.RGB565)))
    return g, None

def sprites():
    sheet = displayio.Bitmap(64, 16, 16)
    for y in range(16):
        for x in range(64):
            sheet[x, y] = (x ^ y) & 15
    p = displayio.Palette(16)
    for i in range(16):
        p[i] = i * 0x111111
    p.make_transparent(0)
    g = displayio.Group()
    grids = []
    for i in range(100):
        t = displayio.TileGrid(sheet, pixel_shader=p, tile_width=16, tile_height=16, default_tile=i & 3,
                               x=(i * 37) % 304, y=(i * 53) % 224)
        grids.append(t)
        g.append(t)
    frame = [0]
    def move():
        frame[0] += 1
        f = frame[0]
        for i, t in enumerate(grids):
            t.x = (i * 37 + f * 3) % 304
            t.y = (i * 53 + f * 2) % 224
    return g, move

def bmp_24():
    w, h = 320, 240
    row = bytes((x * 7 + c * 50) & 255 for x in range(w) for c in range(3))
    pixels = row * h
    header = struct.pack("<2sIHHIIiiHHIIiiII", b"BM", 54 + len(pixels), 0, 0, 54, 40, w, h, 1, 24, 0,
                         len(pixels), 2835, 2835, 0, 0)
    return io.BytesIO(header + pixels)

def show_odb(odb):
    g = displayio.Group()
    g.append(displayio.TileGrid(odb, pixel_shader=odb.pixel_shader))
    return g, None
)";

double ms_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void start_interpreter() {
    port_heap_init();
    qx_stack_set_top(test_stack_top());
    qx_stack_set_limit(512 * 1024);
    static uint8_t pystack[8192];
    static uint8_t heap[2 * 1024 * 1024];
    qx_pystack_init(pystack, pystack + sizeof pystack);
    gc_init(heap, heap + sizeof heap);
    background_callback_heap_ready();
    qx_init();
}

qx_obj_t global(qx_obj_t globals, const char* name) {
    return qx_obj_dict_get(globals, QX_OBJ_NEW_QSTR(qstr_from_str(name)));
}

// The file object made by bmp_24 as an OnDiskBitmap (whose Python constructor takes only a path), shown by show_odb.
qx_obj_t bmp_scene(qx_obj_t globals) {
    auto* odb = qx_obj_malloc<displayio_ondiskbitmap_t>(&displayio_ondiskbitmap_type);
    common_hal_displayio_ondiskbitmap_construct(odb, qx_call_function_0(global(globals, "bmp_24")));
    return qx_call_function_1(global(globals, "show_odb"), odb);
}

void bench_scene(qx_obj_t made, const char* label, int frames) {
    qx_obj_t* parts;
    qx_obj_get_array_fixed_n(made, 2, &parts);
    auto* root = static_cast<displayio_group_t*>(QX_OBJ_TO_PTR(parts[0]));
    displayio_display_core_t core = {};
    core.width = panel_w;
    core.height = panel_h;
    core.colorspace.depth = 16;
    core.colorspace.bytes_per_cell = 1;
    displayio_display_core_set_rotation(&core, 0);
    displayio_display_core_set_root_group(&core, root);
    std::vector<uint32_t> buffer(panel_w * panel_h / 2), mask(panel_w * panel_h / 32 + 1);
    std::vector<double> fills, moves;
    for (int i = 0; i < frames; ++i) {
        if (parts[1] != qx_const_none) {
            auto start = std::chrono::steady_clock::now();
            qx_call_function_0(parts[1]);
            moves.push_back(ms_since(start));
        }
        std::fill(mask.begin(), mask.end(), 0);
        auto start = std::chrono::steady_clock::now();
        (void)displayio_display_core_fill_area(&core, &core.area, mask.data(), buffer.data());
        fills.push_back(ms_since(start));
        displayio_group_finish_refresh(root);
    }
    release_display_core(&core);
    std::printf("%-10s fill %7.3f ms (%5.1f ns a pixel)", label, median(fills),
                median(fills) * 1e6 / (panel_w * panel_h));
    if (!moves.empty()) {
        std::printf("   Python move of 100 sprites %7.3f ms", median(moves));
    }
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    start_interpreter();
    nlr_buf_t nlr;
    if (nlr_push(&nlr) != 0) {
        qx_obj_print_exception(&qx_plat_print, nlr.ret_val);
        return 1;
    }
    qx_obj_t globals = qx_obj_new_dict(0);
    qx_lexer_t* lex = qx_lexer_new_from_str_len(QX_QSTR__lt_stdin_gt_, scenes, sizeof scenes - 1, 0);
    qx_parse_compile_execute(lex, QX_PARSE_FILE_INPUT, static_cast<qx_obj_dict_t*>(QX_OBJ_TO_PTR(globals)),
                             static_cast<qx_obj_dict_t*>(QX_OBJ_TO_PTR(globals)));
    bench_scene(qx_call_function_0(global(globals, "bitmap_8")), "bitmap-8", frames);
    bench_scene(qx_call_function_0(global(globals, "bitmap_16")), "bitmap-16", frames);
    bench_scene(qx_call_function_0(global(globals, "sprites")), "sprites", frames);
    bench_scene(bmp_scene(globals), "bmp-24", frames);
    nlr_pop();
    return 0;
}
