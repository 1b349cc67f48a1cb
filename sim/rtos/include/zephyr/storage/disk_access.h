// Disks registered by name. A driver registers its operations; the stack's
// mass-storage class then reaches the disk only through the disk_access_*
// calls, which find it by name.
#pragma once

#include <cstdint>

extern "C" {

enum : int {
    DISK_STATUS_OK = 0,
    DISK_STATUS_UNINIT = 1,
    DISK_STATUS_NOMEDIA = 2,
    DISK_STATUS_WR_PROTECT = 4,
};

enum : uint8_t {
    DISK_IOCTL_GET_SECTOR_COUNT = 1,
    DISK_IOCTL_GET_SECTOR_SIZE = 2,
    DISK_IOCTL_GET_ERASE_BLOCK_SZ = 4,
    DISK_IOCTL_CTRL_SYNC = 5,
    DISK_IOCTL_CTRL_INIT = 6,
    DISK_IOCTL_CTRL_DEINIT = 7,
};

struct disk_info;

struct disk_operations {
    int (*init)(disk_info* disk);
    int (*status)(disk_info* disk);
    int (*read)(disk_info* disk, uint8_t* data_buf, uint32_t start_sector, uint32_t num_sector);
    int (*write)(disk_info* disk, const uint8_t* data_buf, uint32_t start_sector, uint32_t num_sector);
    int (*ioctl)(disk_info* disk, uint8_t cmd, void* buff);
};

struct disk_info {
    const char* name;
    const disk_operations* ops;
};

// 0, or -EINVAL (bad record) / -EALREADY (name taken).
int disk_access_register(disk_info* disk);

int disk_access_init(const char* name);
int disk_access_status(const char* name);
int disk_access_read(const char* name, uint8_t* data_buf, uint32_t start_sector, uint32_t num_sector);
int disk_access_write(const char* name, const uint8_t* data_buf, uint32_t start_sector, uint32_t num_sector);
int disk_access_ioctl(const char* name, uint8_t cmd, void* buff);
}
