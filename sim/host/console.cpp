/*
 * The console channel. A receive thread plays the serial driver's callback:
 * each byte from the host descriptor (or from the control socket) is checked
 * against the armed interrupt character first (a match drops the queued
 * input and schedules the interrupt), the rest is queued under a lock, and
 * the main thread is woken, so a supervisor idling in the wait after a run
 * sees the key at once. Output is written on the caller's thread; the pty
 * and the tap are non-blocking and drop what does not fit, as a serial line
 * with nobody listening would.
 */
#include "sim/host/console.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <deque>
#include <mutex>
#include <thread>

#include "shared/runtime/interrupt_char.h"
#include "supervisor/port.h"
#include "supervisor/shared/serial.h"

namespace {

std::mutex queue_lock;
std::deque<uint8_t> queue;
int out_fd = -1;
int tap = -1;
int quit = -1;
void (*on_quit)() = nullptr;

void take(const uint8_t* bytes, size_t n) {
    {
        std::lock_guard<std::mutex> hold(queue_lock);
        for (size_t i = 0; i < n; i++) {
            if (qx_hal_check_interrupt_char(bytes[i])) {
                queue.clear();
            } else {
                queue.push_back(bytes[i]);
            }
        }
    }
    port_wake_main_task();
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
        take(buf, static_cast<size_t>(n));
    }
}

void write_out(int fd, const char* text, uint32_t len) {
    uint32_t done = 0;
    while (fd >= 0 && done < len) {
        ssize_t n = write(fd, text + done, len - done);
        if (n <= 0) {
            return;
        }
        done += static_cast<uint32_t>(n);
    }
}

bool connected() {
    return true;
}

uint32_t available() {
    std::lock_guard<std::mutex> hold(queue_lock);
    return static_cast<uint32_t>(queue.size());
}

uint8_t read_byte() {
    std::lock_guard<std::mutex> hold(queue_lock);
    if (queue.empty()) {
        return 0xFF;
    }
    uint8_t c = queue.front();
    queue.pop_front();
    return c;
}

uint32_t write_text(const char* text, uint32_t len) {
    write_out(out_fd, text, len);
    write_out(tap, text, len);
    return len;
}

constexpr serial_channel_t channel = {connected, available, read_byte, write_text, nullptr};

}  // namespace

void tn_console_start(int host_in, int host_out, int tap_fd, int quit_byte, void (*quit_fn)()) {
    out_fd = host_out;
    tap = tap_fd;
    quit = quit_byte;
    on_quit = quit_fn;
    if (tap >= 0) {
        fcntl(tap, F_SETFL, fcntl(tap, F_GETFL) | O_NONBLOCK);
    }
    if (host_in >= 0) {
        std::thread(receive, host_in).detach();
    }
    serial_channel_set(serial_slot_t::board, &channel);
}

void tn_console_input(const std::string& bytes) {
    take(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}
