/*
 * The host's side of the board's console: the USB CDC console port, as a
 * computer with a terminal program uses it. At start the host takes every
 * byte the port sends (to the terminal or pty, and to the tap) and plugs
 * the board in from a thread of its own: VBUS on, then enumeration, retried
 * until the firmware's USB device answers (it starts only after boot.py),
 * then DTR and RTS raised as a terminal program does. A pseudo-terminal
 * console attaches only then (console_pty.h), as a serial device appears on
 * a computer once it has enumerated the board. What is typed (on the
 * terminal, the pty or through the control socket) goes to the port; the
 * firmware's receive path checks it for the interrupt character. Output is
 * written on the firmware's thread; the pty and the tap are non-blocking and
 * drop what does not fit, as a serial line with nobody listening would.
 */
#include "sim/host/console.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "sim/host/usb_host.h"

namespace {

constexpr unsigned console_port = 0;
constexpr int enumerate_wait_ms = 1000;
// Right after a restart the board may have printed before the host has
// enumerated it; typing waits for the port that long, as a person would.
constexpr int port_wait_tries = 1000;  // 10 s

std::atomic<int> out_fd{-1};
int tap = -1;
int quit = -1;
void (*on_quit)() = nullptr;
void (*on_plugged)() = nullptr;

void write_out(int fd, const uint8_t* bytes, size_t len) {
    size_t done = 0;
    while (fd >= 0 && done < len) {
        ssize_t n = write(fd, bytes + done, len - done);
        if (n <= 0) {
            return;
        }
        done += static_cast<size_t>(n);
    }
}

void from_board(const uint8_t* bytes, size_t len) {
    write_out(out_fd, bytes, len);
    write_out(tap, bytes, len);
}

bool to_board(const tn_usb_host::bytes& bytes) {
    for (int tries = 0; !tn_usb_host::cdc_write(console_port, bytes); tries++) {
        if (tries == port_wait_tries) {
            return false;
        }
        usleep(10000);
    }
    return true;
}

void receive(int fd) {
    for (;;) {
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, -1) <= 0) {
            continue;
        }
        uint8_t buf[256];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) {
            // A pty whose far end has closed reads as an error until it is opened again.
            usleep(20000);
            continue;
        }
        for (ssize_t i = 0; i < n; i++) {
            if (quit >= 0 && buf[i] == quit && on_quit != nullptr) {
                on_quit();
            }
        }
        to_board(tn_usb_host::bytes(buf, buf + n));
    }
}

void plug_in() {
    tn_usb_host::attach();
    while (!tn_usb_host::open_port(console_port, enumerate_wait_ms)) {
    }
    if (on_plugged != nullptr && tn_usb_host::cdc_present(console_port)) {
        on_plugged();
    }
}

}  // namespace

void tn_console_start(const tn_console_host& host) {
    tap = host.tap_fd;
    quit = host.quit_byte;
    on_quit = host.quit_fn;
    on_plugged = host.plugged_fn;
    if (tap >= 0) {
        fcntl(tap, F_SETFL, fcntl(tap, F_GETFL) | O_NONBLOCK);
    }
    tn_usb_host::cdc_on_receive(console_port, from_board);
    tn_console_attach(host.in_fd, host.out_fd);
    std::thread(plug_in).detach();
}

void tn_console_attach(int host_in, int host_out) {
    out_fd = host_out;
    if (host_in >= 0) {
        std::thread(receive, host_in).detach();
    }
}

bool tn_console_input(const std::string& bytes) {
    return to_board(tn_usb_host::bytes(bytes.begin(), bytes.end()));
}
