// The ADC inputs: one source per pad, kept in the pads' voltage table; the
// log holds the latest settings of each.
#include "sim/board/parts/adc_input.h"

#include <array>
#include <cmath>
#include <deque>
#include <mutex>

#include "sim/board/pads/pad_volts.h"
#include "sim/board/pads/pads.h"
#include "sim/board/parts/parts.h"

namespace {

// Holds pads at voltages set from outside and remembers the settings. Each set goes to the pads'
// voltage table and, stamped with board time, to the pad's log; detach clears both. One mutex
// covers the two steps, so table and log stay in step for callers here. The part's attach makes
// the first setting, then registers a command that can set again and answers the log.
struct input {
    std::deque<tn_adc_input_entry> log;
};

// Allocated and never freed, so the lock and the logs stay usable during static destruction at
// exit.
std::mutex& lock = *new std::mutex;
std::array<input, tn_pad_count>& inputs = *new std::array<input, tn_pad_count>;

bool valid(int pad) {
    return pad >= 0 && pad < tn_pad_count;
}

}  // namespace

bool tn_adc_input_set(int pad, double volts) {
    if (!valid(pad) || std::isnan(volts)) {
        return false;
    }
    std::lock_guard<std::mutex> g(lock);
    tn_pads_volts_set(pad, volts);
    input& in = inputs[pad];
    in.log.push_back({tn_pads_now(), volts});
    // Setting number 257 drops the oldest entry, so the log keeps the newest 256.
    if (in.log.size() > tn_adc_input_log_size) {
        in.log.pop_front();
    }
    return true;
}

void tn_adc_input_detach(int pad) {
    if (!valid(pad)) {
        return;
    }
    std::lock_guard<std::mutex> g(lock);
    tn_pads_volts_clear(pad);
    inputs[pad] = {};
}

std::vector<tn_adc_input_entry> tn_adc_input_log(int pad) {
    std::lock_guard<std::mutex> g(lock);
    if (!valid(pad)) {
        return {};
    }
    return {inputs[pad].log.begin(), inputs[pad].log.end()};
}

void tn_adc_input_reset() {
    for (int pad = 0; pad < tn_pad_count; ++pad) {
        // Detach takes the lock for each pad; holding it around this loop would deadlock, as
        // std::mutex is not recursive.
        tn_adc_input_detach(pad);
    }
}

double tn_adc_input_volts_field(const control_json& request) {
    const control_json& v = request.at("volts");
    if (!v.is_number() || !std::isfinite(v.get<double>())) {
        throw control_error("\"volts\" must be a finite number, not " + v.dump());
    }
    return v.get<double>();
}

control_json tn_adc_input_log_json(int pad) {
    control_json entries = control_json::array();
    for (const tn_adc_input_entry& e : tn_adc_input_log(pad)) {
        entries.push_back({e.ns, e.volts});
    }
    return entries;
}

control_json tn_part_adc_input_attach(const control_json& spec) {
    int pad = tn_part_pad(spec, "pad");
    // A missing or non-finite "volts" throws here, before the pad is set or the part added.
    tn_adc_input_set(pad, tn_adc_input_volts_field(spec));
    int id = tn_parts_add("adc_input", [pad](const control_json& request) {
        if (request.contains("volts")) {
            tn_adc_input_set(pad, tn_adc_input_volts_field(request));
        }
        return control_json{{"pad", pad}, {"settings", tn_adc_input_log_json(pad)}};
    });
    return {{"id", id}, {"pad", pad}};
}
