/*
 * The scripted central of the GATT session: started beside the runner when
 * TN_GATT_SESSION names a wire log, it connects to the board's advertising,
 * discovers the program's service, reads, writes and subscribes, streams
 * packets, holds the board's transmit pool so notifications must be retried,
 * reads a long value, and finally checks the wire log with tshark. Any
 * mismatch ends the process with status 1; the program's end waits for the
 * central's. Every wait is for an event.
 */
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "sim/board/air/btsnoop.h"
#include "sim/board/air/peer.h"
#include "sim/rtos/bluetooth/gatt_peer.h"
#include "sim/rtos/bluetooth/sim_bt.h"

namespace {

using bytes = std::vector<uint8_t>;
using tn_att::procedure;
const std::string peer = "central";

[[noreturn]] void fail(const std::string& what) {
    fprintf(stderr, "central: %s\n", what.c_str());
    fflush(stderr);
    _exit(1);
}

void expect(bool ok, const std::string& what) {
    if (!ok) {
        fail(what);
    }
}

tn_gatt_peer::outcome run(tn_gatt_peer::request r) {
    tn_gatt_peer::outcome o = tn_gatt_peer::run(peer, r);
    expect(o.err == 0 && o.status == 0, "procedure " + std::to_string(int(r.proc)) + " failed: " +
                                            std::to_string(o.err) + "/" + std::to_string(o.status));
    return o;
}

bytes read(procedure proc, uint16_t handle) {
    tn_gatt_peer::request r;
    r.proc = proc;
    r.handle = handle;
    return run(r).value;
}

void write(uint16_t handle, const bytes& value) {
    tn_gatt_peer::request r;
    r.proc = procedure::write;
    r.handle = handle;
    r.data = value;
    run(r);
}

std::vector<tn_att::discovered> discover(procedure proc, uint16_t start, uint16_t end) {
    tn_gatt_peer::request r;
    r.proc = proc;
    r.start = start;
    r.end = end;
    return run(r).found;
}

struct chrc {
    uint16_t decl, value, ccc, cud;
};

// The program's service: 0x180F with 0x2A19 (READ, WRITE, NOTIFY, a CCC and a description) and 0x2A1A.
std::vector<chrc> discover_program_service() {
    std::vector<tn_att::discovered> services = discover(procedure::services, 1, 0xFFFF);
    const tn_att::discovered* battery = nullptr;
    for (const tn_att::discovered& s : services) {
        battery = tn_att::uuid_is16(s.type, 0x180F) ? &s : battery;
    }
    expect(battery != nullptr, "no 0x180F service");
    std::vector<tn_att::discovered> found = discover(procedure::characteristics, battery->handle + 1,
                                                     battery->end_handle);
    expect(found.size() == 2 && tn_att::uuid_is16(found[0].type, 0x2A19) && tn_att::uuid_is16(found[1].type, 0x2A1A),
           "characteristics");
    expect(found[0].props == 0x1A && found[1].props == 0x14, "property bits");
    std::vector<chrc> out;
    for (size_t i = 0; i < found.size(); i++) {
        uint16_t end = i + 1 < found.size() ? found[i + 1].handle - 1 : battery->end_handle;
        chrc c{found[i].handle, found[i].value_handle, 0, 0};
        for (const tn_att::discovered& d : discover(procedure::descriptors, found[i].value_handle + 1, end)) {
            c.ccc = tn_att::uuid_is16(d.type, 0x2902) ? d.handle : c.ccc;
            c.cud = tn_att::uuid_is16(d.type, 0x2901) ? d.handle : c.cud;
        }
        out.push_back(c);
    }
    // Declaration, value, CCC and description, then declaration, value and CCC.
    uint16_t s = battery->handle;
    expect(out[0].decl == s + 1 && out[0].ccc == s + 3 && out[0].cud == s + 4 && out[1].decl == s + 5 &&
               out[1].ccc == s + 7,
           "attribute layout");
    return out;
}

std::vector<tn_gatt_peer::value_event> take(size_t count) {
    std::vector<tn_gatt_peer::value_event> got = tn_gatt_peer::take_values(peer, count);
    expect(got.size() == count, "expected " + std::to_string(count) + " notifications, got " +
                                    std::to_string(got.size()));
    return got;
}

// tshark's reading of the wire log: each notification's handle, L2CAP length
// and, for the battery level it knows, the level it decodes.
std::string tshark_notifications(const std::string& log) {
    std::string cmd = "tshark -r '" + log +
                      "' -Y 'btatt.opcode == 0x1b' -T fields -e btatt.handle -e btl2cap.length "
                      "-e btatt.battery_level 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    expect(p != nullptr, "tshark did not start");
    std::string out;
    char buf[512];
    while (fgets(buf, sizeof buf, p) != nullptr) {
        out += buf;
    }
    expect(pclose(p) == 0, "tshark failed: " + out);
    return out;
}

std::string handle_text(uint16_t handle) {
    char text[8];
    snprintf(text, sizeof text, "0x%04x", handle);
    return text;
}

// Five levels 0..4 (3 bytes each), then twelve 11-byte stream packets: never longer than MTU - 3.
std::string expected_notifications(uint16_t level, uint16_t stream) {
    std::string want;
    for (int i = 0; i < 5; i++) {
        want += handle_text(level) + "\t6\t" + std::to_string(i) + "\n";
    }
    for (int i = 0; i < 12; i++) {
        want += handle_text(stream) + "\t14\t\n";
    }
    return want;
}

void session(std::string log) {
    tn_peer_config config;
    config.name = peer;
    config.central = true;
    config.mtu = 23;
    expect(tn_peer_add(config) == 0, "peer");
    expect(tn_peer_connect(peer) == 0, "connect");
    expect(tn_air_wait([] { return tn_peer_saw(peer, "connected"); }, 600'000), "never connected");
    std::vector<chrc> c = discover_program_service();
    const chrc& level = c[0];
    const chrc& stream = c[1];
    expect(level.ccc != 0 && level.cud != 0 && stream.ccc != 0 && stream.cud == 0, "descriptors");
    expect(read(procedure::read, level.value) == bytes{'h', 'e', 'l', 'l', 'o'}, "read the initial value");
    expect(read(procedure::read, level.cud) == bytes{'L', 'e', 'v', 'e', 'l'}, "read the description");
    write(level.ccc, {0x01, 0x00});
    write(stream.ccc, {0x01, 0x00});
    write(level.value, {'g', 'o'});
    std::vector<tn_gatt_peer::value_event> notes = take(5);
    for (uint8_t i = 0; i < 5; i++) {
        expect(notes[i].handle == level.value && notes[i].value == bytes(3, i), "level notification in order");
    }
    // The board's notifications find its transmit pool full until it is let go: they are retried.
    tn_air_hold_board_pool(1000);
    for (const bytes& p : {bytes{'p', '1'}, bytes{'p', '2', '2'}, bytes{'p', '3', '3', '3'}}) {
        while (tn_gatt_peer::write_command(peer, stream.value, p) != 0) {
            tn_air_wait([] { return false; }, 5);
        }
    }
    tn_air_wait([] { return false; }, 200);
    tn_air_hold_board_pool(0);
    notes = take(12);
    for (uint8_t i = 0; i < 12; i++) {
        bytes expected(11, i);
        expected[0] = '#';
        expect(notes[i].handle == stream.value && notes[i].value == expected, "stream notification in order");
    }
    bytes all(100);
    for (uint8_t i = 0; i < 100; i++) {
        all[i] = i;
    }
    while (read(procedure::read, level.value) != bytes(all.begin(), all.begin() + 22)) {
        tn_air_wait([] { return false; }, 5);
    }
    expect(read(procedure::read_long, level.value) == all, "a long read, split at MTU - 1 per response");
    write(level.value, {'e', 'n', 'd'});
    tn_btsnoop_close();
    std::string seen = tshark_notifications(log);
    expect(seen == expected_notifications(level.value, stream.value), "tshark's notifications:\n" + seen);
    fprintf(stderr, "central: ok\n");
}

}  // namespace

// The program's main, wrapped at the link so the central starts once every
// static of the board exists.
extern "C" int __real_main(int argc, char** argv);

extern "C" int __wrap_main(int argc, char** argv) {
    const char* log = getenv("TN_GATT_SESSION");
    if (log == nullptr) {
        return __real_main(argc, argv);
    }
    tn_btsnoop_open(log);
    std::thread central(session, std::string(log));
    int status = __real_main(argc, argv);
    central.join();
    std::string broken = tn_bt_invariant_breaches();
    if (!broken.empty()) {
        fprintf(stderr, "central: the host broke its contract: %s\n", broken.c_str());
        return 1;
    }
    return status;
}
