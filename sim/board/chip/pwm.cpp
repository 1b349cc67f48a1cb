/*
 * The PWM controllers. An instance's waveform is one timeline: `start_ns`
 * is where its counter last started from zero, and everything before
 * `emitted_ns` is already on the pads; nothing is ever stamped later than
 * the present (the pads keep each pad's times in order). A new load first
 * emits the old waveform up to now; a new period restarts the counter now,
 * a new pulse at the same period keeps it running, so only the period under
 * way changes shape (it may end early, never rise again). Each channel's edges are the rise to the active level
 * at every period start and the fall back at start + pulse; a pulse of 0 or
 * of the whole period is a level with no edges. Times are computed from the
 * period count, never accumulated, so they stay exact to half a nanosecond.
 */
#include "sim/board/chip/pwm.h"

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "sim/board/chip/pin_routes.h"
#include "sim/board/pads/pads.h"
#include "tn_hw_regs.h"
#include "zephyr/rtos_errno.h"

namespace {

constexpr std::array<uint32_t, tn_pwm_instance_count> reg_addrs = {0x4001C000, 0x40021000, 0x40022000,
                                                                   0x4002D000};
constexpr uint32_t countertop_min = 3;
constexpr uint32_t countertop_max = 32767;
constexpr uint8_t prescaler_max = 7;
constexpr uint8_t out0_function = 22;

struct channel {
    tn_pwm_channel_load load;
    uint32_t pulse_hw;  // in prescaled counts
    int pad;            // the pad being driven, -1 for none
};

// The register block's sequence player (the LED writer's way of driving an
// instance): the words are taken when the sequence starts, each one period
// long, and their edges are stamped from the start time.
struct sequence {
    std::vector<uint16_t> words;
    int pad = -1;
    int64_t start_ns = 0;
    int64_t period_ns2 = 0;  // a period in half nanoseconds (62.5 ns counts)
    uint32_t top = 0;
    size_t emitted = 0;      // words whose edges are all on the pad
    bool level = false;
    bool playing = false;
};

struct reg_block {
    std::map<uint32_t, uint32_t> regs;
    sequence seq;
};

struct instance {
    bool running;
    uint32_t countertop;  // 0: no period loaded yet
    uint8_t prescaler;
    int64_t start_ns;
    int64_t emitted_ns;
    std::array<channel, tn_pwm_channel_count> ch;
};

std::mutex& lock = *new std::mutex;
std::array<instance, tn_pwm_instance_count> instances{};
std::array<reg_block, tn_pwm_instance_count>& blocks = *new std::array<reg_block, tn_pwm_instance_count>;
std::vector<std::string>& violations = *new std::vector<std::string>;

// The pads world's clock, so PWM edges and GPIO writes share one time line.
int64_t now_ns() {
    return static_cast<int64_t>(tn_pads_now());
}

bool valid(int inst) {
    return inst >= 0 && inst < tn_pwm_instance_count;
}

// Board time of `counts` prescaled counts after the waveform's start.
int64_t at_count(const instance& in, uint64_t counts) {
    return in.start_ns + static_cast<int64_t>(((counts << in.prescaler) * 125) / 2);
}

uint64_t period_counts(const instance& in) {
    return in.countertop;
}

bool toggling(const instance& in, const channel& c) {
    return c.load.loaded && c.pulse_hw > 0 && c.pulse_hw < in.countertop;
}

// The output's level through the period: active while the counter is below
// the pulse.
bool level_in_pulse(const channel& c, bool in_pulse) {
    return in_pulse != c.load.inverted;
}

void drive(int pad, bool high, int64_t ns) {
    tn_pads_set_chip_at(pad, high ? tn_drive::high : tn_drive::low, static_cast<uint64_t>(ns));
}

void let_go(channel& c) {
    if (c.pad >= 0) {
        tn_pads_set_chip(c.pad, tn_drive::none);
    }
    c.pad = -1;
}

// A channel that is loaded but not toggling holds one level.
void drive_constant(const instance& in, const channel& c, int64_t ns) {
    if (c.pad >= 0 && c.load.loaded && !toggling(in, c)) {
        drive(c.pad, level_in_pulse(c, c.pulse_hw > 0), ns);
    }
}

// Follows pin control: a channel routed elsewhere forgets its old pad
// (whoever took it over drives it now); on a new pad a level shows at once,
// a waveform from its next edge.
void follow_route(int inst, int n, int64_t now) {
    instance& in = instances[inst];
    channel& c = in.ch[n];
    int pad = tn_route_pad(reg_addrs[inst], static_cast<uint8_t>(out0_function + n));
    if (pad != c.pad) {
        c.pad = pad;
        drive_constant(in, c, now);
    }
}

// The edges of one channel in [from, until): of the periods that began in
// it, the latest tn_pwm_emitted_periods.
void emit_channel(const instance& in, const channel& c, int64_t from, int64_t until) {
    if (c.pad < 0 || !toggling(in, c) || until <= in.start_ns) {
        return;
    }
    uint64_t p = period_counts(in);
    int64_t span = at_count(in, p) - in.start_ns;
    uint64_t first = from > in.start_ns ? static_cast<uint64_t>((from - in.start_ns) / span) : 0;
    uint64_t last = static_cast<uint64_t>((until - 1 - in.start_ns) / span);
    if (last >= tn_pwm_emitted_periods && last - tn_pwm_emitted_periods + 1 > first) {
        // A pulse under way when the gap opens still ends.
        int64_t fall = at_count(in, first * p + c.pulse_hw);
        if (fall >= from) {
            drive(c.pad, level_in_pulse(c, false), fall);
        }
        first = last - tn_pwm_emitted_periods + 1;
    }
    for (uint64_t k = first; k <= last; ++k) {
        int64_t rise = at_count(in, k * p);
        int64_t fall = at_count(in, k * p + c.pulse_hw);
        if (rise >= from) {
            drive(c.pad, level_in_pulse(c, true), rise);
        }
        if (fall >= from && fall < until) {
            drive(c.pad, level_in_pulse(c, false), fall);
        }
    }
}

void emit_until(int inst, int64_t until) {
    instance& in = instances[inst];
    if (!in.running || in.countertop == 0 || until <= in.emitted_ns) {
        return;
    }
    for (channel& c : in.ch) {
        emit_channel(in, c, in.emitted_ns, until);
    }
    in.emitted_ns = until;
}

// The smallest prescaler whose count of a period fits the counter.
int fit_period(uint32_t period, uint8_t* prescaler, uint32_t* countertop) {
    for (uint8_t k = 0; k <= prescaler_max; ++k) {
        uint32_t top = period >> k;
        if (top <= countertop_max) {
            *prescaler = k;
            *countertop = top;
            return top >= countertop_min ? 0 : -ZEPHYR_EINVAL;
        }
    }
    return -ZEPHYR_EINVAL;
}

bool period_conflicts(const instance& in, int n, uint8_t prescaler, uint32_t countertop) {
    if (in.countertop == countertop && in.prescaler == prescaler) {
        return false;
    }
    for (int i = 0; i < tn_pwm_channel_count; ++i) {
        if (i != n && toggling(in, in.ch[i])) {
            return true;
        }
    }
    return false;
}

// Re-expresses every channel's pulse in counts of the new prescaler.
void rescale_pulses(instance& in) {
    for (channel& c : in.ch) {
        if (c.load.loaded) {
            c.pulse_hw = std::min(c.load.pulse >> in.prescaler, in.countertop);
        }
    }
}

// Whether `t` lies in a toggling channel's pulse (from its period's start).
bool in_pulse_at(const instance& in, const channel& c, int64_t t) {
    uint64_t p = period_counts(in);
    int64_t span = at_count(in, p) - in.start_ns;
    uint64_t k = static_cast<uint64_t>((t - in.start_ns) / span);
    return t < at_count(in, k * p + c.pulse_hw);
}

// Puts every routed channel at its level under the new load: a pulse that
// is now over ends at once, but an output goes active only at a period's
// start, as the counter makes it.
void settle_levels(int inst, int64_t now) {
    instance& in = instances[inst];
    for (int n = 0; n < tn_pwm_channel_count; ++n) {
        follow_route(inst, n, now);
        const channel& c = in.ch[n];
        if (c.pad >= 0 && toggling(in, c) && !in_pulse_at(in, c, now)) {
            drive(c.pad, level_in_pulse(c, false), now);
        }
        drive_constant(in, c, now);
    }
}

void seq_emit_until(int inst, int64_t until);

void sync_locked(int64_t now) {
    for (int i = 0; i < tn_pwm_instance_count; ++i) {
        seq_emit_until(i, now);
    }
    for (int i = 0; i < tn_pwm_instance_count; ++i) {
        if (!instances[i].running) {
            continue;
        }
        for (int n = 0; n < tn_pwm_channel_count; ++n) {
            follow_route(i, n, now);
        }
        emit_until(i, now);
    }
}

// Pin control changed a controller's routes: its channels move at once, so a
// pad given back is never driven again.
void on_route_change(void*, uint32_t reg_addr) {
    std::lock_guard<std::mutex> g(lock);
    for (int i = 0; i < tn_pwm_instance_count; ++i) {
        if (reg_addrs[i] != reg_addr || !instances[i].running) {
            continue;
        }
        int64_t now = now_ns();
        emit_until(i, now);
        for (int n = 0; n < tn_pwm_channel_count; ++n) {
            follow_route(i, n, now);
        }
    }
}

// ---- the register block's sequence player ----

constexpr uint32_t compare_mask = 0x7FFF;
constexpr uint16_t polarity_falling = 0x8000;

uint32_t reg(int inst, uint32_t offset) {
    auto it = blocks[inst].regs.find(offset);
    return it == blocks[inst].regs.end() ? 0 : it->second;
}

int64_t seq_time(const sequence& q, size_t word, uint32_t counts) {
    return q.start_ns + static_cast<int64_t>((word * q.top + counts) * static_cast<uint64_t>(q.period_ns2 / q.top)) / 2;
}

int64_t seq_end(const sequence& q) {
    return seq_time(q, q.words.size(), 0);
}

void seq_drive(sequence& q, bool level, int64_t ns) {
    if (level != q.level) {
        q.level = level;
        drive(q.pad, level, ns);
    }
}

// One word's period: active (high for the falling-edge polarity) until the
// count reaches the compare value.
void seq_emit_word(sequence& q, size_t k) {
    uint16_t w = q.words[k];
    uint32_t compare = std::min<uint32_t>(w & compare_mask, q.top);
    bool active = (w & polarity_falling) != 0;
    if (compare > 0) {
        seq_drive(q, active, seq_time(q, k, 0));
    }
    if (compare < q.top) {
        seq_drive(q, !active, seq_time(q, k, compare));
    }
}

void seq_emit_until(int inst, int64_t until) {
    sequence& q = blocks[inst].seq;
    if (!q.playing) {
        return;
    }
    while (q.emitted < q.words.size() && seq_time(q, q.emitted + 1, 0) <= until) {
        if (q.pad >= 0) {
            seq_emit_word(q, q.emitted);
        }
        ++q.emitted;
    }
}

void violation(int inst, const std::string& what) {
    violations.push_back("PWM" + std::to_string(inst) + ": " + what);
}

void seq_start(int inst) {
    sequence& q = blocks[inst].seq;
    if (reg(inst, TN_HW_PWM_ENABLE) == 0) {
        violation(inst, "SEQSTART[0] while disabled");
        return;
    }
    uint32_t top = reg(inst, TN_HW_PWM_COUNTERTOP);
    uint32_t cnt = reg(inst, TN_HW_PWM_SEQ0_CNT);
    auto* words = reinterpret_cast<const uint16_t*>(static_cast<uintptr_t>(reg(inst, TN_HW_PWM_SEQ0_PTR)));
    q = sequence{};
    q.top = std::max<uint32_t>(top, 1);
    q.period_ns2 = static_cast<int64_t>(q.top << (reg(inst, TN_HW_PWM_PRESCALER) & 7)) * 125;
    q.words.assign(words, words + cnt);
    q.pad = tn_route_pad(reg_addrs[inst], out0_function);
    q.start_ns = now_ns();
    q.level = tn_pads_level(q.pad >= 0 ? q.pad : 0);
    q.playing = true;
}

void reg_write_locked(int inst, uint32_t offset, uint32_t value) {
    if (offset == TN_HW_PWM_SEQ0_CNT && value > TN_HW_PWM_SEQ_CNT_MAX) {
        violation(inst, "SEQ[0].CNT " + std::to_string(value) + " does not fit its 15 bits");
        value &= TN_HW_PWM_SEQ_CNT_MAX;
    }
    if (offset == TN_HW_PWM_COUNTERTOP && (value < countertop_min || value > countertop_max)) {
        violation(inst, "COUNTERTOP " + std::to_string(value) + " out of range");
    }
    seq_emit_until(inst, now_ns());
    if (offset == TN_HW_PWM_TASKS_SEQSTART0) {
        seq_start(inst);
        return;
    }
    if (offset == TN_HW_PWM_ENABLE && value == 0) {
        blocks[inst].seq.playing = false;
    }
    blocks[inst].regs[offset] = value;
}

uint32_t reg_read_locked(int inst, uint32_t offset) {
    int64_t now = now_ns();
    seq_emit_until(inst, now);
    const sequence& q = blocks[inst].seq;
    if (offset == TN_HW_PWM_EVENTS_SEQEND0 && q.playing && reg(inst, offset) == 0 && now >= seq_end(q)) {
        blocks[inst].regs[offset] = 1;
    }
    return reg(inst, offset);
}

std::once_flag listening;

void stop_locked(int inst) {
    instance& in = instances[inst];
    if (!in.running) {
        return;
    }
    emit_until(inst, now_ns());
    for (channel& c : in.ch) {
        let_go(c);
    }
    in = instance{};
}

}  // namespace

