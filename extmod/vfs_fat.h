// A mounted FAT volume, its block-device record and its files.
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
    // Asked of native devices only, at the start of every call into the FAT
    // layer: an answer other than 0 says the medium is gone or changed, and
    // the volume is mounted again before anything is served from its buffers.
    BLOCKDEV_CTRL_STATUS = 6,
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
extern const qx_obj_type_t qx_type_vfs_fat_fileio;
extern const qx_obj_type_t qx_type_vfs_fat_textio;

struct pyb_file_obj_t {
    qx_obj_base_t base;
    FIL fp;
    bool holds_lock;
};

// The OSError number of a FAT result.
int qx_vfs_fat_errno(FRESULT res);
[[noreturn]] void qx_vfs_fat_raise(FRESULT res);

// open(path, mode) of a mounted volume.
qx_obj_t qx_vfs_fat_file_open(fs_user_mount_t* vfs, qx_obj_t path, qx_obj_t mode);

// Sets up `bd` for a device object: native for the SD card, else through its methods.
void qx_vfs_blockdev_init(qx_vfs_blockdev_t* bd, qx_obj_t device);
int qx_vfs_blockdev_read(qx_vfs_blockdev_t* bd, uint32_t block, uint32_t count, uint8_t* buf);
int qx_vfs_blockdev_write(qx_vfs_blockdev_t* bd, uint32_t block, uint32_t count, const uint8_t* buf);
qx_obj_t qx_vfs_blockdev_ioctl(qx_vfs_blockdev_t* bd, uint32_t op, uint32_t arg);

// The adaptor's path for devices written in Python (native devices are called
// directly by the disk callbacks). Results as for the native functions; the
// control call answers true with `out` set when the device handled `op`.
int qx_vfs_blockdev_read_python(qx_vfs_blockdev_t* bd, uint32_t block, uint32_t count, uint8_t* buf);
int qx_vfs_blockdev_write_python(qx_vfs_blockdev_t* bd, uint32_t block, uint32_t count, const uint8_t* buf);
bool qx_vfs_blockdev_ioctl_python(qx_vfs_blockdev_t* bd, uint32_t op, uint32_t arg, uint32_t* out);
