/*
 * Flash partitions as the firmware sees them: open a partition by id, read,
 * program and erase inside it, and ask its device for page geometry and the
 * erased byte value. Offsets are relative to the partition; every call checks
 * them against its size. Results are 0 or a negative error number.
 *
 * Partitions of this board:
 *   3 "nvm"                 8 KB of the processor's internal flash
 *   4 "storage_partition"  32 KB of internal flash, the RTOS settings store
 *   5 "filesystem"          the whole 2 MB QSPI NOR flash
 *
 * Devices are opaque here: the pointers only identify a flash chip.
 */
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

struct device;

struct flash_area {
    uint8_t fa_id;
    uint8_t fa_device_id;
    uint16_t pad16;
    off_t fa_off;     // start on the device
    size_t fa_size;
    const struct device* fa_dev;
};

struct flash_pages_info {
    off_t start_offset;   // on the device
    size_t size;
    uint32_t index;
};

struct flash_parameters {
    size_t write_block_size;
    uint8_t erase_value;
};

#define FIXED_PARTITION_ID(label) FLASH_PARTITION_ID_##label
#define FLASH_PARTITION_ID_nvm 3
#define FLASH_PARTITION_ID_storage_partition 4
#define FLASH_PARTITION_ID_filesystem 5

int flash_area_open(uint8_t id, const struct flash_area** fa);
void flash_area_close(const struct flash_area* fa);
int flash_area_read(const struct flash_area* fa, off_t off, void* dst, size_t len);
// NOR programming: bits only go from 1 to 0; off and len in write blocks.
int flash_area_write(const struct flash_area* fa, off_t off, const void* src, size_t len);
// off and len in whole erase pages.
int flash_area_erase(const struct flash_area* fa, off_t off, size_t len);
const struct device* flash_area_get_device(const struct flash_area* fa);

// offset is on the device.
int flash_get_page_info_by_offs(const struct device* dev, off_t offset, struct flash_pages_info* info);
const struct flash_parameters* flash_get_parameters(const struct device* dev);

#ifdef __cplusplus
}
#endif
