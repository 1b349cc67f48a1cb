// The disk callbacks of the FAT layer. The volume's `drv` is its mount object;
// native devices (the flash disk, SD cards) are called directly through the
// functions in their call slots, devices written in Python through the
// adaptor. Status and start-up report write protection exactly when Python
// may not write the volume, so the FAT layer refuses such writes itself.
// Status also asks a native device whether its medium is still there.
#include "extmod/vfs_fat.h"
#include "supervisor/shared/filesystem.h"

namespace {

constexpr uint32_t no_answer = 0xFFFFFFFF;

bool is_native(const qx_vfs_blockdev_t* bd) {
    return bd->flags & VOLUME_FLAG_NATIVE_DEVICE;
}

// The device's answer to a control operation, or `no_answer`.
uint32_t control(qx_vfs_blockdev_t* bd, uint32_t op) {
    uint32_t out = 0;
    bool handled = false;
    if (is_native(bd)) {
        auto fun = reinterpret_cast<qx_vfs_native_ioctl_t>(bd->u.ioctl[2]);
        handled = fun(bd->u.ioctl[1], op, 0, &out);
    } else {
        handled = qx_vfs_blockdev_ioctl_python(bd, op, 0, &out);
    }
    return handled ? out : no_answer;
}

DSTATUS status_of(fs_user_mount_t* mount) {
    return filesystem_is_writable_by_python(mount) ? 0 : STA_PROTECT;
}

DRESULT set_status(fs_user_mount_t* mount, uint32_t init_answer, void* buff) {
    bool ready = init_answer == no_answer || init_answer == 0;
    *static_cast<DSTATUS*>(buff) = ready ? status_of(mount) : STA_NOINIT;
    return RES_OK;
}

}  // namespace

extern "C" DRESULT disk_read(void* drv, BYTE* buff, LBA_t sector, UINT count) {
    if (!drv) {
        return RES_PARERR;
    }
    qx_vfs_blockdev_t* bd = &static_cast<fs_user_mount_t*>(drv)->blockdev;
    int result = 0;
    if (is_native(bd)) {
        auto fun = reinterpret_cast<qx_vfs_native_read_t>(bd->readblocks[2]);
        result = fun(bd->readblocks[1], buff, sector, count);
    } else {
        result = qx_vfs_blockdev_read_python(bd, sector, count, buff);
    }
    return result == 0 ? RES_OK : RES_ERROR;
}

extern "C" DRESULT disk_write(void* drv, const BYTE* buff, LBA_t sector, UINT count) {
    if (!drv) {
        return RES_PARERR;
    }
    qx_vfs_blockdev_t* bd = &static_cast<fs_user_mount_t*>(drv)->blockdev;
    int result = 0;
    if (is_native(bd)) {
        auto fun = reinterpret_cast<qx_vfs_native_write_t>(bd->writeblocks[2]);
        result = fun(bd->writeblocks[1], buff, sector, count);
    } else {
        result = qx_vfs_blockdev_write_python(bd, sector, count, buff);
    }
    if (result == -30) {
        return RES_WRPRT;
    }
    return result == 0 ? RES_OK : RES_ERROR;
}

extern "C" DRESULT disk_ioctl(void* drv, BYTE cmd, void* buff) {
    if (!drv) {
        return RES_PARERR;
    }
    auto* mount = static_cast<fs_user_mount_t*>(drv);
    qx_vfs_blockdev_t* bd = &mount->blockdev;
    switch (cmd) {
        case CTRL_SYNC: {
            uint32_t answer = control(bd, BLOCKDEV_CTRL_SYNC);
            return answer == no_answer || answer == 0 ? RES_OK : RES_ERROR;
        }
        case GET_SECTOR_COUNT: {
            uint32_t answer = control(bd, BLOCKDEV_CTRL_COUNT);
            if (answer == no_answer) {
                return RES_ERROR;
            }
            *static_cast<LBA_t*>(buff) = answer;
            return RES_OK;
        }
        case GET_SECTOR_SIZE: {
            uint32_t answer = control(bd, BLOCKDEV_CTRL_SIZE);
            WORD size = answer == no_answer ? 512 : static_cast<WORD>(answer);
            *static_cast<WORD*>(buff) = size;
            bd->block_size = size;
            return RES_OK;
        }
        case GET_BLOCK_SIZE:
            *static_cast<DWORD*>(buff) = 1;
            return RES_OK;
        case IOCTL_INIT:
            return set_status(mount, control(bd, BLOCKDEV_CTRL_INIT), buff);
        case IOCTL_STATUS:
            return set_status(mount, is_native(bd) ? control(bd, BLOCKDEV_CTRL_STATUS) : no_answer, buff);
        default:
            return RES_PARERR;
    }
}
