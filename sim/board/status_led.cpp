/*
 * The status LED: the board's addressable RGB LED (G, R, B bytes) with its
 * data line on P0_16, lit only while its power pad P1_14 is driven high. It
 * is a one-LED strip on the pads, so it sees exactly the wire the LED writer
 * makes. Only changes of what it shows are recorded (a resent colour or a
 * power toggle while dark leaves no frame), at the board time the LED
 * latched them. The strip calls in with its lock held; the control socket
 * reads, hence this file's own lock.
 */
#include "sim/board/status_led.h"

#include <memory>
#include <mutex>

#include "sim/board/parts/glintra_strip.h"

namespace {

constexpr int data_pad = 16;
constexpr int power_pad = 32 + 14;

std::mutex& lock = *new std::mutex;
std::vector<tn_led_frame>& frames = *new std::vector<tn_led_frame>;
uint32_t shown = 0;
std::shared_ptr<tn_glintra_strip>& strip = *new std::shared_ptr<tn_glintra_strip>;
std::once_flag attached;

void on_shown(int64_t ns, uint32_t rgb) {
    std::lock_guard<std::mutex> g(lock);
    shown = rgb;
    frames.push_back({ns, rgb});
}

void settle() {
    if (strip) {
        strip->settle();
    }
}

}  // namespace

void tn_board_status_led_attach() {
    std::call_once(attached, [] {
        tn_glintra_strip_config c;
        c.pad = data_pad;
        c.power_pad = power_pad;
        strip = tn_glintra_strip::attach(c);
        strip->listen(on_shown);
    });
}

std::vector<tn_led_frame> tn_board_led_frames() {
    settle();
    std::lock_guard<std::mutex> g(lock);
    return frames;
}

void tn_board_led_clear() {
    settle();
    std::lock_guard<std::mutex> g(lock);
    frames.clear();
}

uint32_t tn_board_led_shown() {
    settle();
    std::lock_guard<std::mutex> g(lock);
    return shown;
}

std::vector<std::string> tn_board_led_violations() {
    settle();
    return strip ? strip->violations() : std::vector<std::string>{};
}
