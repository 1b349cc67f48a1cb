// The shared set-up of the filesystem tests.
#include "vfs_fixture.h"

#include <cstring>
#include <functional>

#include "py/binary.h"
#include "calls_fixture.h"
#include "py/gc.h"
#include "py/objarray.h"
#include "py/misc.h"
#include "py/objdict.h"
#include "py/objexcept.h"
#include "py/objstr.h"
#include "py/pystack.h"
#include "py/qstr.h"
#include "py/runtime.h"
#include "py/runtime_attr.h"
#include "py/runtime_call.h"
#include "py/state.h"
#include "py/objtype.h"
#include "tests/unit/support/test_state.h"

namespace {

// Gives each filesystem test an interpreter with two formatted FAT volumes in RAM. SetUp starts
// the interpreter on these static areas, publishes the mount entries and then fills them through
// make_volume, which formats a device and builds a volume on it. The device offers readblocks,
// writeblocks and ioctl as methods found by name in ramdev_locals_table, and the first two end in
// transfer. The helpers below wrap method calls, string building and the catching of raises for
// the tests.
alignas(16) uint8_t heap_area[1 << 20];
alignas(8) uint8_t pystack_area[16384];

ramdev_t* dev_of(qx_obj_t o) {
    return static_cast<ramdev_t*>(QX_OBJ_TO_PTR(o));
}

// Moves as many bytes as the buffer holds, starting at the block's offset, so one call may cover
// several blocks: block 3 with 1024 bytes covers bytes 1536 to 2559. A range past the end returns
// -5 and copies nothing.
qx_obj_t transfer(qx_obj_t self, qx_obj_t block, qx_obj_t buf, bool write) {
    ramdev_t* d = dev_of(self);
    qx_buffer_info_t info;
    qx_get_buffer_raise(buf, &info, QX_BUFFER_RW);
    size_t at = size_t(qx_obj_get_int(block)) * 512;
    if (at + info.len > d->bytes->size()) {
        return QX_OBJ_NEW_SMALL_INT(-5);
    }
    if (write) {
        memcpy(d->bytes->data() + at, info.buf, info.len);
    } else {
        memcpy(info.buf, d->bytes->data() + at, info.len);
    }
    // The data is already copied when read_answer replaces None, so a test can pair good data with
    // a chosen answer. A write that fits answers None whatever read_answer holds.
    return d->read_answer && !write ? QX_OBJ_NEW_SMALL_INT(d->read_answer) : qx_const_none;
}

qx_obj_t ram_read(qx_obj_t self, qx_obj_t block, qx_obj_t buf) {
    return transfer(self, block, buf, false);
}
qx_obj_t ram_write(qx_obj_t self, qx_obj_t block, qx_obj_t buf) {
    return transfer(self, block, buf, true);
}
qx_obj_t ram_ioctl(qx_obj_t self, qx_obj_t op, qx_obj_t) {
    switch (qx_obj_get_int(op)) {
        case BLOCKDEV_CTRL_COUNT:
            // The count follows the vector's size: 1048576 bytes give 2048 blocks.
            return QX_OBJ_NEW_SMALL_INT(qx_int_t(dev_of(self)->bytes->size() / 512));
        case BLOCKDEV_CTRL_SIZE:
            return QX_OBJ_NEW_SMALL_INT(512);
        case BLOCKDEV_CTRL_INIT:
        case BLOCKDEV_CTRL_SYNC:
            return QX_OBJ_NEW_SMALL_INT(0);
        default:
            return qx_const_none;
    }
}
QX_DEFINE_CONST_FUN_OBJ_3(ram_read_obj, ram_read);
QX_DEFINE_CONST_FUN_OBJ_3(ram_write_obj, ram_write);
QX_DEFINE_CONST_FUN_OBJ_3(ram_ioctl_obj, ram_ioctl);

const qx_rom_map_elem_t ramdev_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_readblocks), QX_ROM_PTR(&ram_read_obj)},
    {QX_ROM_QSTR(QX_QSTR_writeblocks), QX_ROM_PTR(&ram_write_obj)},
    {QX_ROM_QSTR(QX_QSTR_ioctl), QX_ROM_PTR(&ram_ioctl_obj)},
};
QX_DEFINE_CONST_DICT(ramdev_locals, ramdev_locals_table);

}  // namespace

// There is no make_new slot, so devices are created from C++ with qx_obj_malloc, and the creator
// sets bytes and read_answer itself.
QX_DEFINE_CONST_OBJ_TYPE(ramdev_type, QX_QSTR_object, 0, QX_SLOT(locals_dict, &ramdev_locals));

