/*
 * A touch pad: a plate of `pf` picofarads (a finger adds `touch_pf`) with a
 * pull resistor of `ohms` to ground or the supply. When the chip has driven
 * the pad away from the pull and lets go, the plate holds its level until it
 * has discharged through the resistor to half the supply: R C ln 2. That
 * time is counted in the chip's reads of the pad's GPIO port, one bus cycle
 * (16 ns) each, so the chip sees the same count however fast the host runs.
 * Other reads of the same port meanwhile count too, as they would take bus
 * cycles on the chip.
 */
#include "sim/board/parts/touch_pad.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>

#include "sim/board/chip/gpio_port.h"

namespace {

constexpr double read_cycle_s = 16e-9;

struct touch_pad {
    int pad;
    int driver;
    bool pull_up;
    double ohms, pf, touch_pf;
    std::atomic<bool> touched{false};
    std::recursive_mutex m;
    bool charged = false;
    long holding = -1;  // reads left while the plate holds; -1 when not holding

    bool charge_level() const {
        return !pull_up;
    }

    long hold_reads() const {
        double farads = (pf + (touched ? touch_pf : 0.0)) * 1e-12;
        return std::lround(ohms * farads * std::log(2.0) / read_cycle_s);
    }

    void rest() {
        tn_pads_set(pad, driver, pull_up ? tn_drive::pull_up : tn_drive::pull_down);
    }

    bool chip_drives() const {
        tn_drive d = tn_pads_chip_drive(pad);
        return d == tn_drive::low || d == tn_drive::high;
    }

    void on_level(bool level) {
        std::lock_guard<std::recursive_mutex> g(m);
        if (level == charge_level()) {
            charged = chip_drives() || charged;
            return;
        }
        if (!charged || chip_drives()) {
            return;
        }
        charged = false;
        holding = hold_reads();
        tn_pads_set(pad, driver, charge_level() ? tn_drive::high : tn_drive::low);
    }

    void on_read(int port) {
        std::lock_guard<std::recursive_mutex> g(m);
        if (port != pad / 32 || holding < 0) {
            return;
        }
        if (holding-- == 0) {
            holding = -1;
            rest();
        }
    }
};

void level_changed(void* ctx, int, bool level) {
    static_cast<touch_pad*>(ctx)->on_level(level);
}

void port_read(void* ctx, int port) {
    static_cast<touch_pad*>(ctx)->on_read(port);
}

double positive(const control_json& spec, const char* field, double fallback) {
    double v = spec.value(field, fallback);
    if (!(v >= 0 && v <= 1e12)) {
        throw control_error(std::string("\"") + field + "\" must be a non-negative number");
    }
    return v;
}

}  // namespace

control_json tn_part_touch_pad_attach(const control_json& spec) {
    auto t = std::make_shared<touch_pad>();
    t->pad = tn_part_pad(spec, "pad");
    std::string pull = spec.value("pull", std::string("down"));
    if (pull != "down" && pull != "up") {
        throw control_error("\"pull\" must be \"down\" or \"up\"");
    }
    t->pull_up = pull == "up";
    t->ohms = positive(spec, "ohms", 1e6);
    t->pf = positive(spec, "pf", 2);
    t->touch_pf = positive(spec, "touch_pf", 5);
    t->touched = spec.value("touched", false);
    t->driver = tn_pads_driver(("touch pad " + tn_pad_name(t->pad)).c_str());
    t->rest();
    tn_pads_watch(t->pad, level_changed, t.get());
    tn_gpio_read_listen(port_read, t.get());
    int id = tn_parts_add("touch_pad", [t](const control_json& request) {
        if (request.contains("touched")) {
            t->touched = request["touched"].get<bool>();
        }
        return control_json{{"touched", t->touched.load()}, {"hold_reads", t->hold_reads()}};
    });
    return {{"id", id}};
}
