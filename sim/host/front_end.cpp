/*
 * The front end's shared facts, set once at start-up before the control
 * socket serves anyone, read by the control commands afterwards; only the
 * pseudo-terminal's path changes later (it appears after enumeration).
 */
#include "sim/host/front_end.h"

#include <unistd.h>

#include <mutex>

namespace {

int tap = -1;
// Read by detached threads while the process exits, so never destroyed.
std::mutex& pty_lock = *new std::mutex;
std::string& pty = *new std::string;
std::string& pty_link = *new std::string;
void (*leave)() = nullptr;
const char* bootloader_mode = "";

}  // namespace

void tn_front_end_set(int tap_fd, const std::string& console_link, void (*on_leave)()) {
    tap = tap_fd;
    pty_link = console_link;
    leave = on_leave;
}

void tn_front_end_set_pty_path(const std::string& path) {
    std::lock_guard<std::mutex> hold(pty_lock);
    pty = path;
}

const char* tn_front_end_bootloader_mode() {
    return bootloader_mode;
}

void tn_front_end_set_bootloader_mode(const char* mode) {
    bootloader_mode = mode;
}

int tn_front_end_tap_fd() {
    return tap;
}

std::string tn_front_end_pty_path() {
    std::lock_guard<std::mutex> hold(pty_lock);
    return pty;
}

const std::string& tn_front_end_console_link() {
    return pty_link;
}

void tn_front_end_quit(int status) {
    if (leave != nullptr) {
        leave();
    }
    _exit(status);
}
