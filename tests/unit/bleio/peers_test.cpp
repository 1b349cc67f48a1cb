// _bleio against the host stand-in and scripted peers on the air, as a
// program uses it: the board advertising and found with its exact bytes,
// centrals connecting (the sixth refused), pairing and its refusals, a bond
// that encrypts a later link without pairing, the board scanning with
// prefix filters and time-outs and connecting as central, and Ctrl-C during
// pair(). Board time runs fast; every wait is for an event.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "py/lexer.h"
#include "py/nlr.h"
#include "py/objdict.h"
#include "py/objexcept.h"
#include "py/objmodule.h"
#include "py/runtime.h"
#include "py/runtime_exec.h"
#include "py/state.h"
#include "shared-bindings/_bleio/Adapter.h"
#include "shared-bindings/_bleio/CharacteristicBuffer.h"
#include "shared/runtime/interrupt_char.h"
#include "sim/board/air/peer.h"
#include "sim/rtos/bluetooth/gatt_peer.h"
#include "sim/rtos/bluetooth/sim_bt.h"
#include "sim/rtos/sim_kernel.h"
#include "tests/unit/support/ble_air.h"
#include "tests/unit/support/raised.h"
#include "tests/unit/support/test_state.h"

namespace {

uint8_t heap[256 * 1024];
uint8_t pystack[8 * 1024];

bt_addr_le_t peer_addr(uint8_t n) { return bt_addr_le_t{BT_ADDR_LE_RANDOM, {{n, 0x22, 0x33, 0x44, 0x55, 0xc0}}}; }

tn_peer_config peer(const std::string& name, uint8_t n, bool central) {
    tn_peer_config c;
    c.name = name;
    c.addr = peer_addr(n);
    c.central = central;
    return c;
}

bool wait_for(const std::function<bool()>& ready, int64_t board_ms = 60'000) { return tn_air_wait(ready, board_ms); }

class BleioPeers : public ::testing::Test {
protected:
    void SetUp() override {
        ble_air_session session = ble_air_start("bleio", heap, sizeof heap, pystack, sizeof pystack);
        dir = session.dir;
        globals = session.globals;
    }
    void TearDown() override {
        bleio_user_reset();
        EXPECT_TRUE(wait_for([] { return tn_air_links() == 0; }));
        EXPECT_TRUE(wait_for([] { return tn_bt_conn_refs_outstanding() == 0; }));
        run("a.enabled = False");
        ble_air_stop();
    }

    // Runs statements; "" or the type and text of what they raised.
    std::string run(const std::string& src) { return exec(src, QX_PARSE_FILE_INPUT, nullptr); }

    // repr() of an expression, or the type and text of what it raised.
    std::string eval(const std::string& src) {
        std::string out;
        std::string raised = exec(src, QX_PARSE_EVAL_INPUT, &out);
        return raised.empty() ? out : raised;
    }

    std::string exec(const std::string& src, qx_parse_input_kind_t kind, std::string* value) {
        return ble_air_exec(globals, src, kind, value);
    }

    // A peer central connects to the board's advertising; the board then has `links` links.
    void central_connects(const std::string& name, uint8_t n, int links = 1) {
        ASSERT_EQ(tn_peer_add(peer(name, n, true)), 0);
        ASSERT_EQ(run("a.start_advertising(b'\\x02\\x01\\x06')"), "");
        ASSERT_EQ(tn_peer_connect(name), 0);
        std::string expected = std::to_string(links);
        ASSERT_TRUE(wait_for([&] { return eval("len(a.connections)") == expected; }));
    }

    std::string dir;
    qx_obj_dict_t* globals = nullptr;
};

TEST_F(BleioPeers, ACentralHearsTheExactAdvertisingBytes) {
    ASSERT_EQ(tn_peer_add(peer("c", 1, true)), 0);
    ASSERT_EQ(tn_peer_scan("c", true, true), 0);
    const std::vector<uint8_t> sd = {0x03, 0x19, 0x40, 0x02};
    ASSERT_EQ(run("a.start_advertising(b'\\x02\\x01\\x06\\x00\\x05\\x09tind', scan_response=b'\\x03\\x19\\x40\\x02')"),
              "");
    EXPECT_EQ(eval("a.advertising"), "True");
    // The zero length byte is padding: the air carries the records without it.
    const std::vector<uint8_t> on_air = {0x02, 0x01, 0x06, 0x05, 0x09, 't', 'i', 'n', 'd'};
    auto heard = [&](const char* what, const std::vector<uint8_t>& bytes) {
        for (const tn_peer_event& e : tn_peer_events("c", false)) {
            if (e.what == what && e.data == bytes) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(wait_for([&] { return heard("adv", on_air); }));
    EXPECT_TRUE(wait_for([&] { return heard("scan_rsp", sd); }));
}

TEST_F(BleioPeers, CentralsConnectAndTheSixthIsRefused) {
    for (uint8_t n = 1; n <= 5; n++) {
        central_connects("c" + std::to_string(n), n, n);
        EXPECT_EQ(eval("a.advertising"), "False") << "a connectable advertisement ends with its link";
    }
    EXPECT_EQ(eval("len(a.connections)"), "5");
    EXPECT_EQ(eval("a.connections is a.connections"), "True");
    ASSERT_EQ(tn_peer_add(peer("c6", 6, true)), 0);
    ASSERT_EQ(run("a.start_advertising(b'\\x02\\x01\\x06')"), "");
    ASSERT_EQ(tn_peer_connect("c6"), 0);
    EXPECT_TRUE(wait_for([] { return tn_peer_saw("c6", "disconnected", 0x09); }));
    EXPECT_EQ(eval("len(a.connections)"), "5");
    ASSERT_EQ(run("t = a.connections\nc = t[0]"), "");
    ASSERT_EQ(tn_peer_disconnect("c1", 0x13), 0);
    EXPECT_TRUE(wait_for([&] { return eval("c.connected") == "False"; }));
    EXPECT_EQ(eval("len(a.connections)"), "4");
    EXPECT_EQ(eval("a.connections is t"), "False");
    const char* gone =
        "ConnectionError: Connection has been disconnected and can no longer be used. Create a new connection.";
    EXPECT_EQ(eval("c.max_packet_length"), gone);
    EXPECT_EQ(run("c.pair()"), gone);
    EXPECT_EQ(eval("a.connections[0].max_packet_length"), "244") << "the peers ask for an MTU of 247";
    EXPECT_EQ(run("a.connections[0].connection_interval"), "NotImplementedError: ");
    EXPECT_EQ(run("a.connections[0].pair(bond=False)"), "NotImplementedError: bond=False");
    // Slot order: c1's slot is free, so c3 is second.
    ASSERT_EQ(run("a.connections[1].disconnect()"), "");
    EXPECT_TRUE(wait_for([] { return tn_peer_saw("c3", "disconnected", 0x13); }));
}

struct refusal_case {
    tn_peer_pairing mode;
    uint8_t reason;
    const char* raised;
};

class PairingRefused : public BleioPeers, public ::testing::WithParamInterface<refusal_case> {};

TEST_P(PairingRefused, RaisesSecurityErrorWithItsText) {
    central_connects("c", 1);
    ASSERT_EQ(tn_peer_set_pairing("c", GetParam().mode, GetParam().reason), 0);
    ASSERT_EQ(run("c = a.connections[0]"), "");
    EXPECT_EQ(run("c.pair()"), GetParam().raised);
    EXPECT_EQ(eval("c.paired"), "False");
}

const char* unspecified =
    "SecurityError: Unspecified issue. The pairing request on the other device may have been declined or ignored.";

INSTANTIATE_TEST_SUITE_P(
    Reasons, PairingRefused,
    // The peer's Pairing Failed reasons: 0x08 unspecified, 0x03
    // authentication requirements (the host's reason 4), 0x05 not supported.
    ::testing::Values(refusal_case{tn_peer_pairing::reject, 0x08, unspecified},
                      refusal_case{tn_peer_pairing::reject, 0x03, "SecurityError: Unknown security error: 0x0004"},
                      refusal_case{tn_peer_pairing::reject, 0x05, "SecurityError: Unknown security error: 0x0005"}));

TEST_F(BleioPeers, ABondEncryptsTheNextLinkWithoutPairing) {
    central_connects("c", 1);
    ASSERT_EQ(run("c = a.connections[0]\nc.pair()"), "");
    EXPECT_EQ(eval("c.paired"), "True");
    EXPECT_TRUE(wait_for([] { return tn_peer_saw("c", "paired", 1); }));
    EXPECT_EQ(run("c.pair()"), "") << "pairing a paired link returns at once";
    ASSERT_EQ(tn_peer_disconnect("c", 0x13), 0);
    ASSERT_TRUE(wait_for([&] { return eval("a.connected") == "False"; }));
    // The board starts over: the host again, with its bonds from the settings
    // file; the air forgets its peers, so the central's own bond is given back.
    std::vector<tn_peer_bond> bonds = tn_peer_bonds("c");
    ASSERT_EQ(bonds.size(), 1u);
    run("a.enabled = False");
    tn_bt_host_reset();
    ASSERT_EQ(run("a.enabled = True"), "");
    ASSERT_EQ(tn_peer_add(peer("c", 1, true)), 0);
    ASSERT_EQ(tn_peer_add_bond("c", bonds[0]), 0);
    ASSERT_EQ(run("a.start_advertising(b'\\x02\\x01\\x06')"), "");
    ASSERT_EQ(tn_peer_connect("c"), 0);
    ASSERT_TRUE(wait_for([&] { return eval("a.connected") == "True"; }));
    ASSERT_EQ(tn_peer_encrypt("c"), 0);
    ASSERT_EQ(run("c = a.connections[0]"), "");
    EXPECT_TRUE(wait_for([&] { return eval("c.paired") == "True"; }));
    EXPECT_FALSE(tn_peer_saw("c", "paired"));
    EXPECT_EQ(run("c.pair()"), "");
    ASSERT_EQ(run("a.erase_bonding()"), "");
    EXPECT_EQ(eval("c.paired"), "False");
}

TEST_F(BleioPeers, CtrlCDuringPairCancelsIt) {
    central_connects("c", 1);
    ASSERT_EQ(tn_peer_set_pairing("c", tn_peer_pairing::ignore, 0), 0);
    ASSERT_EQ(run("c = a.connections[0]"), "");
    std::atomic<bool> done{false};
    std::thread ctrl_c([&] {
        wait_for([] { return tn_peer_saw("c", "security_request"); });
        qx_sched_keyboard_interrupt();
        done = true;
    });
    std::string raised = run("c.pair()\nwhile True:\n    pass");
    ctrl_c.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(raised, "KeyboardInterrupt: ");
    EXPECT_EQ(eval("c.paired"), "False");
    EXPECT_EQ(eval("c.connected"), "True");
}

TEST_F(BleioPeers, TheBoardScansWithPrefixesAndTimeOuts) {
    ASSERT_EQ(tn_peer_add(peer("p1", 1, false)), 0);
    ASSERT_EQ(tn_peer_add(peer("p2", 2, false)), 0);
    ASSERT_EQ(tn_peer_advertise("p1", true, {0x02, 0x01, 0x06, 0x03, 0x09, 'p', '1'}, {0x02, 0x0a, 0x04}, true, 0x20),
              0);
    ASSERT_EQ(tn_peer_advertise("p2", true, {0x02, 0x01, 0x06, 0x03, 0x09, 'p', '2'}, {}, false, 0x20), 0);
    // Everything heard within a second, then the scan ends by itself.
    ASSERT_EQ(
        run("seen = {}\n"
            "for e in a.start_scan(timeout=1.0, interval=0.05, window=0.05):\n"
            "    seen[(e.address.address_bytes, e.scan_response)] = (e.advertisement_bytes, e.connectable, e.rssi)"),
        "");
    EXPECT_EQ(eval("seen[(bytes([1, 0x22, 0x33, 0x44, 0x55, 0xc0]), False)]"),
              "(b'\\x02\\x01\\x06\\x03\\tp1', True, -50)");
    EXPECT_EQ(eval("seen[(bytes([1, 0x22, 0x33, 0x44, 0x55, 0xc0]), True)][0]"), "b'\\x02\\n\\x04'");
    EXPECT_EQ(eval("seen[(bytes([2, 0x22, 0x33, 0x44, 0x55, 0xc0]), False)][1]"), "False");
    EXPECT_EQ(eval("len(seen)"), "3") << "a passive-style peer without a scan response";
    // Only the advertisements carrying p2's name field.
    ASSERT_EQ(run("names = set()\n"
                  "for e in a.start_scan(prefixes=b'\\x03\\x09p2', timeout=0.5):\n"
                  "    names.add(e.advertisement_bytes)"),
              "");
    EXPECT_EQ(eval("names"), "{b'\\x02\\x01\\x06\\x03\\tp2'}");
    EXPECT_EQ(eval("[e.address for e in a.start_scan(minimum_rssi=-40, timeout=0.5)]"), "[]");
    ASSERT_EQ(run("r = a.start_scan()\ne = next(r)"), "");
    EXPECT_EQ(eval("e.matches(b'\\x02\\x01\\x06')"), "True");
    EXPECT_EQ(eval("e.address.type"), "1");
    ASSERT_EQ(run("a.stop_scan()\nrest = list(r)"), "");
}

TEST_F(BleioPeers, TheBoardConnectsAsCentral) {
    ASSERT_EQ(tn_peer_add(peer("p", 1, false)), 0);
    ASSERT_EQ(tn_peer_advertise("p", true, {0x02, 0x01, 0x06}, {}, true, 0x20), 0);
    ASSERT_EQ(run("c = a.connect(_bleio.Address(bytes([1, 0x22, 0x33, 0x44, 0x55, 0xc0]), 1), timeout=5)"), "");
    EXPECT_EQ(eval("c.connected"), "True");
    EXPECT_EQ(eval("a.connections == (c,)"), "True");
    EXPECT_TRUE(wait_for([] { return tn_peer_saw("p", "connected"); }));
    ASSERT_EQ(run("c.disconnect()"), "");
    EXPECT_TRUE(wait_for([&] { return eval("c.connected") == "False"; }));
    EXPECT_EQ(run("a.connect(_bleio.Address(bytes([9, 9, 9, 9, 9, 0xc0]), 1), timeout=1)"),
              "BluetoothError: Failed to connect: timeout");
}

// The host may bring a new link up, and start its MTU exchange, before the
// air has taken its record of the link: the exchange still goes out, in
// either role, and on every later link to the same peer.
TEST_F(BleioPeers, TheMtuIsExchangedWhenTheHostRunsAheadOfTheAir) {
    tn_peer_faults ahead;
    ahead.host_runs_ahead = true;
    ASSERT_EQ(tn_peer_add(peer("c", 1, true)), 0);
    ASSERT_EQ(tn_peer_set_faults("c", ahead), 0);
    ASSERT_EQ(tn_peer_add(peer("p", 2, false)), 0);
    ASSERT_EQ(tn_peer_set_faults("p", ahead), 0);
    ASSERT_EQ(tn_peer_advertise("p", true, {0x02, 0x01, 0x06}, {}, true, 0x20), 0);
    for (int round = 0; round < 3; round++) {
        ASSERT_EQ(run("a.start_advertising(b'\\x02\\x01\\x06')"), "");
        ASSERT_EQ(tn_peer_connect("c"), 0);
        ASSERT_TRUE(wait_for([&] { return eval("len(a.connections)") == "1"; }));
        ASSERT_EQ(run("c = a.connections[0]"), "");
        ASSERT_TRUE(wait_for([&] { return eval("c.max_packet_length") == "244"; }, 5'000)) << "round " << round;
        ASSERT_EQ(run("p = a.connect(_bleio.Address(bytes([2, 0x22, 0x33, 0x44, 0x55, 0xc0]), 1), timeout=5)"), "");
        ASSERT_TRUE(wait_for([&] { return eval("p.max_packet_length") == "244"; }, 5'000)) << "round " << round;
        // The board's client is not left waiting on an exchange that never went out.
        EXPECT_EQ(eval("p.discover_remote_services()"), "()");
        ASSERT_EQ(run("p.disconnect()"), "");
        ASSERT_EQ(tn_peer_disconnect("c", 0x13), 0);
        ASSERT_TRUE(wait_for([&] { return eval("a.connected") == "False"; }));
        ASSERT_TRUE(wait_for([] { return tn_peer_link("p") == nullptr && tn_peer_link("c") == nullptr; }));
        ASSERT_EQ(tn_peer_advertise("p", true, {0x02, 0x01, 0x06}, {}, true, 0x20), 0);
    }
}

// The buffer the BLE serial service reads its console from watches for the
// interrupt character: a Ctrl-C a central writes while a program runs raises
// KeyboardInterrupt and drops what the buffer held; what follows it stays.
// A program's own CharacteristicBuffer keeps the byte as data (the
// end-to-end test of the buffers shows that).
TEST_F(BleioPeers, CtrlCWrittenIntoAWatchingBufferInterruptsTheProgram) {
    ASSERT_EQ(run("C = _bleio.Characteristic\n"
                  "s = _bleio.Service(_bleio.UUID(0xFFE0))\n"
                  "rx = C.add_to_service(s, _bleio.UUID(0xFFE1), max_length=20, properties=C.WRITE | C.WRITE_NO_RESPONSE)"),
              "");
    static uint8_t ring[32];
    auto* watching = qx_obj_malloc<bleio_characteristic_buffer_obj_t>(&bleio_characteristic_buffer_type);
    auto* rx = static_cast<bleio_characteristic_obj_t*>(
        QX_OBJ_TO_PTR(qx_obj_dict_get(QX_OBJ_FROM_PTR(globals), QX_OBJ_NEW_QSTR(qstr_from_str("rx")))));
    _common_hal_bleio_characteristic_buffer_construct(watching, rx, ring, sizeof ring, 1.0f, nullptr, true);
    qx_obj_dict_store(QX_OBJ_FROM_PTR(globals), QX_OBJ_NEW_QSTR(qstr_from_str("cb")), QX_OBJ_FROM_PTR(watching));
    central_connects("c", 1);
    tn_gatt_peer::request find;
    find.proc = tn_att::procedure::characteristics;
    find.filtered = true;
    find.filter = tn_att::uuid16(0xFFE1);
    tn_gatt_peer::outcome found = tn_gatt_peer::run("c", find);
    ASSERT_EQ(found.found.size(), 1u);
    uint16_t handle = found.found[0].value_handle;
    ASSERT_EQ(tn_gatt_peer::write_command("c", handle, {'a', 'b'}), 0);
    ASSERT_TRUE(wait_for([&] { return eval("cb.in_waiting") == "2"; }));
    qx_hal_set_interrupt_char(3);
    ASSERT_EQ(tn_gatt_peer::write_command("c", handle, {'x', 0x03, 'y', 'z'}), 0);
    // Kept as data, the bytes would end the loop without an interrupt.
    EXPECT_EQ(run("while cb.in_waiting < 5:\n    pass"), "KeyboardInterrupt: ");
    qx_hal_set_interrupt_char(-1);
    EXPECT_EQ(eval("cb.read(8)"), "b'yz'");
    common_hal_bleio_characteristic_buffer_deinit(watching);
}

}  // namespace
