/*
 * tindral-sim: the simulated board, plugged in. It runs the firmware from its
 * entry on the board's main thread with the flash chips in a state directory,
 * and restarts itself (re-executing) when the board resets, keeping its
 * terminal and control socket open, so a reset looks to the outside like a
 * board that reboots. A pseudo-terminal console goes away at the reset and
 * comes back after enumeration, as a USB serial port does (console_pty.h).
 * One board runs on a state directory: a lock there, held across restarts,
 * turns a second one away; leaving removes the socket and the console link.
 *
 *   tindral-sim [--state DIR] [--console terminal|pty|none] [--control PATH] [--wire FILE] [--sd IMAGE]
 *
 * --state: the board's state directory (flash files, the Bluetooth settings
 *   file bt-settings.bin and wire log bt-air.btsnoop, control socket);
 *   default $TINDRAL_STATE, else ~/.tindral/board, else ./.tindral.
 * --console terminal (default): the terminal it runs in, in raw mode (put
 *   back on exit); Ctrl-] leaves the simulator. pty: a pseudo-terminal whose
 *   stable link DIR/console is printed (the pty itself is reported by the
 *   control socket's "status"), for picocom, tio or screen. none: the
 *   control socket only.
 * --control: the control socket's path; default DIR/control.sock.
 * --wire: a wiring file (the outside parts attached at every start, see
 *   sim/board/parts/parts.h); default DIR/wiring.json when it exists.
 * --sd: an SD card made from IMAGE (an SDHC card) in the board's socket on
 *   SCK, MOSI, MISO with D10 as its chip select (sim/board/parts/sd_card.h);
 *   the control socket's "sd" command inserts and removes cards later.
 *
 * Messages of the simulator itself go to stderr, once per plug-in.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "ports/zephyr-tn/zephyr_main.h"
#include "sim/board/air/btsnoop.h"
#include "sim/board/board.h"
#include "sim/board/flash/sim_flash.h"
#include "sim/board/parts/parts.h"
#include "sim/board/parts/sd_card.h"
#include "tn_hw.h"
#include "sim/host/console.h"
#include "sim/host/console_pty.h"
#include "sim/host/control_server.h"
#include "sim/host/front_end.h"
#include "sim/rtos/bluetooth/sim_bt.h"

namespace {

constexpr char started_env[] = "TN_SIM_STARTED";
constexpr char termios_env[] = "TN_SIM_TERMIOS";
constexpr int quit_byte = 0x1d;  // Ctrl-]

enum class console_kind { terminal, pty, none };

struct options_t {
    std::string state;
    std::string control;
    std::string wire;
    std::string sd;
    console_kind console = console_kind::terminal;
};

bool first_start = true;
termios original_termios{};
bool restore_termios = false;
// What leaving removes; fixed before any signal handler may run.
std::string& control_path = *new std::string;
std::string& console_link = *new std::string;

[[noreturn]] void usage() {
    fprintf(stderr, "usage: tindral-sim [--state DIR] [--console terminal|pty|none] [--control PATH] [--wire FILE] [--sd IMAGE]\n");
    exit(2);
}

std::string default_state_dir() {
    if (const char* s = getenv("TINDRAL_STATE"); s != nullptr && *s != '\0') {
        return s;
    }
    if (const char* home = getenv("HOME"); home != nullptr && *home != '\0') {
        return std::string(home) + "/.tindral/board";
    }
    return ".tindral";
}

options_t parse_args(int argc, char** argv) {
    options_t o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool has_value = i + 1 < argc;
        if (a == "--state" && has_value) {
            o.state = argv[++i];
        } else if (a == "--control" && has_value) {
            o.control = argv[++i];
        } else if (a == "--wire" && has_value) {
            o.wire = argv[++i];
        } else if (a == "--sd" && has_value) {
            o.sd = argv[++i];
        } else if (a == "--console" && has_value) {
            std::string k = argv[++i];
            if (k == "terminal") {
                o.console = console_kind::terminal;
            } else if (k == "pty") {
                o.console = console_kind::pty;
            } else if (k == "none") {
                o.console = console_kind::none;
            } else {
                usage();
            }
        } else {
            usage();
        }
    }
    if (o.state.empty()) {
        o.state = default_state_dir();
    }
    if (o.control.empty()) {
        o.control = o.state + "/control.sock";
    }
    return o;
}

void make_dirs(const std::string& path) {
    for (size_t i = 1; i <= path.size(); i++) {
        if (i == path.size() || path[i] == '/') {
            mkdir(path.substr(0, i).c_str(), 0755);
        }
    }
}

void note(const char* fmt, const std::string& what) {
    if (first_start) {
        fprintf(stderr, fmt, what.c_str());
    }
}

// ---- the terminal ----

// The terminal's own settings travel across restarts, since after the first
// start the terminal is already raw.
std::string hex_of(const void* p, size_t n) {
    std::string s;
    char b[3];
    for (size_t i = 0; i < n; i++) {
        snprintf(b, sizeof b, "%02x", static_cast<const uint8_t*>(p)[i]);
        s += b;
    }
    return s;
}

bool from_hex(const char* s, void* p, size_t n) {
    if (strlen(s) != 2 * n) {
        return false;
    }
    for (size_t i = 0; i < n; i++) {
        unsigned v = 0;
        if (sscanf(s + 2 * i, "%2x", &v) != 1) {
            return false;
        }
        static_cast<uint8_t*>(p)[i] = static_cast<uint8_t>(v);
    }
    return true;
}

void restore_terminal() {
    if (restore_termios) {
        tcsetattr(STDIN_FILENO, TCSANOW, &original_termios);
    }
}

// Async-signal-safe: called from the signal handler too.
void leave() {
    restore_terminal();
    if (!control_path.empty()) {
        unlink(control_path.c_str());
    }
    if (!console_link.empty()) {
        unlink(console_link.c_str());
    }
}

void on_signal(int sig) {
    leave();
    signal(sig, SIG_DFL);
    raise(sig);
}

void leave_on_signals() {
    atexit(leave);
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGABRT, SIGQUIT}) {
        signal(sig, on_signal);
    }
}

void raw_terminal() {
    if (!isatty(STDIN_FILENO)) {
        return;
    }
    const char* saved = getenv(termios_env);
    if (saved == nullptr || !from_hex(saved, &original_termios, sizeof original_termios)) {
        if (tcgetattr(STDIN_FILENO, &original_termios) != 0) {
            return;
        }
        setenv(termios_env, hex_of(&original_termios, sizeof original_termios).c_str(), 1);
    }
    restore_termios = true;
    termios raw = original_termios;
    cfmakeraw(&raw);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
}

// ---- kept endpoints ----

int kept_or(const char* name, int (*make)()) {
    int fd = tn_board_kept_fd(name);
    if (fd < 0) {
        fd = make();
        if (fd >= 0) {
            tn_board_keep_fd(name, fd);
        }
    }
    return fd;
}

int tap_fds[2] = {-1, -1};

int make_tap_pipe() {
    if (pipe(tap_fds) != 0) {
        return -1;
    }
    fcntl(tap_fds[0], F_SETPIPE_SZ, 1 << 20);
    tn_board_keep_fd("tap-write", tap_fds[1]);
    return tap_fds[0];
}

// The state directory's lock, taken at the first start and kept across
// restarts (the open file carries it through exec). The lock file names the
// holder's pid, for the refusal's message.
int lock_state_dir(const std::string& dir) {
    std::string path = dir + "/lock";
    int fd = open(path.c_str(), O_RDWR | O_CREAT, 0644);
    if (fd < 0) {
        fprintf(stderr, "tindral-sim: cannot open %s: %s\n", path.c_str(), strerror(errno));
        return -1;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        char pid[32] = {};
        ssize_t n = pread(fd, pid, sizeof pid - 1, 0);
        pid[n > 0 ? n : 0] = '\0';
        pid[strcspn(pid, "\n")] = '\0';
        fprintf(stderr, "tindral-sim: a board already runs on %s (pid %s); stop it first, or give --state another directory\n",
                dir.c_str(), *pid != '\0' ? pid : "unknown");
        close(fd);
        return -1;
    }
    std::string text = std::to_string(getpid()) + "\n";
    if (ftruncate(fd, 0) != 0 || pwrite(fd, text.data(), text.size(), 0) < 0) {
        // The pid is only for a second board's message.
    }
    return fd;
}

// A thread that fails while the board restarts (the host refuses to start
// threads while one thread replaces the process image) waits for the new
// image instead of aborting the restart.
std::terminate_handler default_terminate = nullptr;

[[noreturn]] void on_terminate() {
    while (tn_board_restarting()) {
        pause();
    }
    default_terminate();
    abort();
}

[[noreturn]] void wait_powered_off() {
    for (;;) {
        pause();
    }
}

// The bootloader itself is not simulated beyond its entry: it takes the
// firmware's request (clearing the register, as the real one does) and the
// board stays there, no firmware running, until the next reset starts it.
const char* bootloader_request() {
    uint8_t request = tn_hw_gpregret_get();
    if (request != TN_HW_GPREGRET_UF2 && request != TN_HW_GPREGRET_UPDATE) {
        return nullptr;
    }
    tn_hw_gpregret_set(0);
    return request == TN_HW_GPREGRET_UF2 ? "uf2" : "update";
}

// The standing wiring, then what the session attached before a reset.
bool wire_board(const options_t& o) {
    std::string file = o.wire.empty() ? o.state + "/wiring.json" : o.wire;
    std::string error;
    if ((!o.wire.empty() || access(file.c_str(), F_OK) == 0) && !tn_wiring_load(file, &error)) {
        fprintf(stderr, "tindral-sim: wiring: %s\n", error.c_str());
        return false;
    }
    tn_wiring_set_session_file(o.state + "/wiring-session.jsonl", first_start);
    if (!tn_wiring_replay_session(&error)) {
        fprintf(stderr, "tindral-sim: wiring: %s\n", error.c_str());
        return false;
    }
    return true;
}

// The card of the command line at the first start; later starts find the
// socket as the session left it.
bool fill_sd_socket(const options_t& o) {
    const char* kept = getenv(tn_sd_state_env);
    if (!first_start && kept != nullptr) {
        tn_sd_restore(kept);
        return true;
    }
    unsetenv(tn_sd_state_env);
    if (o.sd.empty()) {
        return true;
    }
    tn_sd_settings card;
    card.image = o.sd;
    std::string error;
    if (!tn_sd_insert(card, &error)) {
        fprintf(stderr, "tindral-sim: --sd: %s\n", error.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    default_terminate = std::set_terminate(on_terminate);
    options_t opts = parse_args(argc, argv);
    first_start = getenv(started_env) == nullptr;
    setenv(started_env, "1", 1);
    tn_board_restart_on_reset(true);
    make_dirs(opts.state);
    if (tn_board_kept_fd("lock") < 0) {
        int lock = lock_state_dir(opts.state);
        if (lock < 0) {
            return 1;
        }
        tn_board_keep_fd("lock", lock);
    }
    control_path = opts.control;
    if (opts.console == console_kind::pty) {
        console_link = opts.state + "/console";
    }
    leave_on_signals();
    tn_board_set_identity(opts.state);
    if (!tn_sim_flash::attach(opts.state)) {
        fprintf(stderr, "tindral-sim: cannot use the flash files in %s: %s\n", opts.state.c_str(), strerror(errno));
        return 1;
    }

    tn_bt_settings_attach(opts.state);
    tn_btsnoop_open(opts.state + "/bt-air.btsnoop", !first_start);

    if (!wire_board(opts) || !fill_sd_socket(opts)) {
        return 1;
    }
    int control = kept_or("control", [] { return -1; });
    if (control < 0) {
        control = tn_control_listen(opts.control);
        if (control < 0) {
            fprintf(stderr, "tindral-sim: cannot listen on %s\n", opts.control.c_str());
            return 1;
        }
        tn_board_keep_fd("control", control);
    }
    int tap_read = kept_or("tap-read", make_tap_pipe);
    int tap_write = tn_board_kept_fd("tap-write");
    if (tap_read >= 0) {
        fcntl(tap_read, F_SETFL, fcntl(tap_read, F_GETFL) | O_NONBLOCK);
    }

    tn_console_host host;
    host.tap_fd = tap_write;
    if (opts.console == console_kind::terminal) {
        raw_terminal();
        host.in_fd = STDIN_FILENO;
        host.out_fd = STDOUT_FILENO;
        host.quit_byte = quit_byte;
    } else if (opts.console == console_kind::pty) {
        tn_console_pty_prepare(console_link);
        host.plugged_fn = tn_console_pty_open;
        note("tindral-sim: console on %s (it goes away at a reset and comes back)\r\n", console_link);
    }
    host.quit_fn = [] { tn_front_end_quit(0); };
    note("tindral-sim: control socket %s\r\n", opts.control);
    if (opts.console == console_kind::terminal) {
        note("%s", "tindral-sim: Ctrl-] leaves the simulator\r\n");
    }
    tn_front_end_set(tap_read, console_link, leave);
    // Known before the socket serves, so no status of this start misses it.
    const char* mode = tn_board_powered_off() ? nullptr : bootloader_request();
    if (mode != nullptr) {
        tn_front_end_set_bootloader_mode(mode);
    }
    tn_control_serve(control);
    if (tn_board_powered_off()) {
        wait_powered_off();
    }
    if (mode != nullptr) {
        note("tindral-sim: in the bootloader (%s); a reset starts the firmware\r\n", std::string(mode));
        wait_powered_off();
    }
    tn_console_start(host);
    return tn_board_run_main(tn_zephyr_main);
}
