/*
 * The interpreter runner's REPLs: the board's console dialogues over the
 * host's standard input and output.
 *
 * The host terminal becomes the board's console channel. When standard
 * input is a terminal it is switched to raw mode, so that every key,
 * Ctrl-C included, reaches the firmware as the byte it is; the saved
 * settings are put back on every way out: the REPL handing back, exit()
 * from anywhere (atexit) and the terminating signals, a halting board's
 * abort included (restored in the handler, then the signal's default
 * action). There is no board to soft-reboot, so the REPL handing back
 * ends the process. The end of standard input reads as Ctrl-D, so piped
 * input ends the dialogue.
 */
#include "sim/host/host_repl.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>

#include "shared/readline/readline.h"
#include "shared/runtime/pyexec.h"
#include "sim/host/stdio_console.h"
#include "supervisor/shared/serial.h"

namespace {

termios saved_terminal;
volatile sig_atomic_t terminal_is_raw = 0;

// Async-signal-safe: called from the signal handler too.
void restore_terminal() {
    if (terminal_is_raw != 0) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
        terminal_is_raw = 0;
    }
}

void on_terminating_signal(int sig) {
    restore_terminal();
    signal(sig, SIG_DFL);
    raise(sig);
}

void make_terminal_raw() {
    if (isatty(STDIN_FILENO) == 0 || tcgetattr(STDIN_FILENO, &saved_terminal) != 0) {
        return;
    }
    termios raw = saved_terminal;
    cfmakeraw(&raw);
    atexit(restore_terminal);
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGABRT}) {
        signal(sig, on_terminating_signal);
    }
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) {
        terminal_is_raw = 1;
    }
}

}  // namespace

int tn_host_repl_run(tn_host_repl_kind kind) {
    make_terminal_raw();
    // The host terminal is now the console, both ways; output leaves only through it.
    serial_channel_set(serial_slot_t::terminal, nullptr);
    tn_sim_stdio_console_end_as_ctrl_d(true);
    tn_sim_stdio_console_start(STDIN_FILENO, STDOUT_FILENO);
    readline_init0();
    pyexec_mode_kind = kind == tn_host_repl_kind::raw ? PYEXEC_MODE_RAW_REPL : PYEXEC_MODE_FRIENDLY_REPL;
    int code = 0;
    while (code == 0) {
        code = pyexec_mode_kind == PYEXEC_MODE_RAW_REPL ? pyexec_raw_repl() : pyexec_friendly_repl();
    }
    tn_sim_stdio_console_stop();
    restore_terminal();
    return code;
}