void tn_pwm_start(int inst) {
    std::call_once(listening, [] { tn_route_listen(on_route_change, nullptr); });
    std::lock_guard<std::mutex> g(lock);
    if (!valid(inst) || instances[inst].running) {
        return;
    }
    instance& in = instances[inst];
    in = instance{};
    in.running = true;
    in.start_ns = in.emitted_ns = now_ns();
    for (channel& c : in.ch) {
        c.pad = -1;
    }
}

void tn_pwm_stop(int inst) {
    std::lock_guard<std::mutex> g(lock);
    if (valid(inst)) {
        stop_locked(inst);
    }
}

bool tn_pwm_running(int inst) {
    std::lock_guard<std::mutex> g(lock);
    return valid(inst) && instances[inst].running;
}

int tn_pwm_set(int inst, int n, uint32_t period, uint32_t pulse, bool inverted) {
    std::lock_guard<std::mutex> g(lock);
    if (!valid(inst) || !instances[inst].running || n < 0 || n >= tn_pwm_channel_count) {
        return -ZEPHYR_EINVAL;
    }
    instance& in = instances[inst];
    uint8_t prescaler = 0;
    uint32_t countertop = 0;
    if (int err = fit_period(period, &prescaler, &countertop); err != 0) {
        return err;
    }
    if (period_conflicts(in, n, prescaler, countertop)) {
        return -ZEPHYR_EINVAL;
    }
    int64_t now = std::max(now_ns(), in.emitted_ns);
    sync_locked(now);
    if (in.countertop != countertop || in.prescaler != prescaler) {
        in.start_ns = now;
    }
    in.emitted_ns = now;
    in.prescaler = prescaler;
    in.countertop = countertop;
    in.ch[n].load = {true, period, pulse, inverted};
    rescale_pulses(in);
    settle_levels(inst, now);
    return 0;
}

