// The I2C parts' pin engine on any wiggle of SCL and SDA a bit-banged
// program can make, and the TWIM model on any message list: the first byte
// picks the part and its settings, the rest is either a stream of
// controller line changes (each byte: the line and the level) or, when the first byte's top bit is set, messages.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/board/chip/twim.h"
#include "sim/board/parts/i2c_bench_bus.h"
#include "sim/board/parts/i2c_parts.h"

namespace {

std::unique_ptr<tn_i2c_part> make(uint8_t pick) {
    tn_i2c_settings s;
    s.count = pick & 3;
    s.stretch_us = pick & 4 ? 5 : 0;
    s.size = pick & 8 ? 512 : 16;
    s.page = pick & 16 ? 4 : 16;
    s.registers = {{0, 0x80}, {1, 0x01}};
    const std::vector<std::string>& kinds = tn_i2c_part_kinds();
    return tn_i2c_make_part(kinds[(pick >> 5) % kinds.size()], s);
}

void wiggle(tn_i2c_part& part, const uint8_t* data, size_t size) {
    tn_i2c_bench_bus bus;
    bus.attach(part);
    for (size_t i = 0; i < size; i++) {
        bus.controller(tn_i2c_line(data[i] & 1), (data[i] & 2) != 0);
    }
}

void messages(tn_i2c_part& part, const uint8_t* data, size_t size) {
    std::vector<tn_i2c_part*> parts{&part};
    std::vector<uint8_t> buffer(64);
    std::vector<i2c_msg> msgs;
    for (size_t i = 0; i + 1 < size && msgs.size() < 8; i += 2) {
        msgs.push_back({buffer.data(), uint32_t(data[i + 1] % 64), uint8_t(data[i] & 0x0f)});
    }
    uint16_t addr = size > 0 ? data[0] : 0;
    tn_twim_run(parts, msgs.data(), uint8_t(msgs.size()), addr, addr & 0x80 ? 400000 : 100000, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    auto part = make(data[0]);
    (data[0] & 0x80 ? messages : wiggle)(*part, data + 1, size - 1);
    part->log();
    part->violations();
    return 0;
}
