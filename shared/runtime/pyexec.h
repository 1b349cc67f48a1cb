/*
 * Where source text becomes a running program, and the two console
 * dialogues: the friendly REPL a person types into and the raw REPL (with
 * raw-paste flow control) that host tools drive. Every run is condensed into
 * a return code whose flags tell the main loop what comes next.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/obj.h"
#include "py/print.h"

enum pyexec_mode_kind_t : uint8_t {
    PYEXEC_MODE_FRIENDLY_REPL = 0,
    PYEXEC_MODE_RAW_REPL = 1,
};
extern pyexec_mode_kind_t pyexec_mode_kind;

// Return codes and their flags.
enum : int {
    PYEXEC_NORMAL = 0,
    PYEXEC_EXCEPTION = 1,
    PYEXEC_KEYBOARD_INTERRUPT = 0x82,
    PYEXEC_FORCED_EXIT = 0x100,
    PYEXEC_RELOAD = 0x800,
};

constexpr size_t PYEXEC_FILENAME_MAX = 32;

struct pyexec_result_t {
    int return_code;
    qx_obj_t exception;
    int exception_line;
    char exception_filename[PYEXEC_FILENAME_MAX + 1];
};

struct atexit_callback_t;

int pyexec_file(const char* filename, pyexec_result_t* result);
// A runner's exit status for a run's return code, as a host program's: 0, 1
// for an uncaught exception, 130 for a keyboard interrupt, or sys.exit's.
int pyexec_exit_status(int return_code);
int pyexec_exit_handler(const atexit_callback_t* callback, pyexec_result_t* result);
int pyexec_raw_repl();
int pyexec_friendly_repl();

// The banner line: version, date and the board description, no line end.
void pyexec_print_banner(const qx_print_t* print);

// Prints exc with its traceback; an exception raised while printing (a
// failing __str__) is reported in its place instead of escaping.
void pyexec_print_exception(const qx_print_t* print, qx_obj_t exc);
// The printed form of exc in a port-heap block, NUL-terminated; null when
// the port heap cannot hold it. A second printing that comes out longer
// than the first is cut at the first's length.
char* pyexec_exception_text(qx_obj_t exc);