tn_pwm_channel_load tn_pwm_channel(int inst, int n) {
    std::lock_guard<std::mutex> g(lock);
    if (!valid(inst) || n < 0 || n >= tn_pwm_channel_count) {
        return {};
    }
    return instances[inst].ch[n].load;
}

uint32_t tn_pwm_hw_period(int inst) {
    std::lock_guard<std::mutex> g(lock);
    if (!valid(inst) || !instances[inst].running) {
        return 0;
    }
    return instances[inst].countertop << instances[inst].prescaler;
}

void tn_pwm_sync() {
    std::lock_guard<std::mutex> g(lock);
    sync_locked(now_ns());
}

int tn_pwm_instance_at(uint32_t reg_addr) {
    for (int i = 0; i < tn_pwm_instance_count; ++i) {
        if (reg_addrs[i] == reg_addr) {
            return i;
        }
    }
    return -1;
}

void tn_pwm_reg_write(int inst, uint32_t offset, uint32_t value) {
    std::lock_guard<std::mutex> g(lock);
    if (valid(inst)) {
        reg_write_locked(inst, offset, value);
    }
}

uint32_t tn_pwm_reg_read(int inst, uint32_t offset) {
    std::lock_guard<std::mutex> g(lock);
    return valid(inst) ? reg_read_locked(inst, offset) : 0;
}

std::vector<std::string> tn_pwm_violations() {
    std::lock_guard<std::mutex> g(lock);
    return violations;
}

void tn_pwm_violations_clear() {
    std::lock_guard<std::mutex> g(lock);
    violations.clear();
}
