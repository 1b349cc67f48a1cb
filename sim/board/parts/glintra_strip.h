// A strip of one-wire addressable RGB(W) LEDs (WS2812B class) on a pad,
// optionally powered from another pad (glintra_strip.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/board/parts/parts.h"

struct tn_glintra_strip_config {
    int pad = -1;
    int power_pad = -1;  // -1: always powered
    size_t count = 1;
    std::string order = "GRB";  // the colours of each LED's bytes, 3 or 4 letters of R, G, B, W
    int64_t reset_ns = 50'000;  // a low at least this long latches
};

// One latched frame: the bits the first LED saw, in bytes, and the timing
// of its pulses.
struct tn_glintra_frame {
    int64_t start_ns = 0;
    int64_t latch_ns = 0;
    std::vector<uint8_t> bytes;
    size_t bits = 0;
    int64_t high0_min = 0, high0_max = 0, high1_min = 0, high1_max = 0;
    int64_t period_min = 0, period_max = 0;  // rise to rise within the frame
};

class tn_glintra_strip {
public:
    // Called with the strip's lock held whenever what LED 0 shows changes
    // (0xRRGGBB, 0 while dark), with the board time of the change.
    using shown_listener = std::function<void(int64_t ns, uint32_t rgb)>;

    static std::shared_ptr<tn_glintra_strip> attach(const tn_glintra_strip_config& config);
    void listen(shown_listener fn);

    // Latches a frame whose closing low has lasted long enough by now.
    void settle();
    std::vector<tn_glintra_frame> frames();
    // Each LED's colour as [r, g, b] or [r, g, b, w] (zeros while dark).
    std::vector<std::vector<int>> colours();
    std::vector<std::string> violations();
    void clear();
    control_json report(bool clear_after);

    explicit tn_glintra_strip(const tn_glintra_strip_config& config);

private:
    void on_data(bool level, int64_t ns);
    void on_power(bool level, int64_t ns);
    void latch_locked(int64_t ns);
    void settle_locked(int64_t now);
    void violation_locked(int64_t ns, const std::string& what);
    void show_locked(int64_t ns);
    uint32_t shown_rgb_locked() const;
    static void data_watch(void* ctx, int pad, bool level);
    static void power_watch(void* ctx, int pad, bool level);

    tn_glintra_strip_config config_;
    size_t bytes_per_led_;
    std::mutex m_;
    bool powered_;
    bool high_ = false;
    int64_t last_rise_ = -1;
    int64_t last_fall_ = -1;
    bool in_frame_ = false;
    tn_glintra_frame current_;
    uint8_t partial_ = 0;
    std::vector<std::vector<uint8_t>> leds_;
    std::vector<tn_glintra_frame> frames_;
    std::vector<std::string> violations_;
    shown_listener listener_;
    uint32_t shown_ = 0;
};

// {"part": "glintra_strip", "pad": PAD, "count": N, "order": "GRB",
// "power": PAD, "reset_us": 50}; its commands answer {"frames": [{"bytes":
// HEX, "bits", "start_ns", "latch_ns", "high0_ns": [min, max], "high1_ns":
// [min, max], "period_ns": [min, max]}...], "colours": [[r, g, b]...],
// "violations": [...]}; {"clear": true} empties the logs after.
control_json tn_part_glintra_strip_attach(const control_json& spec);
