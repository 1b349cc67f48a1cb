// The BLE serial service against the host stand-in and a scripted central on
// the air: what a central finds and may touch before and after pairing, the
// console's output cut at the link's packet length, the 256-byte ring, and
// Ctrl-C while code runs. Each test runs in its own process (the service is
// made once per boot). Board time runs fast; every wait is for an event.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "py/state.h"
#include "shared/runtime/interrupt_char.h"
#include "sim/board/air/peer.h"
#include "sim/rtos/bluetooth/gatt_internal.h"
#include "sim/rtos/bluetooth/gatt_peer.h"
#include "supervisor/shared/bluetooth/serial.h"
#include "supervisor/shared/serial.h"
#include "tests/unit/support/ble_air.h"

namespace {

using bytes = std::vector<uint8_t>;
using tn_att::procedure;

uint8_t heap[256 * 1024];
uint8_t pystack[8 * 1024];

const std::string phone = "phone";
// The product base with 16-bit values in bytes 12-13, as the air carries it.
tn_att::uuid product_uuid(uint16_t value) {
    // The value goes in low byte first: 0x0100 puts 0x00 in byte 12 and 0x01 in byte 13. Both
    // bytes are zero in the base, so plain assignment is enough.
    tn_att::uuid u{16, {0x35, 0x7C, 0xA0, 0xF1, 0xD2, 0x68, 0x0B, 0xC4, 0xA1, 0x52, 0x37, 0x9E, 0x00, 0x00, 0xD1, 0xB7}};
    u.bytes[12] = uint8_t(value);
    u.bytes[13] = uint8_t(value >> 8);
    return u;
}

bool wait_for(const std::function<bool()>& ready, int64_t board_ms = 60'000) { return tn_air_wait(ready, board_ms); }

// Attribute handles found by discover(). Zero is not a valid ATT handle, so a default-made value
// stands for a failed discovery.
struct handles {
    uint16_t rx = 0, tx = 0, tx_ccc = 0, version = 0;
};

class BleSerial : public ::testing::Test {
protected:
    void SetUp() override { globals = ble_air_start("ble-serial", heap, sizeof heap, pystack, sizeof pystack).globals; }
    // The interrupt character is disarmed first because a test may leave it set. The link count
    // must reach zero before the board is stopped, and the oversized-notification counter is read
    // only then, so it covers all of the test's traffic.
    void TearDown() override {
        qx_hal_set_interrupt_char(-1);
        if (tn_peer_link(phone) != nullptr) {
            tn_peer_disconnect(phone, 0x13);
        }
        EXPECT_TRUE(wait_for([] { return tn_air_links() == 0; }));
        EXPECT_EQ(tn_gatt::oversized_notifications.load(), 0u) << "every notification fits the link's MTU";
        ble_air_stop();
    }

    std::string run(const std::string& src) { return ble_air_exec(globals, src, QX_PARSE_FILE_INPUT, nullptr); }

    // The phone connects to the board's advertising and the MTU exchange (247) is done.
    void phone_connects() {
        tn_peer_config c;
        c.name = phone;
        // Address bytes are stored low byte first, so 0xc0 is the top byte; its two high bits set
        // are what marks a random address as static.
        c.addr = bt_addr_le_t{BT_ADDR_LE_RANDOM, {{0x55, 0x44, 0x33, 0x22, 0x11, 0xc0}}};
        ASSERT_EQ(tn_peer_add(c), 0);
        ASSERT_EQ(run("a.start_advertising(b'\\x02\\x01\\x06')"), "");
        ASSERT_EQ(tn_peer_connect(phone), 0);
        ASSERT_TRUE(wait_for([] { return tn_peer_saw(phone, "connected"); }));
        // The loop runs as board code until the exchange shows up there: an MTU of 247 less the
        // 3-byte ATT notification header leaves 244.
        ASSERT_EQ(run("while not a.connections or a.connections[0].max_packet_length != 244: pass"), "");
    }

    void phone_pairs() {
        ASSERT_EQ(tn_peer_pair(phone), 0);
        ASSERT_TRUE(wait_for([] { return tn_peer_saw(phone, "encrypted"); }));
    }

    tn_gatt_peer::outcome procedure_on(procedure proc, uint16_t handle, const bytes& data = {}) {
        tn_gatt_peer::request r;
        r.proc = proc;
        r.handle = handle;
        r.data = data;
        return tn_gatt_peer::run(phone, r);
    }

    // Returns the ATT status: 0 for success, 0x03 for write not permitted, 0x05 for insufficient
    // authentication.
    uint8_t write(uint16_t handle, const bytes& data) { return procedure_on(procedure::write, handle, data).status; }

    // Finds the service by its UUID and its three characteristics, as a central that knows only the table does.
    handles discover() {
        tn_gatt_peer::request r;
        r.proc = procedure::services;
        r.filtered = true;
        r.filter = product_uuid(0x0001);
        tn_gatt_peer::outcome services = tn_gatt_peer::run(phone, r);
        // This function returns a value, so the fatal ASSERT macros can't be used here; a failed
        // check is recorded and the empty result is returned by hand.
        EXPECT_EQ(services.found.size(), 1u);
        if (services.found.empty()) {
            return {};
        }
        r = {};
        r.proc = procedure::characteristics;
        // The search starts one past the service's own declaration and stops at its last handle,
        // so characteristics of other services can't slip in.
        r.start = services.found[0].handle + 1;
        r.end = services.found[0].end_handle;
        std::vector<tn_att::discovered> found = tn_gatt_peer::run(phone, r).found;
        struct expected {
            uint16_t uuid;
            uint8_t props;  // the host's property bits
        };
        // Order matters, since the result is picked by index: RX takes write (0x08) and write
        // without response (0x04), together 0x0C; TX notifies (0x10); the version is read-only
        // (0x02).
        const expected table[] = {{0x0002, 0x0C}, {0x0003, 0x10}, {0x0100, 0x02}};
        EXPECT_EQ(found.size(), std::size(table));
        // Bounded by both lengths, so a wrong number of characteristics fails the count check
        // above without indexing past either array.
        for (size_t i = 0; i < found.size() && i < std::size(table); i++) {
            EXPECT_TRUE(tn_att::uuid_equal(found[i].type, product_uuid(table[i].uuid))) << i;
            EXPECT_EQ(found[i].props, table[i].props) << i;
        }
        if (found.size() != std::size(table)) {
            return {};
        }
        // TX's CCC follows its value.
        return {found[0].value_handle, found[1].value_handle, uint16_t(found[1].value_handle + 1),
                found[2].value_handle};
    }

    // A paired phone subscribed to TX.
    handles console_open() {
        // Pairing has to come before the subscription: on an unencrypted link the CCC write is
        // refused with 0x05. The bytes 01 00 are the little-endian value 1, which turns
        // notifications on.
        phone_connects();
        phone_pairs();
        handles h = discover();
        EXPECT_EQ(write(h.tx_ccc, {0x01, 0x00}), 0);
        return h;
    }

    qx_obj_dict_t* globals = nullptr;
};

// Asks for the count before each read, because an empty ring yields 0xFF, which can't be told from
// a data byte of that value.
std::string read_all() {
    std::string got;
    while (ble_serial_available() > 0) {
        got += ble_serial_read_char();
    }
    return got;
}

TEST_F(BleSerial, BeforeTheServiceStartsReadsFindNothingAndWritesDrop) {
    phone_connects();
    EXPECT_FALSE(ble_serial_connected());
    EXPECT_EQ(ble_serial_available(), 0u);
    // The cast keeps the comparison right where char is signed; a plain 0xFF would be 255 and not
    // equal the returned -1.
    EXPECT_EQ(ble_serial_read_char(), char(0xFF));
    ble_serial_write("dropped", 7);
    EXPECT_EQ(serial_bytes_available(), 0u);
    tn_gatt_peer::request r;
    r.proc = procedure::services;
    r.filtered = true;
    r.filter = product_uuid(0x0001);
    EXPECT_TRUE(tn_gatt_peer::run(phone, r).found.empty());
    EXPECT_TRUE(tn_gatt_peer::take_values(phone, 0, 0).empty());
}

TEST_F(BleSerial, TheServiceIsAConsoleAtOnceAndGuardsItsCharacteristicsUntilPairing) {
    supervisor_start_bluetooth_serial();
    EXPECT_TRUE(ble_serial_connected()) << "no central yet, but the link counts as a console";
    EXPECT_TRUE(serial_connected());
    phone_connects();
    handles h = discover();
    bytes version = procedure_on(procedure::read, h.version).value;
    EXPECT_EQ(std::string(version.begin(), version.end()), "11.0.0-beta.0") << "readable without pairing";
    EXPECT_EQ(write(h.rx, {'x'}), 0x05) << "keystrokes need an encrypted link";
    EXPECT_EQ(write(h.tx_ccc, {0x01, 0x00}), 0x05) << "so does listening";
    EXPECT_EQ(write(h.version, {'x'}), 0x03);
    // The refused keystroke must not have reached the ring either.
    EXPECT_EQ(ble_serial_available(), 0u);
    phone_pairs();
    EXPECT_EQ(write(h.rx, {'h', 'i'}), 0);
    EXPECT_EQ(serial_bytes_available(), 2u);
    // One byte is taken through the console layer and the other straight from the BLE service,
    // which shows that both drain the same ring.
    EXPECT_EQ(serial_read(), 'h') << "the console reads the BLE channel";
    EXPECT_EQ(read_all(), "i");
    EXPECT_EQ(ble_serial_read_char(), char(0xFF));
}

TEST_F(BleSerial, OutputLeavesInPiecesThatFitTheLink) {
    supervisor_start_bluetooth_serial();
    handles h = console_open();
    std::string text;
    // The pattern runs from '!' to 'z' and repeats every 90 characters. A full piece of 244 is no
    // multiple of that, so a lost or swapped piece shows in the comparison.
    for (int i = 0; i < 1000; i++) {
        text += char('!' + i % 90);
    }
    serial_write_substring(text.data(), uint32_t(text.size()));
    std::string got;
    // Pieces are gathered over several polls, at least five for 1000 bytes at 244 each. The final
    // equality also catches surplus bytes, which the size test alone would let through.
    ASSERT_TRUE(wait_for([&] {
        for (const tn_gatt_peer::value_event& v : tn_gatt_peer::take_values(phone, 0, 0)) {
            EXPECT_EQ(v.handle, h.tx);
            EXPECT_LE(v.value.size(), 244u);
            got.append(v.value.begin(), v.value.end());
        }
        return got.size() >= text.size();
    }));
    EXPECT_EQ(got, text);
}

TEST_F(BleSerial, OutputWithoutASubscriberIsDropped) {
    supervisor_start_bluetooth_serial();
    phone_connects();
    phone_pairs();
    handles h = discover();
    ble_serial_write("lost", 4);
    ASSERT_EQ(write(h.tx_ccc, {0x01, 0x00}), 0);
    ble_serial_write("seen", 4);
    // Exactly one value, holding the second text, shows that the first was discarded and not
    // queued until the subscription.
    std::vector<tn_gatt_peer::value_event> got = tn_gatt_peer::take_values(phone, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(std::string(got[0].value.begin(), got[0].value.end()), "seen");
}

TEST_F(BleSerial, TheRingKeepsTheFirst256BytesAndLosesTheRest) {
    supervisor_start_bluetooth_serial();
    handles h = console_open();
    bytes first(200), second(100);
    for (size_t i = 0; i < first.size(); i++) {
        first[i] = uint8_t('a' + i % 26);
    }
    for (size_t i = 0; i < second.size(); i++) {
        second[i] = uint8_t('0' + i % 10);
    }
    // Each write fits one packet. The second succeeds although only 56 of its 100 bytes find room
    // after the first 200; the other 44 are lost without an error to the central.
    ASSERT_EQ(write(h.rx, first), 0);
    ASSERT_EQ(write(h.rx, second), 0);
    EXPECT_EQ(ble_serial_available(), 256u);
    std::string want(first.begin(), first.end());
    want.append(second.begin(), second.begin() + 56);
    EXPECT_EQ(read_all(), want);
    ASSERT_EQ(write(h.rx, {'z'}), 0);
    EXPECT_EQ(read_all(), "z") << "room again once read";
}

struct interrupt_case {
    const char* what;
    int armed;  // the interrupt character, -1 for none
    const char* left;
    bool interrupted;
};

void PrintTo(const interrupt_case& c, std::ostream* os) { *os << c.what; }

class BleSerialCtrlC : public BleSerial, public ::testing::WithParamInterface<interrupt_case> {};

TEST_P(BleSerialCtrlC, WhileCodeRunsCtrlCInterruptsAndEmptiesTheRing) {
    supervisor_start_bluetooth_serial();
    handles h = console_open();
    qx_hal_set_interrupt_char(GetParam().armed);
    // Armed, 0x03 drops the waiting "ab", is not stored itself, and leaves only the "c" that
    // follows. Not armed, all four bytes stay as data.
    ASSERT_EQ(write(h.rx, {'a', 'b', 0x03, 'c'}), 0);
    EXPECT_EQ(qx_hal_is_interrupted(), GetParam().interrupted);
    EXPECT_EQ(read_all(), GetParam().left);
    // Clears the pending exception so that it can't surface in board code run after this point.
    QX_STATE_THREAD(qx_pending_exception) = nullptr;
}

// The literal is split after \x03 because a hex escape takes every hex digit that follows, and 'c'
// is one. Test names are made from the armed value since the descriptions contain spaces, which
// gtest doesn't allow there.
INSTANTIATE_TEST_SUITE_P(Armed, BleSerialCtrlC,
                         ::testing::Values(interrupt_case{"running", 3, "c", true},
                                           interrupt_case{"at the prompt", -1, "ab\x03" "c", false}),
                         [](const auto& info) { return info.param.armed < 0 ? "NotArmed" : "Armed"; });

}  // namespace
