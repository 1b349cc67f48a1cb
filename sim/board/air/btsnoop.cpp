// The btsnoop writer: a 16-byte file header, then per packet a 24-byte
// record header (lengths, flags, drops, timestamp in microseconds since
// year 0, all big-endian) and the H4 packet (type byte first).
#include "sim/board/air/btsnoop.h"

#include <cstdio>
#include <mutex>

#include "sim/rtos/sim_kernel.h"

namespace {

std::mutex& mu = *new std::mutex;
FILE* file;
// 2000-01-01 in the format's microseconds since year 0: board time 0 is shown then.
constexpr uint64_t epoch_us = 0x00dcddb30f2f8000ull + 946684800ull * 1000000ull;

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) {
        out.push_back(static_cast<uint8_t>(v >> s));
    }
}

void write_packet(uint32_t flags, const std::vector<uint8_t>& packet) {
    std::lock_guard<std::mutex> g(mu);
    if (!file) {
        return;
    }
    std::vector<uint8_t> rec;
    put32(rec, static_cast<uint32_t>(packet.size()));
    put32(rec, static_cast<uint32_t>(packet.size()));
    put32(rec, flags);
    put32(rec, 0);
    uint64_t t = epoch_us + static_cast<uint64_t>(tn_sim_board_ns() / 1000);
    put32(rec, static_cast<uint32_t>(t >> 32));
    put32(rec, static_cast<uint32_t>(t));
    rec.insert(rec.end(), packet.begin(), packet.end());
    fwrite(rec.data(), 1, rec.size(), file);
    fflush(file);
}

// Flags: bit 0 set for what the controller sent to the host, bit 1 for
// commands and events.
constexpr uint32_t flag_received = 1;
constexpr uint32_t flag_control = 2;

}  // namespace

bool tn_btsnoop_open(const std::string& path) {
    std::lock_guard<std::mutex> g(mu);
    if (file) {
        fclose(file);
    }
    file = fopen(path.c_str(), "wb");
    if (!file) {
        return false;
    }
    static const uint8_t header[16] = {'b', 't', 's', 'n', 'o', 'o', 'p', 0, 0, 0, 0, 1, 0, 0, 0x03, 0xea};
    fwrite(header, 1, sizeof header, file);
    fflush(file);
    return true;
}

void tn_btsnoop_close() {
    std::lock_guard<std::mutex> g(mu);
    if (file) {
        fclose(file);
        file = nullptr;
    }
}

bool tn_btsnoop_is_open() {
    std::lock_guard<std::mutex> g(mu);
    return file != nullptr;
}

void tn_btsnoop_command(uint16_t opcode, const std::vector<uint8_t>& params) {
    std::vector<uint8_t> p{0x01, static_cast<uint8_t>(opcode), static_cast<uint8_t>(opcode >> 8),
                           static_cast<uint8_t>(params.size())};
    p.insert(p.end(), params.begin(), params.end());
    write_packet(flag_control, p);
}

void tn_btsnoop_event(uint8_t code, const std::vector<uint8_t>& params) {
    std::vector<uint8_t> p{0x04, code, static_cast<uint8_t>(params.size())};
    p.insert(p.end(), params.begin(), params.end());
    write_packet(flag_control | flag_received, p);
}

void tn_btsnoop_acl(tn_hci_dir dir, uint16_t handle, uint16_t cid, const uint8_t* data, size_t len) {
    size_t l2 = len + 4;
    // First automatically flushable packet: boundary flag 0b10.
    std::vector<uint8_t> p{0x02, static_cast<uint8_t>(handle), static_cast<uint8_t>(((handle >> 8) & 0x0f) | 0x20),
                           static_cast<uint8_t>(l2), static_cast<uint8_t>(l2 >> 8), static_cast<uint8_t>(len),
                           static_cast<uint8_t>(len >> 8), static_cast<uint8_t>(cid), static_cast<uint8_t>(cid >> 8)};
    p.insert(p.end(), data, data + len);
    write_packet(dir == tn_hci_dir::to_host ? flag_received : 0, p);
}