// A raise in f comes back out of nlr_push with a non-zero result, so nlr_pop runs only when f
// returns. Besides the results named in the header, -3 means an OSError whose value is not a small
// int. The three are negative so that they cannot equal a real error number.
int errno_of_raise(const std::function<void()>& f) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        f();
        nlr_pop();
        return -1;
    }
    qx_obj_t exc = nlr.ret_val;
    if (!qx_obj_exception_match(exc, &qx_type_OSError)) {
        return -2;
    }
    qx_obj_t value = qx_obj_exception_get_value(exc);
    return qx_obj_is_small_int(value) ? QX_OBJ_SMALL_INT_VALUE(value) : -3;
}

qx_obj_t S(const std::string& s) {
    return qx_obj_new_str(s.data(), s.size());
}

qx_obj_t B(const std::string& s) {
    return qx_obj_new_bytes(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

qx_obj_t BA(const std::string& s) {
    qx_obj_t a = array_new(QX_BYTEARRAY_TYPECODE, s.size());
    qx_buffer_info_t info;
    qx_get_buffer_raise(a, &info, QX_BUFFER_WRITE);
    memcpy(info.buf, s.data(), s.size());
    return a;
}

std::string text_of(qx_obj_t o) {
    size_t len = 0;
    const char* data = qx_obj_str_get_data(o, &len);
    return std::string(data, len);
}

// qx_load_method fills c[0] and c[1] with the function and self, so arguments start at c[2] and at
// most six fit. The count passed on leaves self out.
qx_obj_t call(qx_obj_t obj, const char* method, std::initializer_list<qx_obj_t> args) {
    qx_obj_t c[8];
    qx_load_method(obj, qstr_from_str(method), c);
    size_t n = 2;
    for (qx_obj_t a : args) {
        c[n++] = a;
    }
    return qx_call_method_n_kw(args.size(), 0, c);
}

qx_obj_t open_file(const std::string& path, const char* mode) {
    qx_obj_t args[2] = {S(path), qx_obj_new_str(mode, strlen(mode))};
    return qx_vfs_open(2, args, nullptr);
}

std::string read_all(const std::string& path) {
    qx_obj_t f = open_file(path, "rb");
    std::string data = text_of(call(f, "read"));
    call(f, "close");
    return data;
}

// Mode "wb" starts the file afresh, so an existing file loses its old content.
void write_all(const std::string& path, const std::string& data) {
    qx_obj_t f = open_file(path, "wb");
    call(f, "write", {BA(data)});
    call(f, "close");
}

void VfsTest::SetUp() {
    // This must come first, since the allocations below use the interpreter's heap.
    test_interp_start(heap_area, sizeof heap_area, pystack_area, sizeof pystack_area);
    // The entries are reachable from the state before the volumes exist, so
    // a collection never finds a volume held only by this fixture.
    root_entry = m_new<qx_vfs_mount_t>(1);
    *root_entry = {"/", 1, QX_OBJ_NULL, nullptr};
    QX_STATE_VM(vfs_mount_table) = root_entry;
    sd_entry = m_new<qx_vfs_mount_t>(1);
    *sd_entry = {"/sd", 3, QX_OBJ_NULL, root_entry};
    QX_STATE_VM(vfs_mount_table) = sd_entry;
    QX_STATE_VM(vfs_cur) = root_entry;
    // 2048 sectors make 1 MiB, and the 512 of the next volume 256 KiB.
    root_fs = root_entry->obj = make_volume(root_bytes, 2048);
    sd_fs = sd_entry->obj = make_volume(sd_bytes, 512);
}

void VfsTest::TearDown() {
    test_state_stop();
}

qx_obj_t VfsTest::make_volume(std::vector<uint8_t>& bytes, uint32_t sectors) {
    bytes.assign(size_t(sectors) * 512, 0);
    auto* dev = qx_obj_malloc<ramdev_t>(&ramdev_type);
    // The device keeps a pointer to the caller's vector, so the vector must outlive any use of the
    // volume.
    dev->bytes = &bytes;
    dev->read_answer = 0;
    qx_obj_t vfs = QX_OBJ_NULL;
    int err = errno_of_raise([&] {
        // The bytes are all zero at this point, so mkfs has to lay down a filesystem before a
        // volume is built on them.
        call(QX_OBJ_FROM_PTR(&qx_fat_vfs_type), "mkfs", {QX_OBJ_FROM_PTR(dev)});
        vfs = call_type(&qx_fat_vfs_type, {QX_OBJ_FROM_PTR(dev)});
    });
    // A failure is recorded but does not stop the test; the caller then gets a null object.
    EXPECT_EQ(err, -1);
    return vfs;
}
