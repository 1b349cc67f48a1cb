/*
 * tindral-run: runs one Python file, or a -c string, the way the supervisor
 * runs a code file: on the simulated board's main thread and memory, with a
 * Python stack and a first heap area taken from the port heap at the
 * board's default sizes (or --pystack/--heap), sys.path "", "/", "/lib",
 * and output through the console fan-out, whose terminal channel is this
 * process's stdout. The file is the host path given; imports come from its
 * directory (host_dir.h), which for -c and the REPL is the current one.
 * sys.argv is the file and the arguments after it (["-c", ...] for -c).
 * A terminal gets the console's CR LF; a pipe or a file gets LF, as any host
 * program's output does, so it compares with CPython's (the REPLs keep the
 * console's bytes: their clients are terminals and tools). The exit status
 * is the run's: 0 normal, 1 uncaught exception, 130 keyboard interrupt,
 * sys.exit's status. Without a file it opens the friendly REPL on the
 * terminal, and with --raw the raw REPL for tools (host_repl.cpp).
 * --stats FILE writes {"peak_heap_bytes": N} for the benchmark runner: the
 * largest the collected heap grew (it grows only when a collection leaves no room).
 * open() and os reach the current directory's files (host_vfs.h), or with
 * --drive STATE_DIR the simulated drive (drive_run.h); the stats then also
 * count the flash operations. --png FILE draws, once the program has ended,
 * the displayio.Group the program left in its global `root` (or the global
 * --png-group names) as an upright 16-bit panel of 320 x 240 (or
 * --png-size WxH) would show it, and writes it as a PNG (scene_png.h).
 * --wire FILE attaches the outside parts of a wiring file to the board's
 * pads before the program starts (sim/board/parts/parts.h).
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "board/build_settings.h"
#include "py/gc.h"
#include "py/nlr.h"
#include "py/objdict.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/objtype.h"
#include "py/pystack.h"
#include "py/qstr.h"
#include "py/runtime.h"
#include "py/state.h"
#include "shared-bindings/displayio/__init__.h"
#include "shared-module/atexit/__init__.h"
#include "shared/runtime/pyexec.h"
#include "sim/board/board.h"
#include "sim/board/parts/parts.h"
#include "sim/host/drive_run.h"
#include "sim/host/host_dir.h"
#include "sim/host/host_repl.h"
#include "sim/host/host_vfs.h"
#include "sim/host/png_file.h"
#include "sim/host/scene_png.h"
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
    std::string wire;
    std::string png;
    std::string png_group = "root";
    uint16_t png_width = 320;
    uint16_t png_height = 240;
    std::string file;
    std::string code;
    bool has_code = false;
    bool raw = false;
    std::vector<std::string> argv;  // sys.argv
};

// The first heap area must hold one allocation-table byte's blocks and its tables.
constexpr size_t MIN_HEAP = 128;

options_t opts;
size_t peak_heap = 0;
bool lf_only = false;  // stdout is no terminal
bool held_cr = false;  // a CR whose next byte has not come yet

void write_all(const char* text, size_t len) {
    size_t done = 0;
    while (done < len) {
        ssize_t n = write(STDOUT_FILENO, text + done, len - done);
        if (n <= 0) {
            return;
        }
        done += static_cast<size_t>(n);
    }
}

// CR LF becomes LF; a CR is held back until the next byte shows what follows it.
void write_lf(const char* text, uint32_t len) {
    std::string out;
    out.reserve(len + 1);
    for (uint32_t i = 0; i < len; i++) {
        if (held_cr && text[i] != '\n') {
            out += '\r';
        }
        held_cr = text[i] == '\r';
        if (!held_cr) {
            out += text[i];
        }
    }
    write_all(out.data(), out.size());
}

void flush_held_cr() {
    if (held_cr) {
        held_cr = false;
        write_all("\r", 1);
    }
}

bool stdout_connected() { return true; }
uint32_t stdout_available() { return 0; }
uint8_t stdout_read() { return 0; }
uint32_t stdout_write(const char* text, uint32_t len) {
    if (lf_only) {
        write_lf(text, len);
    } else {
        write_all(text, len);
    }
    return len;
}
const serial_channel_t terminal = {stdout_connected, stdout_available, stdout_read, stdout_write, nullptr};

[[noreturn]] void usage() {
    fprintf(stderr,
            "usage: tindral-run [--heap BYTES] [--pystack BYTES] [--stats FILE] [--drive STATE_DIR] [--wire FILE]\n"
            "                   [--png FILE [--png-group NAME] [--png-size WxH]]\n"
            "                   [FILE [ARG...] | -c CODE [ARG...] | --raw]\n");
    exit(2);
}

[[noreturn]] void refuse(const char* what, const char* text) {
    fprintf(stderr, "tindral-run: %s: %s\n", what, text);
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

// WxH, each side 1..4096.
void parse_png_size(const char* text) {
    unsigned w = 0;
    unsigned h = 0;
    char tail = 0;
    if (sscanf(text, "%ux%u%c", &w, &h, &tail) != 2 || w == 0 || h == 0 || w > 4096 || h > 4096) {
        refuse("--png-size", "give WIDTHxHEIGHT, each 1 to 4096");
    }
    opts.png_width = static_cast<uint16_t>(w);
    opts.png_height = static_cast<uint16_t>(h);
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
        } else if (a == "--wire" && has_value) {
            opts.wire = argv[++i];
        } else if (a == "--png" && has_value) {
            opts.png = argv[++i];
        } else if (a == "--png-group" && has_value) {
            opts.png_group = argv[++i];
        } else if (a == "--png-size" && has_value) {
            parse_png_size(argv[++i]);
        } else if (a == "-c" && has_value) {
            opts.code = argv[++i];
            opts.has_code = true;
            opts.argv.assign(argv + i + 1, argv + argc);
            opts.argv.insert(opts.argv.begin(), "-c");
            break;
        } else if (a[0] != '-') {
            opts.file = a;
            opts.argv.assign(argv + i, argv + argc);
            break;
        } else {
            usage();
        }
    }
    if (!opts.png.empty() && opts.file.empty() && !opts.has_code) {
        usage();  // a picture needs a program
    }
    if (opts.raw && (!opts.file.empty() || opts.has_code)) {
        usage();
    }
    if (opts.heap < MIN_HEAP) {
        refuse("--heap", ("the heap needs at least " + std::to_string(MIN_HEAP) + " bytes").c_str());
    }
}

// A block of the port heap, or a refusal naming the option whose size does not fit.
uint8_t* take_memory(size_t size, const char* option) {
    size_t largest = port_heap_get_largest_free_size();
    void* p = port_malloc(size, false);
    if (p == nullptr) {
        std::string text = std::to_string(size) + " bytes do not fit in the board's RAM (at most " +
                           std::to_string(largest) + " bytes are free)";
        refuse(option, text.c_str());
    }
    return static_cast<uint8_t*>(p);
}

void set_sys_argv() {
    qx_obj_t list = QX_STATE_VM(qx_sys_argv_obj);
    for (const std::string& a : opts.argv) {
        qx_obj_list_append(list, qx_obj_new_str(a.data(), a.size()));
    }
}

// CPython's words for a program file it cannot run; the status is its usage error's.
bool main_file_missing() {
    struct stat st;
    int err = stat(opts.file.c_str(), &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    if (err == 0) {
        return false;
    }
    fprintf(stderr, "tindral-run: can't open file '%s': [Errno %d] %s\n", opts.file.c_str(), err, strerror(err));
    return true;
}

// Imports come from the program file's directory, as a host Python's do.
std::string import_root() {
    std::string dir = std::filesystem::path(opts.file).parent_path().string();
    return dir.empty() ? "." : dir;
}

void set_sys_path() {
    qx_obj_t entries[] = {QX_OBJ_NEW_QSTR(QX_QSTR_), QX_OBJ_NEW_QSTR(qstr_from_str("/")),
                          QX_OBJ_NEW_QSTR(qstr_from_str("/lib"))};
    QX_STATE_VM(sys_mutable)[0] = qx_obj_new_list(3, entries);
}

// The program's global of that name, or null.
qx_obj_t global_named(const std::string& name) {
    qx_obj_dict_t* globals = QX_STATE_THREAD(dict_globals);
    if (globals == nullptr) {
        return QX_OBJ_NULL;
    }
    qx_map_elem_t* e = qx_map_lookup(&globals->map, QX_OBJ_NEW_QSTR(qstr_from_str(name.c_str())), QX_MAP_LOOKUP);
    return e == nullptr ? QX_OBJ_NULL : e->value;
}

// The program's picture; false (with a message) when there is none to write.
bool write_png() {
    qx_obj_t value = global_named(opts.png_group);
    qx_obj_t group = value == QX_OBJ_NULL ? QX_OBJ_NULL : qx_obj_cast_to_native_base(value, &displayio_group_type);
    std::vector<uint8_t> rgb;
    const char* trouble = nullptr;
    if (value == QX_OBJ_NULL) {
        trouble = "the program has no such global";
    } else if (group == QX_OBJ_NULL) {
        trouble = "the global is no displayio.Group";
    } else if (!tn_scene_render(static_cast<displayio_group_t*>(QX_OBJ_TO_PTR(group)), opts.png_width,
                                opts.png_height, &rgb)) {
        trouble = "the group is a member of another group";
    } else if (!tn_png_write(opts.png, opts.png_width, opts.png_height, rgb)) {
        trouble = "the file cannot be written";
    }
    if (trouble != nullptr) {
        fprintf(stderr, "tindral-run: --png %s: %s: %s\n", opts.png.c_str(), opts.png_group.c_str(), trouble);
    }
    return trouble == nullptr;
}

int run_main() {
    port_heap_init();
    serial_channel_set(serial_slot_t::terminal, &terminal);
    char* top = reinterpret_cast<char*>(port_stack_get_top());
    char* limit = reinterpret_cast<char*>(port_stack_get_limit());
    qx_stack_set_top(top);
    qx_stack_set_limit(static_cast<size_t>(top - limit) - STACK_MARGIN);
    uint8_t* pystack = take_memory(opts.pystack, "--pystack");
    uint8_t* heap = take_memory(opts.heap, "--heap");
    qx_pystack_init(pystack, pystack + opts.pystack);
    gc_init(heap, heap + opts.heap);
    background_callback_heap_ready();
    qx_init();
    set_sys_path();
    set_sys_argv();
    if (opts.drive.empty()) {
        tn_host_vfs_mount();
    } else if (!tn_drive_start(opts.drive)) {
        return 3;
    }
    tn_host_dir_install(import_root());
    if (opts.file.empty() && !opts.has_code) {
        tn_host_repl_kind kind = opts.raw ? tn_host_repl_kind::raw : tn_host_repl_kind::friendly;
        return pyexec_exit_status(tn_host_repl_run(kind));
    }
    // input() and sys.stdin read the host's standard input; output stays on the terminal channel.
    tn_sim_stdio_console_end_as_ctrl_d(true);
    tn_sim_stdio_console_start(STDIN_FILENO, -1);
    if (opts.has_code) {
        tn_host_dir_set_memory_file(MEMORY_FILE, opts.code);
    } else {
        tn_host_dir_set_main_file(opts.file);
    }
    pyexec_result_t result = {};
    atexit_reset();
    int rc = pyexec_file(opts.has_code ? MEMORY_FILE : opts.file.c_str(), &result);
    tn_sim_stdio_console_stop();
    shared_module_atexit_execute(&result);
    flush_held_cr();
    bool drawn = opts.png.empty() || write_png();
    peak_heap = gc_peak_pool_bytes();
    if (!tn_drive_finish()) {
        fprintf(stderr, "tindral-run: the drive could not be flushed\n");
    }
    int status = pyexec_exit_status(rc);
    return status == 0 && !drawn ? 2 : status;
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
    std::string wiring_error;
    if (!opts.wire.empty() && !tn_wiring_load(opts.wire, &wiring_error)) {
        fprintf(stderr, "tindral-run: --wire: %s\n", wiring_error.c_str());
        return 2;
    }
    if (!opts.file.empty() && main_file_missing()) {
        return 2;
    }
    lf_only = isatty(STDOUT_FILENO) == 0;
    int status = tn_board_run_main(run_main);
    write_stats();
    return status;
}
