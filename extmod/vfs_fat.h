// A mounted FAT volume and its block-device record.
//
// Call slots of a native device hold {no method, the device's self pointer,
// the native function}; those of a Python device hold {method, self, room for
// the arguments}. The volume's `drv` points back at the mount object, so the
// disk callbacks find the record from the FAT layer's volume.
#pragma once

#include <cstdint>

#include "lib/fatfs/fatfs.h"
#include "py/obj.h"

enum : uint16_t {
    VOLUME_FLAG_NATIVE_DEVICE = 0x01,
    VOLUME_FLAG_OWNS_OBJECT = 0x02,
    VOLUME_FLAG_HAS_CONTROL = 0x04,
    VOLUME_FLAG_UNFORMATTED = 0x08,
    VOLUME_FLAG_USB_WRITABLE = 0x10,
    VOLUME_FLAG_CONCURRENT_WRITE_GUARD = 0x20,
    VOLUME_FLAG_LOCKED = 0x40,
    VOLUME_FLAG_BYPASS_WRITE_GUARD = 0x80,
};

enum : uint32_t {
    BLOCKDEV_CTRL_INIT = 1,
    BLOCKDEV_CTRL_DEINIT = 2,
    BLOCKDEV_CTRL_SYNC = 3,
    BLOCKDEV_CTRL_COUNT = 4,
    BLOCKDEV_CTRL_SIZE = 5,
};

typedef int (*qx_vfs_native_read_t)(void* self, uint8_t* dest, uint32_t block, uint32_t count);
typedef int (*qx_vfs_native_write_t)(void* self, const uint8_t* src, uint32_t block, uint32_t count);
typedef bool (*qx_vfs_native_ioctl_t)(void* self, uint32_t op, uint32_t arg, uint32_t* out);

struct qx_vfs_blockdev_t {
    uint16_t flags;
    uint32_t block_size;
    qx_obj_t readblocks[5];
    qx_obj_t writeblocks[5];
    union {
        qx_obj_t ioctl[4];
        struct {
            qx_obj_t sync[2];
            qx_obj_t count[2];
        } old;
    } u;
};

struct fs_user_mount_t {
    qx_obj_base_t base;
    qx_vfs_blockdev_t blockdev;
    FATFS fatfs;
    int8_t lock_count;
};

extern const qx_obj_type_t qx_fat_vfs_type;

// The adaptor's path for devices written in Python (native devices are called
// directly by the disk callbacks). Results as for the native functions; the
// control call answers true with `out` set when the device handled `op`.
int qx_vfs_blockdev_read_python(qx_vfs_blockdev_t* bd, uint32_t block, uint32_t count, uint8_t* buf);
int qx_vfs_blockdev_write_python(qx_vfs_blockdev_t* bd, uint32_t block, uint32_t count, const uint8_t* buf);
bool qx_vfs_blockdev_ioctl_python(qx_vfs_blockdev_t* bd, uint32_t op, uint32_t arg, uint32_t* out);
