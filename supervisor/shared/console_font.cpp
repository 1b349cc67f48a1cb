/*
 * The console font probe: a temporary font with one cache slot on the port
 * heap, since no program (and so no collected heap) need be running.
 */
#include "supervisor/shared/console_font.h"

#include <cstring>

#include "shared-module/lvfontio/OnDiskFont.h"
#include "supervisor/shared/filesystem.h"
#include "supervisor/shared/settings.h"

namespace {

bool exists(fs_user_mount_t* v, const char* path) {
    bool is_dir = false;
    uint32_t size = 0;
    uint64_t mtime = 0;
    return supervisor_vfs_stat(v, path, &is_dir, &size, &mtime) == FR_OK && !is_dir;
}

// The setting's path when that file exists, else the default's when it does.
bool font_path(fs_user_mount_t* v, char* path) {
    if (settings_get_str("ZINNWORTH_TERMINAL_FONT", path, SUPERVISOR_CONSOLE_FONT_PATH_SIZE) == SETTINGS_OK &&
        exists(v, path)) {
        return true;
    }
    strcpy(path, SUPERVISOR_CONSOLE_FONT_DEFAULT);
    return exists(v, path);
}

}  // namespace

bool supervisor_console_font_choose(char* path, uint16_t* glyph_width, uint16_t* glyph_height) {
    fs_user_mount_t* v = filesystem_present() ? filesystem_zinnworth() : nullptr;
    if (v == nullptr || !font_path(v, path)) {
        return false;
    }
    lvfontio_ondiskfont_t probe;
    probe.base.type = &lvfontio_ondiskfont_type;
    common_hal_lvfontio_ondiskfont_construct(&probe, path, 1, false);
    if (common_hal_lvfontio_ondiskfont_deinited(&probe)) {
        return false;
    }
    bool full_width = false;
    bool usable = common_hal_lvfontio_ondiskfont_cache_glyph(&probe, ' ', &full_width) >= 0;
    if (usable) {
        common_hal_lvfontio_ondiskfont_get_dimensions(&probe, glyph_width, glyph_height);
    }
    common_hal_lvfontio_ondiskfont_deinit(&probe);
    return usable;
}
