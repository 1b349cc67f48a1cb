// The os module's implementation: settings through the settings reader,
// random bytes from the platform's cryptographic source (there is no weaker
// fallback: a program asking for urandom wants unpredictable bytes), and
// syncing every FAT volume of the mount table.
#include "shared-bindings/os/__init__.h"

#include <cstring>

#include "extmod/vfs.h"
#include "extmod/vfs_fat.h"
#include "py/objstr.h"
#include "py/state.h"
#include "supervisor/shared/settings.h"
#include "zephyr/random/random.h"

qx_obj_t common_hal_os_path_abspath(qx_obj_t path) {
    return qx_vfs_abspath(path);
}

void common_hal_os_chdir(const char* path) {
    qx_vfs_chdir(qx_obj_new_str(path, strlen(path)));
}

qx_obj_t common_hal_os_getenv(const char* key, qx_obj_t default_val) {
    vstr_t text;
    vstr_init(&text, 32);
    if (settings_get_raw_vstr(key, &text) != SETTINGS_OK) {
        return default_val;
    }
    return qx_obj_new_str_from_vstr(&text);
}

bool common_hal_os_urandom(uint8_t* buffer, size_t length) {
    return length == 0 || sys_csrand_get(buffer, length) == 0;
}

void common_hal_os_sync() {
    for (qx_vfs_mount_t* m = QX_STATE_VM(vfs_mount_table); m != nullptr; m = m->next) {
        if (qx_obj_is_type(m->obj, &qx_fat_vfs_type)) {
            disk_ioctl(QX_OBJ_TO_PTR(m->obj), CTRL_SYNC, nullptr);
        }
    }
}
