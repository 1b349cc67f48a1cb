/*
 * The scripted peripheral of the board-as-central session: it serves a
 * small environmental service (one readable, writable, notifying value with
 * a CCC; one value that needs an authenticated link; one without a CCC) and
 * one of a hundred characteristics,
 * notifies three packets once the board subscribed and wrote "sub", ends
 * the link when the board writes "bye" (without response), and advertises again only once the
 * board holds no reference on the old link: a subscription record that
 * outlived its link would keep one, and the board would never hear it again.
 */
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sim/board/air/btsnoop.h"
#include "sim/board/air/peer.h"
#include "sim/rtos/bluetooth/att_table.h"
#include "sim/rtos/bluetooth/gatt_peer.h"
#include "sim/rtos/bluetooth/sim_bt.h"
#include "zephyr/bluetooth/gatt.h"

namespace {

using bytes = std::vector<uint8_t>;
const std::string peer = "sensor";

[[noreturn]] void fail(const std::string& what) {
    fprintf(stderr, "peripheral: %s\n", what.c_str());
    fflush(stderr);
    _exit(1);
}

void expect(bool ok, const std::string& what) {
    if (!ok) {
        fail(what);
    }
}

struct handles {
    uint16_t temp, temp_ccc, plain;
};

handles build(tn_att::table* t) {
    tn_att::table_init(t);
    tn_att::table_add_service(t, tn_att::uuid16(0x181A));
    handles h{};
    h.temp = tn_att::table_add_characteristic(t, tn_att::uuid16(0x2A6E), BT_GATT_CHRC_READ | BT_GATT_CHRC_WRITE | BT_GATT_CHRC_NOTIFY,
                                              BT_GATT_PERM_READ | BT_GATT_PERM_WRITE, {'t', '=', '2', '1'}, 32);
    h.temp_ccc = tn_att::table_add(t, tn_att::uuid16(0x2902), BT_GATT_PERM_READ | BT_GATT_PERM_WRITE, {0, 0}, 2);
    tn_att::table_add_characteristic(t, tn_att::uuid16(0x2A6F), BT_GATT_CHRC_READ, BT_GATT_PERM_READ_AUTHEN, {42}, 1);
    h.plain = tn_att::table_add_characteristic(t, tn_att::uuid16(0x2A70), BT_GATT_CHRC_READ | BT_GATT_CHRC_WRITE_WITHOUT_RESP,
                                     BT_GATT_PERM_READ | BT_GATT_PERM_WRITE, {7}, 8);
    // Many more characteristics than the board's discovery batch holds.
    tn_att::table_add_service(t, tn_att::uuid16(0x1826));
    for (uint16_t i = 0; i < 100; i++) {
        tn_att::table_add_characteristic(t, tn_att::uuid16(static_cast<uint16_t>(0x2B00 + i)), BT_GATT_CHRC_READ,
                                         BT_GATT_PERM_READ, {static_cast<uint8_t>(i)}, 1);
    }
    return h;
}

void advertise() {
    const bytes ad = {0x02, 0x01, 0x06, 0x07, 0x09, 's', 'e', 'n', 's', 'o', 'r'};
    expect(tn_peer_advertise(peer, true, ad, {}, true, 48) == 0, "advertise");
}

bool written(uint16_t handle, const bytes& value) {
    for (const bytes& w : tn_gatt_peer::writes_to(peer, handle, 0)) {
        if (w == value) {
            return true;
        }
    }
    return false;
}

void wait_written(uint16_t handle, const bytes& value, const std::string& what) {
    expect(tn_air_wait([&] { return written(handle, value); }, 600'000), "never written: " + what);
}

void notify(uint16_t handle, const bytes& value) {
    bytes pdu(3 + value.size());
    pdu[0] = 0x1B;
    pdu[1] = static_cast<uint8_t>(handle);
    pdu[2] = static_cast<uint8_t>(handle >> 8);
    std::copy(value.begin(), value.end(), pdu.begin() + 3);
    expect(tn_gatt_peer::send_raw(peer, pdu) == 0, "notify");
}

void session() {
    auto table = std::make_shared<tn_att::table>();
    handles h = build(table.get());
    tn_gatt_peer::set_table(peer, table);
    tn_peer_config config;
    config.name = peer;
    config.central = false;
    config.addr = {BT_ADDR_LE_RANDOM, {{0x01, 0x02, 0x03, 0x04, 0x05, 0xc6}}};
    expect(tn_peer_add(config) == 0, "peer");
    tn_gatt_peer::set_table(peer, table);
    advertise();
    wait_written(h.temp_ccc, {0x01, 0x00}, "the CCC");
    wait_written(h.temp, {'s', 'u', 'b'}, "sub");
    for (const bytes& p : {bytes{'a'}, bytes{'b', 'b'}, bytes{'c', 'c', 'c'}}) {
        notify(h.temp, p);
    }
    wait_written(h.plain, {'b', 'y', 'e'}, "bye");
    tn_peer_advertise(peer, false, {}, {}, true, 48);
    expect(tn_peer_disconnect(peer, 0x13) == 0, "disconnect");
    expect(tn_air_wait([] { return tn_air_links() == 0 && tn_bt_conn_refs_outstanding() == 0; }, 30'000),
           "the board still holds a reference on the old link");
    advertise();
    fprintf(stderr, "peripheral: ok\n");
}

}  // namespace

// The program's main, wrapped at the link so the peer starts once every
// static of the board exists.
extern "C" int __real_main(int argc, char** argv);

extern "C" int __wrap_main(int argc, char** argv) {
    std::thread peripheral(session);
    int status = __real_main(argc, argv);
    peripheral.join();
    std::string broken = tn_bt_invariant_breaches();
    if (!broken.empty()) {
        fprintf(stderr, "peripheral: the host broke its contract: %s\n", broken.c_str());
        return 1;
    }
    return status;
}
