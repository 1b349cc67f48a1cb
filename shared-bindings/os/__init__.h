// The os module's implementation, for the module and for the supervisor
// (the VM start changes to "/", storage makes mount paths absolute). The
// path operations themselves are the virtual filesystem's (extmod/vfs.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/obj.h"

extern const struct qx_obj_module_t os_module;

qx_obj_t common_hal_os_path_abspath(qx_obj_t path);
void common_hal_os_chdir(const char* path);
// The raw text of key in the settings file as a str, or default_val on any settings error.
qx_obj_t common_hal_os_getenv(const char* key, qx_obj_t default_val);
// False when the random source fails.
bool common_hal_os_urandom(uint8_t* buffer, size_t length);
// Asks the disk of every mounted FAT volume to sync.
void common_hal_os_sync();
