/*
 * The addressable status LED: it takes three bytes in G, R, B order from the
 * writer on its data pin and latches them; it lights only while its power
 * pin is driven. Only changes of what it shows are recorded, so a resent
 * colour or a power toggle while dark leaves no frame. The firmware's main
 * thread writes and the control socket reads, hence the lock.
 */
#include "sim/board/status_led.h"

#include <mutex>

#include "sim/rtos/sim_kernel.h"
#include "tn_hw.h"

namespace {

std::mutex lock;
std::vector<tn_led_frame> frames;
bool powered = false;
uint32_t latched = 0;
uint32_t shown = 0;

void show(uint32_t rgb) {
    if (rgb == shown) {
        return;
    }
    shown = rgb;
    frames.push_back({tn_sim_board_ns(), rgb});
}

}  // namespace

void tn_hw_status_led_power(bool on) {
    std::lock_guard<std::mutex> g(lock);
    powered = on;
    if (!on) {
        latched = 0;  // an unpowered LED forgets its frame
    }
    show(powered ? latched : 0);
}

void tn_hw_status_led_write(const uint8_t* bytes, size_t len) {
    if (len < 3) {
        return;
    }
    std::lock_guard<std::mutex> g(lock);
    latched = uint32_t{bytes[1]} << 16 | uint32_t{bytes[0]} << 8 | bytes[2];
    if (powered) {
        show(latched);
    }
}

std::vector<tn_led_frame> tn_board_led_frames() {
    std::lock_guard<std::mutex> g(lock);
    return frames;
}

void tn_board_led_clear() {
    std::lock_guard<std::mutex> g(lock);
    frames.clear();
}

uint32_t tn_board_led_shown() {
    std::lock_guard<std::mutex> g(lock);
    return shown;
}
