/*
 * The interpreter runner of the QEMU machine: runs one Python file the way
 * tindral-run does on the simulated board (the same stack limit, Python
 * stack and first heap area from the port heap, sys.path "", "/", "/lib",
 * output through the console fan-out), so that the two print the same. The
 * command line (semihosting's) is the program's file name, after "--count"
 * for the board time it took; the program and the modules it imports are
 * read from QEMU's current folder over semihosting, and the exit status is
 * the run's, as tindral-run's is.
 */
#include <cstring>

#include "board/build_settings.h"
#include "ports/qemu-mps2/semihost.h"
#include "py/builtinimport.h"
#include "py/gc.h"
#include "py/nlr.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/pystack.h"
#include "py/qstr.h"
#include "py/reader.h"
#include "py/runtime.h"
#include "py/state.h"
#include "shared-module/atexit/__init__.h"
#include "shared/runtime/pyexec.h"
#include "supervisor/port.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/serial.h"
#include "zephyr/kernel.h"

namespace {

// As tindral-run: room below the stack limit for the handlers that report an overflow.
constexpr size_t STACK_MARGIN = 1024;
constexpr int NEWLIB_ENOENT = 2;
constexpr int NEWLIB_EIO = 5;
constexpr size_t PATH_LEN = 256;

char cmdline[512];

// Standard input is at its end, as the host runner's is under a test: every
// read gets Ctrl-D, which input() reports as EOFError.
constexpr uint8_t CTRL_D = 4;

bool console_connected() { return true; }
uint32_t console_available() { return 1; }
uint8_t console_read() { return CTRL_D; }
uint32_t console_write(const char* text, uint32_t len) {
    tn_semihost_write_stdout(text, len);
    return len;
}
// Output goes to the terminal slot and input comes from the board slot, as in tindral-run.
const serial_channel_t console_out = {console_connected, nullptr, nullptr, console_write, nullptr};
const serial_channel_t console_in = {console_connected, console_available, console_read, nullptr, nullptr};

// Firmware paths name files in QEMU's folder: "/" and "" are the folder itself.
bool host_path(const char* path, char* buf) {
    while (*path == '/') {
        ++path;
    }
    if (strlen(path) + 3 > PATH_LEN) {
        return false;
    }
    strcpy(buf, "./");
    strcat(buf, path);
    return true;
}

qx_obj_t file_open(qstr filename) {
    char buf[PATH_LEN];
    int handle = host_path(qstr_str(filename), buf) ? tn_semihost_open(buf) : -1;
    if (handle < 0) {
        qx_raise_OSError(NEWLIB_ENOENT);
    }
    return QX_OBJ_NEW_SMALL_INT(handle);
}

intptr_t file_read(qx_obj_t file, uint8_t* buf, size_t size, int* errcode) {
    intptr_t n = tn_semihost_read(static_cast<int>(QX_OBJ_SMALL_INT_VALUE(file)), buf, size);
    *errcode = n < 0 ? NEWLIB_EIO : 0;
    return n;
}

intptr_t file_buffer_size(qx_obj_t) {
    return 0;
}

void file_close(qx_obj_t file) {
    tn_semihost_close(static_cast<int>(QX_OBJ_SMALL_INT_VALUE(file)));
}

const qx_reader_file_ops_t file_ops = {file_open, file_read, file_buffer_size, file_close};

bool host_file_exists(const char* path) {
    char buf[PATH_LEN];
    int handle = host_path(path, buf) ? tn_semihost_open(buf) : -1;
    if (handle < 0) {
        return false;
    }
    tn_semihost_close(handle);
    return true;
}

// Semihosting has no stat, and the host opens a folder as it opens a file: a
// folder is known by the package file in it (a namespace package is not).
qx_import_stat_t file_stat(const char* path) {
    char init[PATH_LEN];
    if (strlen(path) + sizeof "/__init__.py" > PATH_LEN) {
        return QX_IMPORT_STAT_NO_EXIST;
    }
    strcpy(init, path);
    strcat(init, "/__init__.py");
    if (host_file_exists(init)) {
        return QX_IMPORT_STAT_DIR;
    }
    return host_file_exists(path) ? QX_IMPORT_STAT_FILE : QX_IMPORT_STAT_NO_EXIST;
}

// The command line is the program's file name, after "--count" when the run
// ends by printing how long it took in board time: under QEMU's -icount
// shift=0 one nanosecond is one instruction.
const char* program_file(bool* count) {
    constexpr char count_flag[] = "--count ";
    bool ok = tn_semihost_cmdline(cmdline, sizeof cmdline);
    *count = ok && strncmp(cmdline, count_flag, sizeof count_flag - 1) == 0;
    const char* file = *count ? cmdline + sizeof count_flag - 1 : cmdline;
    if (!ok || file[0] == '\0' || strchr(file, ' ') != nullptr) {
        static const char text[] = "usage: [--count] FILE\n";
        tn_semihost_write_stdout(text, sizeof text - 1);
        tn_semihost_exit(2);
    }
    return file;
}

void print_board_time() {
    uint64_t us = static_cast<uint64_t>(k_uptime_ticks()) * 1000000 / CONFIG_SYS_CLOCK_TICKS_PER_SEC;
    qx_printf(&qx_plat_print, "\n[board time: %u ms %03u us]\n", static_cast<unsigned>(us / 1000),
              static_cast<unsigned>(us % 1000));
}

uint8_t* take_memory(size_t size) {
    void* p = port_malloc(size, false);
    if (p == nullptr) {
        static const char text[] = "qemu: the size does not fit in the board's RAM\n";
        tn_semihost_write_stdout(text, sizeof text - 1);
        tn_semihost_exit(2);
    }
    return static_cast<uint8_t*>(p);
}

void set_sys_path_and_argv(const char* file) {
    qx_obj_t entries[] = {QX_OBJ_NEW_QSTR(QX_QSTR_), QX_OBJ_NEW_QSTR(qstr_from_str("/")),
                          QX_OBJ_NEW_QSTR(qstr_from_str("/lib"))};
    QX_STATE_VM(sys_mutable)[0] = qx_obj_new_list(3, entries);
    qx_obj_list_append(QX_STATE_VM(qx_sys_argv_obj), qx_obj_new_str(file, strlen(file)));
}

}  // namespace

extern "C" int main() {
    bool count = false;
    const char* file = program_file(&count);
    port_init();
    port_heap_init();
    serial_channel_set(serial_slot_t::terminal, &console_out);
    serial_channel_set(serial_slot_t::board, &console_in);
    char* top = reinterpret_cast<char*>(port_stack_get_top());
    char* limit = reinterpret_cast<char*>(port_stack_get_limit());
    qx_stack_set_top(top);
    qx_stack_set_limit(static_cast<size_t>(top - limit) - STACK_MARGIN);
    uint8_t* pystack = take_memory(tn_board_default_pystack_size);
    uint8_t* heap = take_memory(tn_board_default_heap_start_size);
    qx_pystack_init(pystack, pystack + tn_board_default_pystack_size);
    gc_init(heap, heap + tn_board_default_heap_start_size);
    background_callback_heap_ready();
    qx_init();
    set_sys_path_and_argv(file);
    qx_reader_set_file_ops(&file_ops);
    qx_import_set_stat(file_stat);
    pyexec_result_t result = {};
    atexit_reset();
    int rc = pyexec_file(file, &result);
    shared_module_atexit_execute(&result);
    if (count) {
        print_board_time();
    }
    return pyexec_exit_status(rc);
}
