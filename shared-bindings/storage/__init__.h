// The storage module's implementation: mounts, who may write a volume, the
// USB drive switch and erasing the drive. Python-facing checks live in the
// binding; these raise only the errors their operation defines.
#pragma once

#include "py/obj.h"

extern const struct qx_obj_module_t storage_module;

void common_hal_storage_mount(qx_obj_t vfs_obj, const char* path, bool readonly);
void common_hal_storage_umount_path(const char* path);
void common_hal_storage_umount_object(qx_obj_t vfs_obj);
void common_hal_storage_remount(const char* path, bool readonly, bool disable_concurrent_write_protection);
qx_obj_t common_hal_storage_getmount(const char* path);
[[noreturn]] void common_hal_storage_erase_filesystem(bool extended);
void common_hal_storage_disable_usb_drive();
void common_hal_storage_unsafe_disable_usb_drive();
void common_hal_storage_enable_usb_drive();
