/*
 * The PWM recorder. Each edge's time is the pad's last change time, read in
 * the watcher, which the pads world calls synchronously on the thread that
 * made the change, so it is the time the PWM model stamped. A period is
 * measured at every rise that follows a rise and a fall; a steady level is
 * reported as duty 0 or 1 once no edge has come since the last clear.
 * Every read first has the PWM model emit the edges due, without this
 * file's lock held (the model's edges call back into it).
 */
#include "sim/board/parts/pwm_recorder.h"

#include <array>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "sim/board/chip/pwm.h"
#include "sim/board/pads/pads.h"
#include "sim/board/parts/parts.h"

namespace {

struct recorder {
    int pad;
    int watch;
    tn_pwm_measurement m;
    bool have_rise;
    bool have_fall;
    uint64_t last_rise;
    uint64_t last_fall;
    std::deque<tn_pwm_edge> log;
};

std::mutex& lock = *new std::mutex;
std::array<std::unique_ptr<recorder>, tn_pad_count>& recorders =
    *new std::array<std::unique_ptr<recorder>, tn_pad_count>;

bool valid(int pad) {
    return pad >= 0 && pad < tn_pad_count;
}

bool about_equal(uint64_t a, uint64_t b) {
    return a + 1 >= b && b + 1 >= a;
}

void restart(recorder& r) {
    r.m = {};
    r.m.level = tn_pads_level(r.pad);
    r.m.duty = r.m.level ? 1 : 0;
    r.have_rise = r.have_fall = false;
    r.log.clear();
}

void measure_period(recorder& r, uint64_t rise) {
    uint64_t period = rise - r.last_rise;
    uint64_t pulse = r.last_fall - r.last_rise;
    bool same = r.m.periods > 0 && about_equal(period, r.m.period_ns) && about_equal(pulse, r.m.pulse_ns);
    r.m.stable = same ? r.m.stable + 1 : 1;
    r.m.periods++;
    r.m.period_ns = period;
    r.m.pulse_ns = pulse;
    r.m.duty = static_cast<double>(pulse) / static_cast<double>(period);
}

void on_edge(void* ctx, int pad, bool level) {
    uint64_t ns = tn_pads_last_change_ns(pad);
    std::lock_guard<std::mutex> g(lock);
    auto* r = static_cast<recorder*>(ctx);
    if (recorders[pad].get() != r) {
        return;
    }
    r->m.edges++;
    r->m.level = level;
    r->log.push_back({ns, level});
    if (r->log.size() > tn_pwm_recorder_log_size) {
        r->log.pop_front();
    }
    if (!level) {
        r->have_fall = r->have_rise;
        r->last_fall = ns;
        return;
    }
    if (r->have_rise && r->have_fall) {
        measure_period(*r, ns);
    }
    r->have_rise = true;
    r->have_fall = false;
    r->last_rise = ns;
}

void detach_locked(int pad) {
    if (recorders[pad]) {
        tn_pads_unwatch(recorders[pad]->watch);
        recorders[pad].reset();
    }
}

}  // namespace

bool tn_pwm_recorder_attach(int pad) {
    if (!valid(pad)) {
        return false;
    }
    std::lock_guard<std::mutex> g(lock);
    detach_locked(pad);
    auto r = std::make_unique<recorder>();
    r->pad = pad;
    restart(*r);
    r->watch = tn_pads_watch(pad, on_edge, r.get());
    recorders[pad] = std::move(r);
    return true;
}

void tn_pwm_recorder_detach(int pad) {
    if (valid(pad)) {
        std::lock_guard<std::mutex> g(lock);
        detach_locked(pad);
    }
}

bool tn_pwm_recorder_attached(int pad) {
    std::lock_guard<std::mutex> g(lock);
    return valid(pad) && recorders[pad] != nullptr;
}

void tn_pwm_recorder_clear(int pad) {
    tn_pwm_sync();
    std::lock_guard<std::mutex> g(lock);
    if (valid(pad) && recorders[pad]) {
        restart(*recorders[pad]);
    }
}

bool tn_pwm_recorder_measure(int pad, tn_pwm_measurement* m) {
    tn_pwm_sync();
    std::lock_guard<std::mutex> g(lock);
    if (!valid(pad) || !recorders[pad]) {
        return false;
    }
    *m = recorders[pad]->m;
    return true;
}

std::vector<tn_pwm_edge> tn_pwm_recorder_log(int pad) {
    tn_pwm_sync();
    std::lock_guard<std::mutex> g(lock);
    if (!valid(pad) || !recorders[pad]) {
        return {};
    }
    return {recorders[pad]->log.begin(), recorders[pad]->log.end()};
}

void tn_pwm_recorder_reset() {
    std::lock_guard<std::mutex> g(lock);
    for (int pad = 0; pad < tn_pad_count; ++pad) {
        detach_locked(pad);
    }
}

control_json tn_pwm_measurement_json(const tn_pwm_measurement& m) {
    return {{"edges", m.edges},       {"periods", m.periods}, {"stable", m.stable}, {"period_ns", m.period_ns},
            {"pulse_ns", m.pulse_ns}, {"duty", m.duty},       {"level", m.level}};
}

control_json tn_part_pwm_recorder_attach(const control_json& spec) {
    int pad = tn_part_pad(spec, "pad");
    tn_pwm_recorder_attach(pad);
    int id = tn_parts_add("pwm_recorder", [pad](const control_json& request) {
        if (request.value("clear", false)) {
            tn_pwm_recorder_clear(pad);
        }
        tn_pwm_measurement m{};
        if (!tn_pwm_recorder_measure(pad, &m)) {
            throw control_error("the recorder on pad " + std::to_string(pad) + " was taken off");
        }
        return tn_pwm_measurement_json(m);
    });
    return {{"id", id}, {"pad", pad}};
}
