/*
 * The RTOS flash map over the flash model: the board's fixed partitions and
 * the calls the firmware makes on them. A device pointer is the address of a
 * chip's record here; the firmware never looks inside it.
 */
#include "zephyr/storage/flash_map.h"

#include "sim/board/flash/flash_chip.h"
#include "zephyr/rtos_errno.h"

using namespace tn_sim_flash;

namespace {

struct ChipDevice {
    Chip chip;
    flash_parameters params;
};

// The first parameter repeats the chip's write_block in kChips and 0xFF is the byte an erase
// leaves; keep them in step with the chip model.
const ChipDevice kQspi{Chip::Qspi, {1, 0xFF}};
const ChipDevice kInternal{Chip::Internal, {4, 0xFF}};

const device* as_device(const ChipDevice& d) { return reinterpret_cast<const device*>(&d); }
// Valid only for pointers that as_device() made, since nothing checks what the pointer refers to.
const ChipDevice* as_chip(const device* d) { return reinterpret_cast<const ChipDevice*>(d); }

// The internal partitions adjoin: nvm ends at 0xF8000, where storage begins, and storage ends at
// 0x100000, the end of the chip. All starts are multiples of 4096, so an offset aligned in its
// partition is aligned on the chip too.
const flash_area kAreas[] = {
    {FLASH_PARTITION_ID_nvm, 1, 0, 0xF6000, 0x2000, as_device(kInternal)},
    {FLASH_PARTITION_ID_storage_partition, 1, 0, 0xF8000, 0x8000, as_device(kInternal)},
    {FLASH_PARTITION_ID_filesystem, 0, 0, 0, 0x200000, as_device(kQspi)},
};

// The chip under fa, with off and len checked against the partition.
const ChipDevice* area_chip(const flash_area* fa, off_t off, size_t len)
{
    // The sign is tested before the cast to size_t. In nvm, offset 0x1FFC leaves 4 bytes, so a
    // length of 8 is refused rather than running on into storage.
    if (!fa || off < 0 || size_t(off) > fa->fa_size || len > fa->fa_size - size_t(off)) return nullptr;
    return as_chip(fa->fa_dev);
}

}  // namespace

// Hands out a pointer into the constant table, so there is nothing to release on close. An unknown
// id leaves *fa untouched.
extern "C" int flash_area_open(uint8_t id, const flash_area** fa)
{
    for (const flash_area& a : kAreas) {
        if (a.fa_id == id) {
            *fa = &a;
            return 0;
        }
    }
    return -ZEPHYR_ENOENT;
}

extern "C" void flash_area_close(const flash_area*) {}

extern "C" int flash_area_read(const flash_area* fa, off_t off, void* dst, size_t len)
{
    const ChipDevice* c = area_chip(fa, off, len);
    return c ? chip_read(c->chip, size_t(fa->fa_off + off), dst, len) : -ZEPHYR_EINVAL;
}

extern "C" int flash_area_write(const flash_area* fa, off_t off, const void* src, size_t len)
{
    const ChipDevice* c = area_chip(fa, off, len);
    // Turns the partition offset into a chip offset: 0x100 in storage becomes 0xF8100. Write-block
    // alignment is left to chip_program().
    return c ? chip_program(c->chip, size_t(fa->fa_off + off), src, len) : -ZEPHYR_EINVAL;
}

extern "C" int flash_area_erase(const flash_area* fa, off_t off, size_t len)
{
    const ChipDevice* c = area_chip(fa, off, len);
    return c ? chip_erase(c->chip, size_t(fa->fa_off + off), len) : -ZEPHYR_EINVAL;
}

extern "C" const device* flash_area_get_device(const flash_area* fa) { return fa ? fa->fa_dev : nullptr; }

// Here offset counts from the start of the chip, not of a partition. Offset 0x1234 gives page
// index 1, starting at 0x1000. On failure info is not written.
extern "C" int flash_get_page_info_by_offs(const device* dev, off_t offset, flash_pages_info* info)
{
    if (!dev) return -ZEPHYR_ENODEV;
    const ChipInfo& ci = chip_info(as_chip(dev)->chip);
    if (offset < 0 || size_t(offset) >= ci.size) return -ZEPHYR_EINVAL;
    info->index = uint32_t(size_t(offset) / ci.page_size);
    info->start_offset = off_t(info->index * ci.page_size);
    info->size = ci.page_size;
    return 0;
}

extern "C" const flash_parameters* flash_get_parameters(const device* dev)
{
    return dev ? &as_chip(dev)->params : nullptr;
}
