// The virtual disk: the flash block device behind a master boot record that
// is synthesized on every read and never stored. Disk block 0 is the record,
// disk block b >= 1 is filesystem block b - 1; the record's one partition
// covers exactly the filesystem blocks, so the FAT layer mounts partition 1.
#include <cstring>

#include "extmod/vfs_fat.h"
#include "supervisor/shared/flash.h"

namespace {

constexpr uint32_t block_size = 512;
constexpr size_t partition_entry = 446;

void put_le32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) {
        p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

void build_boot_record(uint8_t* dest) {
    uint32_t count = supervisor_flash_get_block_count();
    uint8_t chs = count ? 0xFF : 0x00;
    memset(dest, 0, block_size);
    uint8_t* entry = dest + partition_entry;
    entry[0] = 0x00;
    memset(entry + 1, chs, 3);
    entry[4] = 0x06;
    memset(entry + 5, chs, 3);
    put_le32(entry + 8, 1);
    put_le32(entry + 12, count);
    dest[510] = 0x55;
    dest[511] = 0xAA;
}

void set_native(qx_obj_t* slots, void* self, void* fun) {
    slots[0] = QX_OBJ_NULL;
    slots[1] = self;
    slots[2] = fun;
}

}  // namespace

int flash_read_blocks(void*, uint8_t* dest, uint32_t block, uint32_t count) {
    if (count == 0) {
        return 0;
    }
    if (block == 0) {
        build_boot_record(dest);
        if (count == 1) {
            return 0;
        }
        dest += block_size;
        block = 1;
        count--;
    }
    return static_cast<int>(supervisor_flash_read_blocks(dest, block - 1, count));
}

int flash_write_blocks(void*, const uint8_t* src, uint32_t block, uint32_t count) {
    if (block == 0) {
        return count > 1 ? 1 : 0;
    }
    uint32_t result = supervisor_flash_write_blocks(src, block - 1, count);
    supervisor_flash_mark_dirty();
    return static_cast<int>(result);
}

// Sync reports a failed write-back through `out` (non-zero), so the FAT
// layer never takes a lost flush for success.
bool flash_ioctl(void*, uint32_t op, uint32_t, uint32_t* out) {
    if (out) {
        *out = 0;
    }
    uint32_t result = 0;
    switch (op) {
        case BLOCKDEV_CTRL_INIT:
            supervisor_flash_init();
            break;
        case BLOCKDEV_CTRL_DEINIT:
        case BLOCKDEV_CTRL_SYNC:
            result = supervisor_flash_flush() ? 0 : 1;
            break;
        case BLOCKDEV_CTRL_COUNT:
            result = supervisor_flash_get_block_count() + 1;
            break;
        case BLOCKDEV_CTRL_SIZE:
            result = supervisor_flash_get_block_size();
            break;
        default:
            return false;
    }
    if (out) {
        *out = result;
    }
    return true;
}

void supervisor_flash_init_vfs(fs_user_mount_t* mount) {
    mount->base.type = &qx_fat_vfs_type;
    qx_vfs_blockdev_t& bd = mount->blockdev;
    bd.flags |= VOLUME_FLAG_NATIVE_DEVICE | VOLUME_FLAG_HAS_CONTROL;
    bd.block_size = block_size;
    f_volume_init(&mount->fatfs, mount, 1);
    set_native(bd.readblocks, &bd, reinterpret_cast<void*>(flash_read_blocks));
    set_native(bd.writeblocks, &bd, reinterpret_cast<void*>(flash_write_blocks));
    set_native(bd.u.ioctl, &bd, reinterpret_cast<void*>(flash_ioctl));
}
