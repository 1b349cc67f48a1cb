/*
 * A console channel over host file descriptors.
 *
 * A receive thread plays the part of a serial driver's callback: it runs
 * beside the firmware's main thread, checks every byte against the armed
 * interrupt character (on a match the queued input is dropped and the
 * interrupt scheduled) and queues the rest under a lock. Output is written
 * straight through on the caller's thread. The thread polls with a short
 * timeout so that stopping never waits on a terminal that stays silent.
 */
#include "sim/host/stdio_console.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

#include "shared/runtime/interrupt_char.h"
#include "supervisor/shared/serial.h"

namespace {

std::mutex queue_lock;
std::deque<uint8_t> queue;
std::thread receiver;
std::atomic<bool> stopping{false};
int out_fd = -1;

void receive(int fd) {
    while (!stopping.load()) {
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) {
            continue;
        }
        uint8_t buf[64];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) {
            return;
        }
        std::lock_guard<std::mutex> hold(queue_lock);
        for (ssize_t i = 0; i < n; i++) {
            if (qx_hal_check_interrupt_char(buf[i])) {
                queue.clear();
            } else {
                queue.push_back(buf[i]);
            }
        }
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
    uint32_t done = 0;
    while (done < len) {
        ssize_t n = write(out_fd, text + done, len - done);
        if (n <= 0) {
            break;
        }
        done += static_cast<uint32_t>(n);
    }
    return len;
}

constexpr serial_channel_t channel = {connected, available, read_byte, write_text, nullptr};

}  // namespace

void tn_sim_stdio_console_start(int in_fd, int fd_out) {
    out_fd = fd_out;
    stopping.store(false);
    {
        std::lock_guard<std::mutex> hold(queue_lock);
        queue.clear();
    }
    receiver = std::thread(receive, in_fd);
    serial_channel_set(serial_slot_t::board, &channel);
}

void tn_sim_stdio_console_stop() {
    serial_channel_set(serial_slot_t::board, nullptr);
    stopping.store(true);
    if (receiver.joinable()) {
        receiver.join();
    }
}
