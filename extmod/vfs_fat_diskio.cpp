/*
 * The block-device adaptor for devices written in Python, and the FAT result
 * to errno map.
 *
 * A Python device's call slots hold {method, self, block, buffer}: a transfer
 * fills the last two and calls, so set-up looks the methods up once. The
 * buffer handed to the device is a writable byte view over the FAT layer's
 * own buffer. Results: None is success, an int of 0 or below is passed on, a
 * positive int becomes -EINVAL, so no device answer reads as success unless
 * it is one.
 */
#include <cstring>

#include "extmod/vfs_fat.h"
#include "py/binary.h"
#include "py/objarray.h"
#include "py/misc.h"
#include "py/objdict.h"
#include "py/objint.h"
#include "py/runtime.h"
#include "py/runtime_attr.h"
#include "py/runtime_call.h"
#include "shared-bindings/sdcardio/SDCard.h"
#include "zephyr/rtos_errno.h"

namespace {

constexpr uint8_t fresult_to_errno_table[] = {
    0,              ZEPHYR_EIO,    ZEPHYR_EIO,    ZEPHYR_EBUSY,  ZEPHYR_ENOENT, ZEPHYR_ENOENT,  ZEPHYR_EINVAL,
    ZEPHYR_EACCES,  ZEPHYR_EEXIST, ZEPHYR_EINVAL, ZEPHYR_EROFS,  ZEPHYR_ENODEV, ZEPHYR_ENODEV,  ZEPHYR_ENODEV,
    ZEPHYR_EIO,     ZEPHYR_EIO,    ZEPHYR_EIO,    ZEPHYR_ENOMEM, ZEPHYR_EMFILE, ZEPHYR_EINVAL,
};
static_assert(sizeof fresult_to_errno_table == FR_INVALID_PARAMETER + 1);

int transfer_result(qx_obj_t ret) {
    if (ret == qx_const_none) {
        return 0;
    }
    qx_int_t r = qx_obj_get_int(ret);
    return r <= 0 ? static_cast<int>(r) : -ZEPHYR_EINVAL;
}

int call_transfer(qx_vfs_blockdev_t* bd, qx_obj_t* slots, uint32_t block, uint32_t count, const void* buf) {
    qx_obj_t call[4] = {slots[0], slots[1], qx_obj_new_int_from_uint(block),
                        qx_obj_new_memoryview(QX_BYTEARRAY_TYPECODE | QX_OBJ_ARRAY_TYPECODE_FLAG_RW,
                                              count * bd->block_size, const_cast<void*>(buf))};
    return transfer_result(qx_call_method_n_kw(2, 0, call));
}

// Loads method `name` of `device` into slots [0] and [1]; false when it has none.
bool load_slots(qx_obj_t device, qstr name, qx_obj_t* slots) {
    qx_load_method_maybe(device, name, slots);
    return slots[0] != QX_OBJ_NULL;
}

}  // namespace

int qx_vfs_fat_errno(FRESULT res) {
    if (static_cast<unsigned>(res) >= sizeof fresult_to_errno_table) {
        return ZEPHYR_EIO;
    }
    return fresult_to_errno_table[res];
}

void qx_vfs_fat_raise(FRESULT res) {
    qx_raise_OSError(qx_vfs_fat_errno(res));
}

// A native device's slots hold {no method, the device, its function}.
static void set_native(qx_obj_t* slots, qx_obj_t device, void* fun) {
    slots[0] = QX_OBJ_NULL;
    slots[1] = device;
    slots[2] = fun;
}

