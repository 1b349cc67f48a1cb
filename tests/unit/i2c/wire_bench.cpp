/*
 * Resolves who holds each line and reports changes to the pin engines. A changed hold, the
 * controller's or a part's, leads to settle(), which compares the resolved level with the last one
 * reported; an engine may call hold() from inside that report, so settle() can nest. start() and
 * the bit and byte steps leave SCL low, so the next step can move SDA without signalling a start
 * or stop.
 */
#include "tests/unit/i2c/wire_bench.h"

namespace {

int index(tn_i2c_line line) {
    return line == tn_i2c_line::scl ? 0 : 1;
}

}  // namespace

void wire_bench::attach(tn_i2c_part& part) {
    auto e = std::make_unique<end>();
    e->bench = this;
    engines_.push_back(std::make_unique<tn_i2c_pin_engine>(part, *e, level(tn_i2c_line::scl), level(tn_i2c_line::sda)));
    // Moving the unique_ptr leaves the end at the same address, so the reference given to the
    // engine stays valid.
    ends_.push_back(std::move(e));
}

void wire_bench::end::hold(tn_i2c_line line, bool low) {
    held[index(line)] = low;
    bench->settle();
}

bool wire_bench::level(tn_i2c_line line) const {
    if (controller_[index(line)]) {
        return false;
    }
    for (const auto& e : ends_) {
        if (e->held[index(line)]) {
            return false;
        }
    }
    return true;
}

// Tells every engine about each line whose level changed, until none does
// (an engine's answer may change a line again).
void wire_bench::settle() {
    for (tn_i2c_line line : {tn_i2c_line::scl, tn_i2c_line::sda}) {
        bool now = level(line);
        if (now == seen_[index(line)]) {
            continue;
        }
        // Stored before the engines are told, so a nested settle() does not report the same change
        // again.
        seen_[index(line)] = now;
        for (auto& engine : engines_) {
            engine->edge(line, now);
        }
    }
}

void wire_bench::set_controller(tn_i2c_line line, bool low) {
    controller_[index(line)] = low;
    settle();
}

void wire_bench::release_scl() {
    set_controller(tn_i2c_line::scl, false);
    for (auto& e : ends_) {
        // No time passes here: a part still holding SCL is let go at once and its delay is only
        // added up.
        if (e->held[0]) {
            stretched_ns += e->release_after;
            e->held[0] = false;
            settle();
        }
    }
}

bool wire_bench::read_sda() {
    return level(tn_i2c_line::sda);
}

void wire_bench::start() {
    // SDA goes high before SCL does, so this also works as a repeated start after a byte.
    set_controller(tn_i2c_line::sda, false);
    release_scl();
    pull(tn_i2c_line::sda);
    pull(tn_i2c_line::scl);
}

void wire_bench::stop() {
    pull(tn_i2c_line::sda);
    release_scl();
    release(tn_i2c_line::sda);
}

void wire_bench::clock_bit(bool one) {
    set_controller(tn_i2c_line::sda, !one);
    release_scl();
    pull(tn_i2c_line::scl);
}

bool wire_bench::write_byte(uint8_t byte) {
    for (int bit = 7; bit >= 0; bit--) {
        clock_bit(((byte >> bit) & 1) != 0);
    }
    release(tn_i2c_line::sda);
    release_scl();
    bool ack = !read_sda();
    pull(tn_i2c_line::scl);
    return ack;
}

uint8_t wire_bench::read_byte(bool ack) {
    release(tn_i2c_line::sda);
    uint8_t byte = 0;
    for (int bit = 0; bit < 8; bit++) {
        release_scl();
        // The highest bit comes first: 1, 0, 1 builds 1, 2, 5.
        byte = static_cast<uint8_t>(byte << 1 | (read_sda() ? 1 : 0));
        pull(tn_i2c_line::scl);
    }
    // An acknowledge is a low SDA, so the bit sent is the inverse of ack.
    clock_bit(!ack);
    release(tn_i2c_line::sda);
    return byte;
}
