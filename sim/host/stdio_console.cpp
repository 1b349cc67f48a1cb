/*
 * A console channel over host file descriptors.
 *
 * A receive thread plays the part of a serial driver's callback: it runs
 * beside the firmware's main thread, checks every byte against the armed
 * interrupt character (on a match the queued input is dropped and the
 * interrupt scheduled) and queues the rest under a lock. Output is written
 * straight through on the caller's thread. The thread polls with a short
 * timeout so that stopping never waits on a terminal that stays silent.
 *
 * The firmware's byte read spins over its background work as on the chip;
 * asking an empty queue for its count waits a moment for input instead, so
 * a host process at a prompt idles rather than burning a core. When asked
 * to, the end of host input reads as an endless run of Ctrl-D: programs
 * and REPLs see the console's own "end" key and finish by themselves.
 */
#include "sim/host/stdio_console.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "shared/runtime/interrupt_char.h"
#include "supervisor/shared/serial.h"

namespace {

constexpr uint8_t ctrl_d = 4;
constexpr auto idle_wait = std::chrono::milliseconds(1);

std::mutex queue_lock;
std::condition_variable arrived;
std::deque<uint8_t> queue;
std::thread receiver;
std::atomic<bool> stopping{false};
bool ended = false;  // host input reached its end (under queue_lock)
bool end_as_ctrl_d = false;
int out_fd = -1;

void mark_ended() {
    std::lock_guard<std::mutex> hold(queue_lock);
    ended = true;
    arrived.notify_all();
}

// What the queue offers: its bytes, or one Ctrl-D at a time once input ended.
bool has_byte() {
    return !queue.empty() || (ended && end_as_ctrl_d);
}

void receive(int fd) {
    while (!stopping.load()) {
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) {
            continue;
        }
        uint8_t buf[64];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) {
            mark_ended();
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
        arrived.notify_all();
    }
}

bool connected() {
    return true;
}

uint32_t available() {
    std::unique_lock<std::mutex> hold(queue_lock);
    if (!has_byte()) {
        arrived.wait_for(hold, idle_wait);
    }
    return queue.empty() ? (has_byte() ? 1 : 0) : static_cast<uint32_t>(queue.size());
}

uint8_t read_byte() {
    std::lock_guard<std::mutex> hold(queue_lock);
    if (queue.empty()) {
        return has_byte() ? ctrl_d : 0xFF;
    }
    uint8_t c = queue.front();
    queue.pop_front();
    return c;
}

uint32_t write_text(const char* text, uint32_t len) {
    if (out_fd < 0) {
        return len;
    }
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
        ended = false;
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

void tn_sim_stdio_console_end_as_ctrl_d(bool on) {
    std::lock_guard<std::mutex> hold(queue_lock);
    end_as_ctrl_d = on;
}
