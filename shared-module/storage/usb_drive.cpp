// The drive's USB switch. The saved USB-writable state belongs to the
// ZINNWORTH volume; it is kept only across one disable/enable pair.
#include "shared-module/storage/usb_drive.h"

#include "extmod/vfs_fat.h"
#include "supervisor/shared/filesystem.h"
#include "supervisor/shared/tick.h"
#include "supervisor/shared/usb.h"

namespace {

bool usb_is_enabled = true;
bool restore_usb_writable = false;
bool usb_writable_before_disable = false;

// The host needs a moment to notice that the medium changed.
void wait_for_host() {
    if (usb_connected()) {
        qx_hal_delay_ms(2500);
    }
}

}  // namespace

bool storage_usb_enabled() {
    return usb_is_enabled;
}

void storage_usb_set_defaults() {
    usb_is_enabled = true;
}

void usb_drive_forget_saved_writable() {
    restore_usb_writable = false;
}

void usb_drive_set_enabled(bool enabled) {
    fs_user_mount_t* volume = filesystem_zinnworth();
    if (!enabled) {
        if (usb_is_enabled) {
            usb_writable_before_disable = volume != nullptr && filesystem_is_writable_by_usb(volume);
            restore_usb_writable = true;
        }
        usb_is_enabled = false;
        wait_for_host();
        if (volume != nullptr) {
            filesystem_set_writable_by_usb(volume, false);
        }
        usb_msc_release_zinnworth_lock();
        return;
    }
    if (restore_usb_writable && volume != nullptr) {
        filesystem_set_writable_by_usb(volume, usb_writable_before_disable);
    }
    restore_usb_writable = false;
    usb_is_enabled = true;
    wait_for_host();
}
