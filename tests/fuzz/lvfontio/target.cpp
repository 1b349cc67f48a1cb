// An LVGL font file on the simulated drive: the input is written to the
// volume as a file, opened as an OnDiskFont with a small cache, and every
// printable ASCII code point and a few taken from the input are looked up
// (full caches, reuse and full-width glyphs included), then released.
#include <string>

#include "py/obj.h"
#include "shared-module/lvfontio/OnDiskFont.h"
#include "supervisor/shared/filesystem.h"
#include "tests/fuzz/support.h"

namespace {

constexpr char font_path[] = "/fuzz.lvfontbin";

bool write_font(const uint8_t* data, size_t size) {
    supervisor_vfs_file_t file = {};
    uint32_t done = 0;
    if (supervisor_vfs_open_file(filesystem_zinnworth(), font_path,
                                 SUPERVISOR_VFS_FILE_WRITE | SUPERVISOR_VFS_FILE_CREATE_ALWAYS, 0, &file) != FR_OK) {
        return false;
    }
    bool ok = supervisor_vfs_write_file(&file, data, static_cast<uint32_t>(size), &done) == FR_OK;
    return supervisor_vfs_close_file(&file) == FR_OK && ok;
}

void look_up(lvfontio_ondiskfont_t* font, uint32_t codepoint) {
    bool full_width = false;
    int32_t slot = common_hal_lvfontio_ondiskfont_cache_glyph(font, codepoint, &full_width);
    if (slot >= 0 && (codepoint & 1) != 0) {
        common_hal_lvfontio_ondiskfont_release_glyph(font, static_cast<uint32_t>(slot));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tn_fuzz_start();
    // The board's flash, in memory here, formatted afresh.
    if (!filesystem_init(false, true)) {
        __builtin_trap();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!write_font(data, size)) {
        return 0;
    }
    tn_fuzz_run([&] {
        auto* font = qx_obj_malloc<lvfontio_ondiskfont_t>(&lvfontio_ondiskfont_type);
        common_hal_lvfontio_ondiskfont_construct(font, font_path, 40, true);
        for (uint32_t cp = 0x20; cp < 0x7F; ++cp) {
            look_up(font, cp);
        }
        for (size_t i = 0; i + 1 < size && i < 64; i += 2) {
            look_up(font, uint32_t{data[i]} << 8 | data[i + 1]);
        }
        common_hal_lvfontio_ondiskfont_deinit(font);
    });
    return 0;
}
