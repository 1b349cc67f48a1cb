/*
 * A rotary encoder: two contacts to ground on the A and B pads, which the
 * chip pulls up. Turning forward walks the Gray sequence (A, B) = 11, 01,
 * 00, 10, 11 (one detent, both contacts open at rest); backward walks it the
 * other way. Each step changes one contact, which may bounce. Before the
 * next step the part waits until the chip's pending pin interrupts have
 * run, as a hand turns slowly next to the interrupt's microseconds.
 */
#include "sim/board/parts/rotary_encoder.h"

#include <chrono>
#include <future>
#include <memory>
#include <mutex>

#include "sim/board/parts/key_contacts.h"
#include "sim/rtos/sim_kernel.h"

namespace {

// Levels (A << 1 | B) in forward order.
constexpr int gray[4] = {3, 1, 0, 2};

struct rotary_encoder {
    int pad_a, pad_b;
    int driver_a, driver_b;
    std::mutex m;
    int phase = 0;  // index into gray
    long steps = 0;

    void drive(int pad, int driver, bool level) {
        tn_pads_set(pad, driver, level ? tn_drive::none : tn_drive::low);
    }

    void step(int direction, int bounce, int bounce_us) {
        int from = gray[phase];
        phase = (phase + direction + 4) % 4;
        int to = gray[phase];
        bool a_changes = ((from ^ to) & 2) != 0;
        int pad = a_changes ? pad_a : pad_b;
        int driver = a_changes ? driver_a : driver_b;
        bool level = ((to >> (a_changes ? 1 : 0)) & 1) != 0;
        tn_part_contact_move([&](bool closed) { drive(pad, driver, !closed); }, !level, bounce, bounce_us);
        steps += direction;
        wait_for_interrupts();
    }

    static void wait_for_interrupts() {
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> f = done->get_future();
        tn_sim_isr_post([done] { done->set_value(); });
        f.wait_for(std::chrono::seconds(10));
    }
};

}  // namespace

control_json tn_part_rotary_encoder_attach(const control_json& spec) {
    auto e = std::make_shared<rotary_encoder>();
    e->pad_a = tn_part_pad(spec, "a");
    e->pad_b = tn_part_pad(spec, "b");
    e->driver_a = tn_pads_driver(("encoder A " + tn_pad_name(e->pad_a)).c_str());
    e->driver_b = tn_pads_driver(("encoder B " + tn_pad_name(e->pad_b)).c_str());
    int id = tn_parts_add("rotary_encoder", [e](const control_json& request) {
        int steps = request.value("steps", 0);
        int bounce = request.value("bounce", 0);
        int bounce_us = request.value("bounce_us", 200);
        if (steps < -100000 || steps > 100000 || bounce < 0 || bounce > 1000 || bounce_us < 0 ||
            bounce_us > 100000) {
            throw control_error("\"steps\" must be within 100000, \"bounce\" 0..1000, \"bounce_us\" 0..100000");
        }
        std::lock_guard<std::mutex> g(e->m);
        for (int i = 0; i < (steps < 0 ? -steps : steps); i++) {
            e->step(steps < 0 ? -1 : 1, bounce, bounce_us);
        }
        return control_json{{"steps", e->steps}, {"a", tn_pads_level(e->pad_a)}, {"b", tn_pads_level(e->pad_b)}};
    });
    return {{"id", id}};
}
