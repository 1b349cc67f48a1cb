/*
 * The front end's shared facts, set once at start-up before the control
 * socket serves anyone, read by the control commands afterwards.
 */
#include "sim/host/front_end.h"

#include <unistd.h>

namespace {

int tap = -1;
std::string& pty = *new std::string;  // read by detached threads while the process exits
void (*restore_terminal)() = nullptr;

}  // namespace

void tn_front_end_set(int tap_fd, const std::string& pty_path, void (*restore)()) {
    tap = tap_fd;
    pty = pty_path;
    restore_terminal = restore;
}

int tn_front_end_tap_fd() {
    return tap;
}

std::string tn_front_end_pty_path() {
    return pty;
}

void tn_front_end_quit(int status) {
    if (restore_terminal != nullptr) {
        restore_terminal();
    }
    _exit(status);
}
