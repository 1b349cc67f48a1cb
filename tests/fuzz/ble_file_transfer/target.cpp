// The file-transfer request step fed what a central chooses: any bytes, cut
// into packets, over a small drive in memory. Input: one byte choosing the
// outgoing packet length (20 to 275, or no link), then packets, each a
// length byte and that many bytes; a length byte of 0xFF ends the link (the
// request state is reset) instead. After every input the replies must split
// into well-formed structures, the link's end must have given back every
// write claim, and the drive's root must still open.
#include <cstdlib>
#include <cstring>

#include "extmod/vfs_fat.h"
#include "py/nlr.h"
#include "py/state.h"
#include "supervisor/port.h"
#include "supervisor/shared/bluetooth/file_transfer.h"
#include "supervisor/shared/filesystem.h"
#include "supervisor/shared/workflow.h"
#include "tests/fuzz/ble_file_transfer/fake_link.h"
#include "tests/unit/support/test_state.h"

namespace {

uint32_t u32_at(const std::vector<uint8_t>& s, size_t at) {
    return uint32_t(s[at] | s[at + 1] << 8 | s[at + 2] << 16 | uint32_t(s[at + 3]) << 24);
}

// The size of the reply at `at`, or 0 when it is not one the board sends.
size_t reply_size(const std::vector<uint8_t>& s, size_t at) {
    size_t left = s.size() - at;
    if (left < 2) {
        return 0;
    }
    size_t need = 0;
    switch (s[at]) {
        case 0x11: need = left >= 16 ? 16 + (s[at + 1] == 1 ? u32_at(s, at + 12) : 0) : 16; break;
        case 0x21: need = 20; break;
        case 0x41: need = 16; break;
        case 0x51: need = left >= 4 ? 28 + size_t(s[at + 2] | s[at + 3] << 8) : 28; break;
        case 0x31: case 0x61: need = 2; break;
        default: need = s[at + 1] == 4 ? 2 : 0; break;  // a protocol error names the command expected
    }
    return need <= left ? need : 0;
}

void check_replies() {
    const std::vector<uint8_t>& s = fake_link::replies;
    for (size_t at = 0; at < s.size();) {
        size_t n = reply_size(s, at);
        uint8_t status = n ? s[at + 1] : 0;
        if (n == 0 || status < 1 || status > 5) {
            abort();
        }
        // A failed reply carries nothing but its command and status.
        for (size_t i = 2; status != 1 && i < n; i++) {
            if (s[at + i] != 0) {
                abort();
            }
        }
        at += n;
    }
}

void put(fs_user_mount_t* v, const char* path, const char* text) {
    supervisor_vfs_file_t f = {};
    supervisor_vfs_open_file(v, path, SUPERVISOR_VFS_FILE_WRITE | SUPERVISOR_VFS_FILE_CREATE_ALWAYS, 0, &f);
    uint32_t done = 0;
    supervisor_vfs_write_file(&f, text, uint32_t(strlen(text)), &done);
    supervisor_vfs_close_file(&f);
}

// The same small tree before every input.
void fresh_tree(fs_user_mount_t* v) {
    supervisor_workflow_delete_directory_contents(v, "/");
    supervisor_vfs_mkdir(v, "/lib", 0);
    supervisor_vfs_mkdir(v, "/d", 0);
    put(v, "/code.py", "print('hi')\n");
    put(v, "/d/a.txt", "0123456789abcdefghijklmnopqrstuvwxyz");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    port_heap_init();
    qx_stack_ctrl_init();
    qx_stack_set_top(test_stack_top());
    qx_stack_set_limit(64 * 1024);
    if (!filesystem_init(false, true)) {
        abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    fs_user_mount_t* v = filesystem_zinnworth();
    fresh_tree(v);
    fake_link::replies.clear();
    fake_link::packet_length = data[0] == 0xFF ? -1 : 20 + data[0];
    for (size_t at = 1; at < size;) {
        uint8_t len = data[at++];
        if (len == 0xFF) {
            supervisor_bluetooth_file_transfer_disconnected();
            continue;
        }
        size_t n = len < size - at ? len : size - at;
        fake_link::incoming.emplace_back(data + at, data + at + n);
        at += n;
        supervisor_bluetooth_file_transfer_background();
    }
    supervisor_bluetooth_file_transfer_background();
    supervisor_bluetooth_file_transfer_disconnected();
    fake_link::incoming.clear();
    check_replies();
    if ((v->blockdev.flags & VOLUME_FLAG_LOCKED) != 0 || v->lock_count != 0 || !filesystem_present()) {
        abort();
    }
    supervisor_vfs_dir_t root = {};
    if (supervisor_vfs_opendir(v, "/", &root) != FR_OK) {
        abort();
    }
    supervisor_vfs_closedir(&root);
    return 0;
}
