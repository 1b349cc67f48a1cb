/*
 * tindral-run: runs one Python file, or a -c string, the way the supervisor
 * runs a code file: on the simulated board's main thread and memory, with a
 * Python stack and a first heap area taken from the port heap at the
 * board's default sizes (or --pystack/--heap), sys.path "", "/", "/lib",
 * and output through the console fan-out, whose terminal channel is this
 * process's stdout. The files are the current directory's. The exit status
 * is the run's: 0 normal, 1 uncaught exception, 130 keyboard interrupt,
 * sys.exit's status. Without a file it opens the friendly REPL on the
 * terminal, and with --raw the raw REPL for tools (host_repl.cpp).
 * --stats FILE writes {"peak_heap_bytes": N} for the benchmark runner: the
 * largest the collected heap grew (it grows only when a collection leaves no room).
 * --drive STATE_DIR gives open() and os the simulated drive (drive_run.h);
 * the stats then also count the flash operations.
 */
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/build_settings.h"
#include "py/gc.h"
#include "py/nlr.h"
#include "py/objlist.h"
#include "py/pystack.h"
#include "py/qstr.h"
#include "py/runtime.h"
#include "py/state.h"
#include "shared-module/atexit/__init__.h"
#include "shared/runtime/pyexec.h"
#include "sim/board/board.h"
#include "sim/host/drive_run.h"
#include "sim/host/host_dir.h"
#include "sim/host/host_repl.h"
#include "sim/host/stdio_console.h"
#include "supervisor/port.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/serial.h"

namespace {

constexpr char MEMORY_FILE[] = "<stdin>";
// Room left below the machine-stack limit for the handlers that report an overflow.
constexpr size_t STACK_MARGIN = 1024;

struct options_t {
    size_t heap = tn_board_default_heap_start_size;
    size_t pystack = tn_board_default_pystack_size;
    std::string stats;
    std::string drive;
    std::string file;
    std::string code;
    bool has_code = false;
    bool raw = false;
};

options_t opts;
size_t peak_heap = 0;

bool stdout_connected() { return true; }
uint32_t stdout_available() { return 0; }
uint8_t stdout_read() { return 0; }
uint32_t stdout_write(const char* text, uint32_t len) {
    uint32_t done = 0;
    while (done < len) {
        ssize_t n = write(STDOUT_FILENO, text + done, len - done);
        if (n <= 0) {
            break;
        }
        done += static_cast<uint32_t>(n);
    }
    return len;
}
const serial_channel_t terminal = {stdout_connected, stdout_available, stdout_read, stdout_write, nullptr};

[[noreturn]] void usage() {
    fprintf(stderr, "usage: tindral-run [--heap BYTES] [--pystack BYTES] [--stats FILE] [--drive STATE_DIR] [FILE | -c CODE | --raw]\n");
    exit(2);
}

size_t size_arg(const char* text) {
    char* end;
    unsigned long v = strtoul(text, &end, 0);
    if (*text == '\0' || *end != '\0' || v == 0) {
        usage();
    }
    return v;
}

void parse_args(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool has_value = i + 1 < argc;
        if (a == "--heap" && has_value) {
            opts.heap = size_arg(argv[++i]);
        } else if (a == "--pystack" && has_value) {
            opts.pystack = size_arg(argv[++i]);
        } else if (a == "--stats" && has_value) {
            opts.stats = argv[++i];
        } else if (a == "--raw") {
            opts.raw = true;
        } else if (a == "--drive" && has_value) {
            opts.drive = argv[++i];
        } else if (a == "-c" && has_value) {
            opts.code = argv[++i];
            opts.has_code = true;
        } else if (a[0] != '-' && opts.file.empty() && !opts.has_code) {
            opts.file = a;
        } else {
            usage();
        }
    }
    if ((!opts.file.empty() && opts.has_code) || (opts.raw && (!opts.file.empty() || opts.has_code))) {
        usage();
    }
}

void* take_memory(size_t size, size_t fallback) {
    void* p = port_malloc(size, false);
    return p != nullptr ? p : port_malloc(fallback, false);
}

void set_sys_path() {
    qx_obj_t entries[] = {QX_OBJ_NEW_QSTR(QX_QSTR_), QX_OBJ_NEW_QSTR(qstr_from_str("/")),
                          QX_OBJ_NEW_QSTR(qstr_from_str("/lib"))};
    QX_STATE_VM(sys_mutable)[0] = qx_obj_new_list(3, entries);
}

// A forced exit carries sys.exit's status in its low bits.
int exit_status(int return_code) {
    if (return_code & PYEXEC_FORCED_EXIT) {
        return return_code & 0xff;
    }
    if (return_code == PYEXEC_KEYBOARD_INTERRUPT) {
        return 130;
    }
    return return_code & PYEXEC_EXCEPTION ? 1 : 0;
}

int run_main() {
    port_heap_init();
    serial_channel_set(serial_slot_t::terminal, &terminal);
    char* top = reinterpret_cast<char*>(port_stack_get_top());
    char* limit = reinterpret_cast<char*>(port_stack_get_limit());
    qx_stack_set_top(top);
    qx_stack_set_limit(static_cast<size_t>(top - limit) - STACK_MARGIN);
    auto* pystack = static_cast<uint8_t*>(take_memory(opts.pystack, tn_board_default_pystack_size));
    auto* heap = static_cast<uint8_t*>(take_memory(opts.heap, tn_board_default_heap_start_size));
    if (pystack == nullptr || heap == nullptr) {
        fprintf(stderr, "tindral-run: no memory for the Python stack or heap\n");
        return 3;
    }
    qx_pystack_init(pystack, pystack + opts.pystack);
    gc_init(heap, heap + opts.heap);
    background_callback_heap_ready();
    qx_init();
    set_sys_path();
    if (!opts.drive.empty() && !tn_drive_start(opts.drive)) {
        return 3;
    }
    tn_host_dir_install(".");
    if (opts.file.empty() && !opts.has_code) {
        return exit_status(tn_host_repl_run(opts.raw ? tn_host_repl_kind::raw : tn_host_repl_kind::friendly));
    }
    // input() and sys.stdin read the host's standard input; output stays on the terminal channel.
    tn_sim_stdio_console_end_as_ctrl_d(true);
    tn_sim_stdio_console_start(STDIN_FILENO, -1);
    if (opts.has_code) {
        tn_host_dir_set_memory_file(MEMORY_FILE, opts.code);
    }
    pyexec_result_t result = {};
    atexit_reset();
    int rc = pyexec_file(opts.has_code ? MEMORY_FILE : opts.file.c_str(), &result);
    tn_sim_stdio_console_stop();
    shared_module_atexit_execute(&result);
    peak_heap = gc_peak_pool_bytes();
    if (!tn_drive_finish()) {
        fprintf(stderr, "tindral-run: the drive could not be flushed\n");
    }
    return exit_status(rc);
}

void write_stats() {
    if (opts.stats.empty()) {
        return;
    }
    FILE* f = fopen(opts.stats.c_str(), "w");
    if (f == nullptr) {
        return;
    }
    fprintf(f, "{\"peak_heap_bytes\": %zu%s}\n", peak_heap, tn_drive_stats_fields().c_str());
    fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
    parse_args(argc, argv);
    int status = tn_board_run_main(run_main);
    write_stats();
    return status;
}
