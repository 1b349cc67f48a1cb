// The mass-storage class's logical units: each names the registered disk
// (disk_access.h) it serves and the SCSI identity the host reads from
// INQUIRY. A unit must be added before the class is registered.
#pragma once

extern "C" {

struct usbd_msc_lun {
    const char* disk;
    const char* vendor;    // up to 8 characters
    const char* product;   // up to 16
    const char* revision;  // up to 4
};

// 0, -EINVAL for a bad record, -ENOMEM when all units are taken.
int usbd_msc_add_lun(const usbd_msc_lun* lun);
}