void qx_vfs_blockdev_init(qx_vfs_blockdev_t* bd, qx_obj_t device) {
    if (qx_obj_is_type(device, &sdcardio_sdcard_type)) {
        bd->flags |= VOLUME_FLAG_NATIVE_DEVICE | VOLUME_FLAG_HAS_CONTROL;
        set_native(bd->readblocks, device, reinterpret_cast<void*>(sdcardio_sdcard_readblocks));
        set_native(bd->writeblocks, device, reinterpret_cast<void*>(sdcardio_sdcard_writeblocks));
        set_native(bd->u.ioctl, device, reinterpret_cast<void*>(sdcardio_sdcard_ioctl));
        return;
    }
    qx_load_method(device, QX_QSTR_readblocks, bd->readblocks);
    load_slots(device, QX_QSTR_writeblocks, bd->writeblocks);
    if (load_slots(device, QX_QSTR_ioctl, bd->u.ioctl)) {
        bd->flags |= VOLUME_FLAG_HAS_CONTROL;
        return;
    }
    load_slots(device, QX_QSTR_sync, bd->u.old.sync);
    qx_load_method(device, QX_QSTR_count, bd->u.old.count);
}

int qx_vfs_blockdev_read_python(qx_vfs_blockdev_t* bd, uint32_t block, uint32_t count, uint8_t* buf) {
    return call_transfer(bd, bd->readblocks, block, count, buf);
}

int qx_vfs_blockdev_write_python(qx_vfs_blockdev_t* bd, uint32_t block, uint32_t count, const uint8_t* buf) {
    if (bd->writeblocks[0] == QX_OBJ_NULL) {
        return -ZEPHYR_EROFS;
    }
    return call_transfer(bd, bd->writeblocks, block, count, buf);
}

int qx_vfs_blockdev_read(qx_vfs_blockdev_t* bd, uint32_t block, uint32_t count, uint8_t* buf) {
    if (bd->flags & VOLUME_FLAG_NATIVE_DEVICE) {
        auto fun = reinterpret_cast<qx_vfs_native_read_t>(bd->readblocks[2]);
        return fun(bd->readblocks[1], buf, block, count);
    }
    return qx_vfs_blockdev_read_python(bd, block, count, buf);
}

int qx_vfs_blockdev_write(qx_vfs_blockdev_t* bd, uint32_t block, uint32_t count, const uint8_t* buf) {
    if (bd->flags & VOLUME_FLAG_NATIVE_DEVICE) {
        auto fun = reinterpret_cast<qx_vfs_native_write_t>(bd->writeblocks[2]);
        return fun(bd->writeblocks[1], buf, block, count);
    }
    return qx_vfs_blockdev_write_python(bd, block, count, buf);
}

qx_obj_t qx_vfs_blockdev_ioctl(qx_vfs_blockdev_t* bd, uint32_t op, uint32_t arg) {
    if (bd->flags & VOLUME_FLAG_NATIVE_DEVICE) {
        uint32_t out = 0;
        auto fun = reinterpret_cast<qx_vfs_native_ioctl_t>(bd->u.ioctl[2]);
        return fun(bd->u.ioctl[1], op, arg, &out) ? qx_obj_new_int_from_uint(out) : qx_const_none;
    }
    if (bd->flags & VOLUME_FLAG_HAS_CONTROL) {
        qx_obj_t call[4] = {bd->u.ioctl[0], bd->u.ioctl[1], qx_obj_new_int_from_uint(op),
                            qx_obj_new_int_from_uint(arg)};
        return qx_call_method_n_kw(2, 0, call);
    }
    if (op == BLOCKDEV_CTRL_SYNC && bd->u.old.sync[0] != QX_OBJ_NULL) {
        qx_obj_t call[2] = {bd->u.old.sync[0], bd->u.old.sync[1]};
        return qx_call_method_n_kw(0, 0, call);
    }
    if (op == BLOCKDEV_CTRL_COUNT) {
        qx_obj_t call[2] = {bd->u.old.count[0], bd->u.old.count[1]};
        return qx_call_method_n_kw(0, 0, call);
    }
    return qx_const_none;
}

bool qx_vfs_blockdev_ioctl_python(qx_vfs_blockdev_t* bd, uint32_t op, uint32_t arg, uint32_t* out) {
    qx_obj_t ret = qx_vfs_blockdev_ioctl(bd, op, arg);
    if (ret == qx_const_none) {
        return false;
    }
    *out = static_cast<uint32_t>(qx_obj_get_int_truncated(ret));
    return true;
}
