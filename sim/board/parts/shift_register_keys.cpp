/*
 * A chain of 74HC165-style parallel-in, serial-out shift registers with a
 * key on every parallel input. While SH/LD (the latch pad) is low the
 * register follows its inputs; while it is high each rising clock edge
 * shifts the chain by one, and the serial output (the data pad, driven
 * strongly) always shows the register's first bit. The chain's serial input
 * is tied low, so bits past its end read low.
 */
#include "sim/board/parts/shift_register_keys.h"

#include <memory>
#include <mutex>
#include <vector>

#include "sim/board/parts/key_contacts.h"

namespace {

struct shift_register_keys {
    int latch_pad, clock_pad, data_pad;
    int driver;
    bool pressed_level = false;
    std::recursive_mutex m;
    unsigned generation = 0;
    std::vector<uint8_t> closed;
    std::vector<uint8_t> reg;
    bool clock_level = false;

    bool input(size_t k) const {
        return (closed[k] != 0) == pressed_level;
    }

    tn_drive data_drive() const {
        return !reg.empty() && reg[0] != 0 ? tn_drive::high : tn_drive::low;
    }

    void load_inputs() {
        for (size_t k = 0; k < reg.size(); k++) {
            reg[k] = input(k) ? 1 : 0;
        }
    }

    // From pad watchers (the GPIO model's lock already held, then this part's).
    void show() {
        ++generation;
        tn_pads_set(data_pad, driver, data_drive());
    }

    void load() {
        load_inputs();
        show();
    }

    void on_latch(bool level) {
        std::lock_guard<std::recursive_mutex> g(m);
        if (!level) {
            load();
        }
    }

    void on_clock(bool level) {
        std::lock_guard<std::recursive_mutex> g(m);
        bool rising = level && !clock_level;
        clock_level = level;
        if (!rising || !tn_pads_level(latch_pad)) {
            return;
        }
        reg.erase(reg.begin());
        reg.push_back(0);
        show();
    }

    // From the control thread: the data pad is driven with the lock let go.
    void set_key(size_t k, bool down) {
        auto compute = [&] {
            closed[k] = down ? 1 : 0;
            if (!tn_pads_level(latch_pad)) {
                load_inputs();
            }
            return data_drive();
        };
        tn_part_drive_unlocked(m, generation, compute, [&](tn_drive d) { tn_pads_set(data_pad, driver, d); });
    }
};

void latch_changed(void* ctx, int, bool level) {
    static_cast<shift_register_keys*>(ctx)->on_latch(level);
}

void clock_changed(void* ctx, int, bool level) {
    static_cast<shift_register_keys*>(ctx)->on_clock(level);
}

}  // namespace

control_json tn_part_shift_register_keys_attach(const control_json& spec) {
    auto s = std::make_shared<shift_register_keys>();
    s->latch_pad = tn_part_pad(spec, "latch");
    s->clock_pad = tn_part_pad(spec, "clock");
    s->data_pad = tn_part_pad(spec, "data");
    int keys = spec.value("keys", 8);
    if (keys < 1 || keys > 4096) {
        throw control_error("\"keys\" must be 1..4096");
    }
    std::string level = spec.value("pressed_level", std::string("low"));
    if (level != "low" && level != "high") {
        throw control_error("\"pressed_level\" must be \"low\" or \"high\"");
    }
    s->pressed_level = level == "high";
    s->closed.assign(static_cast<size_t>(keys), 0);
    s->reg.assign(static_cast<size_t>(keys), 0);
    s->driver = tn_pads_driver(("shift register " + tn_pad_name(s->data_pad)).c_str());
    s->clock_level = tn_pads_level(s->clock_pad);
    tn_pads_watch(s->latch_pad, latch_changed, s.get());
    tn_pads_watch(s->clock_pad, clock_changed, s.get());
    s->load();
    int id = tn_parts_add("shift_register_keys", [s](const control_json& request) {
        if (request.contains("key")) {
            const control_json& k = request["key"];
            if (!k.is_number_integer() || k.get<int>() < 0 || k.get<size_t>() >= s->closed.size()) {
                throw control_error("\"key\" must be a key number of the chain");
            }
            tn_part_contact_command(request, [&s, &k](bool down) { s->set_key(k.get<size_t>(), down); });
        }
        std::lock_guard<std::recursive_mutex> g(s->m);
        control_json closed = control_json::array();
        for (size_t i = 0; i < s->closed.size(); i++) {
            if (s->closed[i] != 0) {
                closed.push_back(i);
            }
        }
        return control_json{{"closed", closed}};
    });
    return {{"id", id}};
}
