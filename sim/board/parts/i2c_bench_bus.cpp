// The bench bus (i2c_bench_bus.h).
#include "sim/board/parts/i2c_bench_bus.h"

namespace {

// Resolves a two-line bus in memory, with byte and bit calls broken down into single line changes.
// Each change is worked out over all holders and told to the engines, whose answers come back
// through hold and settle within the same call. Begin with start: it leaves SCL low, as the byte
// and bit calls do, and they and stop rely on that.
int index(tn_i2c_line line) {
    return line == tn_i2c_line::scl ? 0 : 1;
}

}  // namespace

void tn_i2c_bench_bus::attach(tn_i2c_part& part) {
    auto e = std::make_unique<end>();
    e->bus = this;
    // The engine keeps references to the part and the end, so the part must outlive the bus. The
    // current levels spare it a false first edge.
    engines_.push_back(std::make_unique<tn_i2c_pin_engine>(part, *e, level(tn_i2c_line::scl), level(tn_i2c_line::sda)));
    ends_.push_back(std::move(e));
}

void tn_i2c_bench_bus::end::hold(tn_i2c_line line, bool low) {
    held[index(line)] = low;
    bus->settle();
}

bool tn_i2c_bench_bus::level(tn_i2c_line line) const {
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
void tn_i2c_bench_bus::settle() {
    for (tn_i2c_line line : {tn_i2c_line::scl, tn_i2c_line::sda}) {
        bool now = level(line);
        if (now == seen_[index(line)]) {
            continue;
        }
        // Recorded before the engines hear of it: an answer re-enters settle, which would
        // otherwise report the same change again without end.
        seen_[index(line)] = now;
        for (auto& engine : engines_) {
            engine->edge(line, now);
        }
    }
}

void tn_i2c_bench_bus::controller(tn_i2c_line line, bool low) {
    controller_[index(line)] = low;
    settle();
    if (line != tn_i2c_line::scl || low) {
        return;
    }
    // A stretching part still holds SCL here, so the rise reaches the engines only when the last
    // holder lets go.
    for (auto& e : ends_) {
        if (e->held[0]) {
            stretched_ns += e->stretch_ns;
            e->hold(tn_i2c_line::scl, false);
        }
    }
}

void tn_i2c_bench_bus::start() {
    // SDA goes up while SCL is still low after a byte; with SCL high that rise would be a stop
    // instead of preparing a repeated start.
    controller(tn_i2c_line::sda, false);
    controller(tn_i2c_line::scl, false);
    controller(tn_i2c_line::sda, true);
    controller(tn_i2c_line::scl, true);
}

void tn_i2c_bench_bus::stop() {
    controller(tn_i2c_line::sda, true);
    controller(tn_i2c_line::scl, false);
    controller(tn_i2c_line::sda, false);
}

void tn_i2c_bench_bus::clock_bit(bool one) {
    controller(tn_i2c_line::sda, !one);
    controller(tn_i2c_line::scl, false);
    controller(tn_i2c_line::scl, true);
}

bool tn_i2c_bench_bus::write_byte(uint8_t byte) {
    for (int bit = 7; bit >= 0; bit--) {
        clock_bit(((byte >> bit) & 1) != 0);
    }
    controller(tn_i2c_line::sda, false);
    controller(tn_i2c_line::scl, false);
    // The part put its answer out on the eighth fall and drops it on the ninth, so SDA must be
    // read before SCL goes low.
    bool ack = !read_sda();
    controller(tn_i2c_line::scl, true);
    return ack;
}

uint8_t tn_i2c_bench_bus::read_byte(bool ack) {
    controller(tn_i2c_line::sda, false);
    uint8_t byte = 0;
    for (int bit = 0; bit < 8; bit++) {
        controller(tn_i2c_line::scl, false);
        byte = static_cast<uint8_t>(byte << 1 | (read_sda() ? 1 : 0));
        controller(tn_i2c_line::scl, true);
    }
    clock_bit(!ack);
    controller(tn_i2c_line::sda, false);
    return byte;
}
