/*
 * The addressable-LED strip. The data line idles low; each bit is a high
 * pulse whose length tells it apart (WS2812B class: a 0 is high 0.2-0.55 us,
 * a 1 0.58-1.0 us, across the datasheet's revisions), a bit period (rise to
 * rise) of 1.25 us +- 0.6 us, and a low of at least the reset time latches
 * the frame. The first LED keeps the first bytes of a frame and passes the
 * rest on, so LED i shows bytes i x n .. i x n + n - 1 (n = bytes per LED);
 * an LED that got less than its n bytes keeps its colour. Anything outside
 * those rules is a violation, with the board time it happened at.
 *
 * Edge times are the pads' stamps (the chip's configured timing), read in
 * the watcher. A frame's latch is only known once its low has lasted: it is
 * settled at the next rise, at a power change, or when someone reads.
 * Without power the LEDs are dark, forget their colours and ignore data.
 */
#include "sim/board/parts/glintra_strip.h"

#include <algorithm>

#include "sim/board/chip/pwm.h"
#include "sim/board/pads/pads.h"

namespace {

// Decodes pulse lengths on a data pad into bits, bytes and latched LED colours. Pad watchers feed
// edges to on_data and on_power, which first settle any frame whose low has lasted, then apply the
// edge. Readers settle too, since no edge marks the end of the last frame. The mutex guards this
// state, and methods ending in _locked expect it to be held. Attaching checks the wiring's
// settings, builds the strip and registers a command that answers its report.
constexpr int64_t high0_min_ns = 200;
constexpr int64_t high0_max_ns = 550;
constexpr int64_t high1_min_ns = 580;
constexpr int64_t high1_max_ns = 1000;
constexpr int64_t period_min_ns = 650;
constexpr int64_t period_max_ns = 1850;
constexpr size_t log_limit = 2000;

// A low bound of 0 means no sample yet, so the first value sets both ends: 400 then 350 gives 350
// to 400.
void widen(int64_t v, int64_t* lo, int64_t* hi) {
    *lo = *lo == 0 ? v : std::min(*lo, v);
    *hi = std::max(*hi, v);
}

int offset_of(const std::string& order, char letter) {
    size_t at = order.find(letter);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

std::string hex(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (uint8_t b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

int64_t now_ns() {
    return static_cast<int64_t>(tn_pads_now());
}

}  // namespace

tn_glintra_strip::tn_glintra_strip(const tn_glintra_strip_config& config)
    : config_(config),
      bytes_per_led_(config.order.size()),
      powered_(config.power_pad < 0 || tn_pads_level(config.power_pad)),
      leds_(config.count, std::vector<uint8_t>(config.order.size(), 0)) {}

std::shared_ptr<tn_glintra_strip> tn_glintra_strip::attach(const tn_glintra_strip_config& config) {
    auto strip = std::make_shared<tn_glintra_strip>(config);
    // The watch gets a raw pointer, so the strip must outlive its watches; the shared_ptr here
    // does not extend its life for them.
    tn_pads_watch(config.pad, data_watch, strip.get());
    if (config.power_pad >= 0) {
        tn_pads_watch(config.power_pad, power_watch, strip.get());
    }
    return strip;
}

void tn_glintra_strip::data_watch(void* ctx, int pad, bool level) {
    static_cast<tn_glintra_strip*>(ctx)->on_data(level, static_cast<int64_t>(tn_pads_last_change_ns(pad)));
}

void tn_glintra_strip::power_watch(void* ctx, int pad, bool level) {
    static_cast<tn_glintra_strip*>(ctx)->on_power(level, static_cast<int64_t>(tn_pads_last_change_ns(pad)));
}

void tn_glintra_strip::listen(shown_listener fn) {
    std::lock_guard<std::mutex> g(m_);
    listener_ = std::move(fn);
}

void tn_glintra_strip::violation_locked(int64_t ns, const std::string& what) {
    if (violations_.size() < log_limit) {
        violations_.push_back("at " + std::to_string(ns) + " ns: " + what);
    }
}

void tn_glintra_strip::on_data(bool level, int64_t ns) {
    std::lock_guard<std::mutex> g(m_);
    // Must run before high_ changes: at a rise, the old low level is what lets the finished frame
    // latch before a new one starts.
    settle_locked(ns);
    high_ = level;
    if (!powered_) {
        return;
    }
    if (level) {
        if (in_frame_) {
            int64_t period = ns - last_rise_;
            widen(period, &current_.period_min, &current_.period_max);
            // A low that is too long for a bit but shorter than the reset time does not end the
            // frame. With a 50 us reset, a 10 us period is logged and the next bits still join the
            // same frame.
            if (period < period_min_ns || period > period_max_ns) {
                violation_locked(ns, "bit period of " + std::to_string(period) + " ns");
            }
        } else {
            // The first rise has no period to measure, because the gap before it belongs to the
            // pause between frames.
            current_ = tn_glintra_frame{};
            current_.start_ns = ns;
            partial_ = 0;
            in_frame_ = true;
        }
        last_rise_ = ns;
        return;
    }
    if (!in_frame_) {
        return;
    }
    // Recorded before the width check, so a frame ending in a bad pulse can still latch.
    last_fall_ = ns;
    int64_t high = ns - last_rise_;
    bool one = high >= high1_min_ns && high <= high1_max_ns;
    // A width between the two ranges, such as 565 ns, adds no bit, so later bits move up one
    // place: 24 pulses with one bad give 23 bits and two whole bytes.
    if (!one && (high < high0_min_ns || high > high0_max_ns)) {
        violation_locked(ns, "high of " + std::to_string(high) + " ns is neither a 0 nor a 1");
        return;
    }
    widen(high, one ? &current_.high1_min : &current_.high0_min, one ? &current_.high1_max : &current_.high0_max);
    // Bits arrive highest first. After eight shifts the previous byte's bits have left the
    // uint8_t, so partial_ needs no clearing between bytes.
    partial_ = static_cast<uint8_t>(partial_ << 1 | (one ? 1 : 0));
    if (++current_.bits % 8 == 0) {
        current_.bytes.push_back(partial_);
    }
}

void tn_glintra_strip::on_power(bool level, int64_t ns) {
    std::lock_guard<std::mutex> g(m_);
    // Settles under the old power state, so a frame whose low lasted long enough before the power
    // went is still latched and logged; an unfinished one is dropped below.
    settle_locked(ns);
    powered_ = level;
    if (!level) {
        in_frame_ = false;
        for (auto& led : leds_) {
            std::fill(led.begin(), led.end(), 0);
        }
    }
    show_locked(ns);
}

void tn_glintra_strip::settle_locked(int64_t now) {
    // The latch time is the fall plus the reset time, not the moment it was noticed: a fall at
    // 100000 ns with a 50000 ns reset latches at 150000, even if read much later.
    if (in_frame_ && !high_ && last_fall_ >= current_.start_ns && now - last_fall_ >= config_.reset_ns) {
        latch_locked(last_fall_ + config_.reset_ns);
    }
}

void tn_glintra_strip::latch_locked(int64_t ns) {
    in_frame_ = false;
    current_.latch_ns = ns;
    if (current_.bits % 8 != 0) {
        violation_locked(ns, "frame of " + std::to_string(current_.bits) + " bits, not whole bytes");
    }
    // Copies whole LEDs only. With 3 bytes per LED and 5 received, LED 0 is updated and LED 1
    // keeps its colour, as 6 exceeds 5. Bytes beyond the chain stay in the logged frame.
    for (size_t i = 0; i < leds_.size() && (i + 1) * bytes_per_led_ <= current_.bytes.size(); ++i) {
        auto from = current_.bytes.begin() + static_cast<std::ptrdiff_t>(i * bytes_per_led_);
        std::copy(from, from + static_cast<std::ptrdiff_t>(bytes_per_led_), leds_[i].begin());
    }
    if (frames_.size() < log_limit) {
        frames_.push_back(current_);
    }
    show_locked(ns);
}

uint32_t tn_glintra_strip::shown_rgb_locked() const {
    if (!powered_ || leds_.empty()) {
        return 0;
    }
    const std::vector<uint8_t>& led = leds_[0];
    // Relies on the order containing R, G and B, since a -1 from offset_of would index far out of
    // range. With "GRB" and bytes 10 20 30 in hex, the result is 201030.
    auto at = [&](char c) { return static_cast<uint32_t>(led[static_cast<size_t>(offset_of(config_.order, c))]); };
    return at('R') << 16 | at('G') << 8 | at('B');
}

void tn_glintra_strip::show_locked(int64_t ns) {
    uint32_t rgb = shown_rgb_locked();
    if (rgb == shown_) {
        return;
    }
    shown_ = rgb;
    // Runs under m_, so a listener that calls a locking method such as colours() on this strip
    // would deadlock.
    if (listener_) {
        listener_(ns, rgb);
    }
}

void tn_glintra_strip::settle() {
    // Called before taking m_, because an edge delivered to the watchers during this call needs
    // that lock.
    tn_pwm_sync();
    std::lock_guard<std::mutex> g(m_);
    settle_locked(now_ns());
}

std::vector<tn_glintra_frame> tn_glintra_strip::frames() {
    settle();
    std::lock_guard<std::mutex> g(m_);
    return frames_;
}

std::vector<std::vector<int>> tn_glintra_strip::colours() {
    settle();
    std::lock_guard<std::mutex> g(m_);
    std::vector<std::vector<int>> out;
    for (const auto& led : leds_) {
        std::vector<int> c;
        // Walks a fixed letter order, so the output is r, g, b whatever the wire order; w is added
        // only if the strip has it.
        for (char letter : std::string("RGBW")) {
            int at = offset_of(config_.order, letter);
            if (at >= 0) {
                c.push_back(powered_ ? led[static_cast<size_t>(at)] : 0);
            }
        }
        out.push_back(c);
    }
    return out;
}

std::vector<std::string> tn_glintra_strip::violations() {
    settle();
    std::lock_guard<std::mutex> g(m_);
    return violations_;
}

void tn_glintra_strip::clear() {
    std::lock_guard<std::mutex> g(m_);
    frames_.clear();
    violations_.clear();
}

control_json tn_glintra_strip::report(bool clear_after) {
    control_json frames = control_json::array();
    for (const tn_glintra_frame& f : this->frames()) {
        frames.push_back({{"bytes", hex(f.bytes)},
                          {"bits", f.bits},
                          {"start_ns", f.start_ns},
                          {"latch_ns", f.latch_ns},
                          {"high0_ns", {f.high0_min, f.high0_max}},
                          {"high1_ns", {f.high1_min, f.high1_max}},
                          {"period_ns", {f.period_min, f.period_max}}});
    }
    control_json reply = {{"frames", frames}, {"colours", colours()}, {"violations", violations()}};
    // Clearing after the reply is built keeps the logged entries in it. Colours and a frame in
    // progress are not touched.
    if (clear_after) {
        clear();
    }
    return reply;
}

control_json tn_part_glintra_strip_attach(const control_json& spec) {
    tn_glintra_strip_config c;
    c.pad = tn_part_pad(spec, "pad");
    c.power_pad = spec.contains("power") ? tn_part_pad(spec, "power") : -1;
    c.count = spec.value("count", 1);
    c.order = spec.value("order", std::string("GRB"));
    c.reset_ns = static_cast<int64_t>(spec.value("reset_us", 50)) * 1000;
    bool letters_ok = std::all_of(c.order.begin(), c.order.end(),
                                  [&](char l) { return std::count(c.order.begin(), c.order.end(), l) == 1; });
    // Unique letters, a length of 3 or 4 and the required colours together leave only
    // permutations: "RGBB" fails on the repeat, "RGBX" on the missing W.
    if ((c.order.size() != 3 && c.order.size() != 4) || !letters_ok || offset_of(c.order, 'R') < 0 ||
        offset_of(c.order, 'G') < 0 || offset_of(c.order, 'B') < 0 ||
        (c.order.size() == 4 && offset_of(c.order, 'W') < 0)) {
        throw control_error("\"order\" must be R, G, B and optionally W, each once");
    }
    // The count is a size_t, so a negative number wraps to a huge one and fails the upper bound.
    if (c.count < 1 || c.count > 4096) {
        throw control_error("\"count\" must be 1 to 4096");
    }
    if (c.reset_ns <= 0) {
        throw control_error("\"reset_us\" must be positive");
    }
    auto strip = tn_glintra_strip::attach(c);
    // The command's copy of the shared_ptr keeps the strip alive after this function returns.
    int id = tn_parts_add("glintra_strip", [strip](const control_json& request) {
        return strip->report(request.value("clear", false));
    });
    return {{"id", id}};
}
