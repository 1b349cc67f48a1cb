// GATT over the simulated air, between the board's host and the scripted
// peers: a central discovers, reads, writes and subscribes to a service like
// a program's and gets its notifications in order (tshark reads the wire log
// of it all); a bonded central's subscription survives a power cycle and
// works again once its link is encrypted; the board as central uses a
// scripted peripheral's database; a full transmit pool says try again.
// Board time runs fast; every wait is for an event.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <future>

#include "sim/board/air/air.h"
#include "sim/board/air/btsnoop.h"
#include "sim/board/air/peer.h"
#include "sim/rtos/bluetooth/gatt_internal.h"
#include "sim/rtos/bluetooth/gatt_peer.h"
#include "sim/rtos/bluetooth/sim_bt.h"
#include "sim/rtos/sim_kernel.h"
#include "tests/unit/bthost/host_rig.h"
#include "tests/unit/gatt/test_value.h"
#include "zephyr/bluetooth/bluetooth.h"
#include "zephyr/settings/settings.h"

using tn_att::procedure;

namespace {

// 13af0001-5f2a-4c6e-9b1d-7a3c2e8f4d60 and its characteristic ...0002: no
// profile tshark knows, so it shows the values as bytes.
bt_uuid_128 service_uuid = BT_UUID_INIT_128(0x60, 0x4d, 0x8f, 0x2e, 0x3c, 0x7a, 0x1d, 0x9b, 0x6e, 0x4c, 0x2a, 0x5f,
                                            0x01, 0x00, 0xaf, 0x13);
// The bytes run from the least significant up, so the 0x02 that sets this UUID apart from the
// service's stands in thirteenth place.
bt_uuid_128 value_uuid = BT_UUID_INIT_128(0x60, 0x4d, 0x8f, 0x2e, 0x3c, 0x7a, 0x1d, 0x9b, 0x6e, 0x4c, 0x2a, 0x5f,
                                          0x02, 0x00, 0xaf, 0x13);

// Initialised once and not by make_service(), so what a peer writes outlives restart().
test_value value{{'o', 'k'}, 2};
std::atomic<int> ccc_writes{0};

// Returns the 2 bytes of a CCC value to accept the write.
ssize_t ccc_write(bt_conn*, const bt_gatt_attr*, uint16_t) {
    ccc_writes++;
    return 2;
}

bt_gatt_chrc chrc{&value_uuid.uuid, 0, BT_GATT_CHRC_READ | BT_GATT_CHRC_WRITE | BT_GATT_CHRC_NOTIFY};
// At file level, like the table and the service, because the host keeps pointers to them between
// calls.
bt_gatt_ccc_managed_user_data ccc;
bt_gatt_attr attrs[4];
bt_gatt_service service{attrs, 4, {}};

// Four attributes after the host's nine handles give 10 to 13: the service, the characteristic's
// declaration, the value at 12 and its CCC at 13. The tests use 12 and 13 as literals, so a new
// attribute placed ahead of these would shift them.
void make_service() {
    // Wipes the subscriptions held in memory, as a reboot would. What comes back afterwards must
    // have come from the settings file.
    ccc = {};
    ccc.cfg_write = ccc_write;
    attrs[0] = {BT_UUID_GATT_PRIMARY, bt_gatt_attr_read_service, nullptr, &service_uuid, 0, BT_GATT_PERM_READ};
    attrs[1] = {BT_UUID_GATT_CHRC, bt_gatt_attr_read_chrc, nullptr, &chrc, 0, BT_GATT_PERM_READ};
    attrs[2] = {&value_uuid.uuid, test_value_read, test_value_write, &value, 0, BT_GATT_PERM_READ | BT_GATT_PERM_WRITE};
    attrs[3] = {BT_UUID_GATT_CCC, bt_gatt_attr_read_ccc, bt_gatt_attr_write_ccc, &ccc, 0,
                BT_GATT_PERM_READ | BT_GATT_PERM_WRITE};
}

// Counts successful security changes; a failed one leaves it alone, so a wait on it runs out
// instead of passing.
std::atomic<int> secured{0};
// Filled by position: the third slot is the security change. restart() registers it again after
// each host reset.
bt_conn_cb callbacks = {
    nullptr,
    nullptr,
    [](bt_conn*, bt_security_t, bt_security_err err) {
        if (!err) {
            secured++;
        }
    },
    nullptr,
};

// The limit is in board time: at the fixture's scale of 20, the default 60,000 ms is about 3
// seconds of real time. Returns false when the condition has not come true by then, so callers
// assert on the result.
bool wait_for(const std::function<bool()>& ready, int64_t board_ms = 60'000) {
    return tn_air_wait(ready, board_ms);
}

// The address is stored least significant byte first, so 0xc0 is the top byte, whose two high bits
// mark a random static address. Each test uses its own n; the power cycle test uses the same one
// twice, because a bond belongs to an address.
bt_addr_le_t peer_addr(uint8_t n) {
    return bt_addr_le_t{BT_ADDR_LE_RANDOM, {{n, 0x22, 0x33, 0x44, 0x55, 0xc0}}};
}

tn_gatt_peer::outcome peer(const std::string& name, procedure p, uint16_t handle = 0, std::vector<uint8_t> data = {}) {
    tn_gatt_peer::request r;
    r.proc = p;
    r.handle = handle;
    r.data = std::move(data);
    return tn_gatt_peer::run(name, r);
}

// Goes to the subscribed peers, whichever they are, as no connection is given.
int notify(const void* data, uint16_t len) {
    bt_gatt_notify_params p{nullptr, &attrs[2], data, len, nullptr, nullptr};
    return bt_gatt_notify_cb(nullptr, &p);
}

class GattAir : public ::testing::Test {
  protected:
    // The directory must be known before restart(), which powers up from it.
    void SetUp() override {
        dir = bt_rig_state_dir("gatt-air");
        tn_sim_time_scale_set(20.0);
        restart();
    }
    void TearDown() override {
        // Read before the reset, while the host is still in the state the test left it in.
        EXPECT_EQ(tn_bt_invariant_breaches(), "");
        tn_bt_host_reset();
        // The scale is global to the process, so it goes back to real time for whatever runs next.
        tn_sim_time_scale_set(1.0);
    }
    // A power cycle: only the settings file is kept; the program registers its service again.
    void restart() {
        tn_bt_host_reset();
        bt_rig_power_up(dir);
        // A fatal gtest failure inside a called function returns from that function alone. This
        // check keeps the service from being registered on a host that did not come up.
        ASSERT_FALSE(HasFatalFailure());
        bt_conn_cb_register(&callbacks);
        make_service();
        ASSERT_EQ(bt_gatt_service_register(&service), 0);
    }
    // Adds the peer, makes the board advertise as connectable and then has the peer connect; the
    // order matters, as a central connects to an advertiser. It returns once the peer itself has
    // seen the link, so procedures can follow at once.
    void central_connects(const std::string& name, uint8_t n) {
        tn_peer_config c;
        c.name = name;
        c.addr = peer_addr(n);
        tn_peer_add(c);
        static const uint8_t flags[] = {BT_LE_AD_GENERAL | BT_LE_AD_NO_BREDR};
        bt_data ad[] = {BT_DATA(BT_DATA_FLAGS, flags, 1)};
        bt_le_adv_param p{0, 0, 0, BT_LE_ADV_OPT_CONN, BT_GAP_ADV_FAST_INT_MIN_1, BT_GAP_ADV_FAST_INT_MAX_1, nullptr};
        ASSERT_EQ(bt_le_adv_start(&p, ad, 1, nullptr, 0), 0);
        ASSERT_EQ(tn_peer_connect(name), 0);
        ASSERT_TRUE(wait_for([&] { return tn_peer_saw(name, "connected"); }));
    }
    // Stays the same across restart(), which is how the settings survive a power cycle; the wire
    // log goes here too.
    std::string dir;
};

// Gives one line for each ATT packet, with the chosen fields separated by commas. Errors of tshark
// are mixed into the text, so a failing comparison prints them; the text is empty if the command
// could not be started.
std::string tshark(const std::string& log, const std::string& fields) {
    std::string cmd = "tshark -r " + log + " -Y btatt -T fields -E separator=, " + fields + " 2>&1";
    FILE* out = popen(cmd.c_str(), "r");
    std::string text;
    char buf[512];
    // A line longer than the buffer arrives in pieces, which the appending joins again.
    while (out && fgets(buf, sizeof buf, out)) {
        text += buf;
    }
    if (out) {
        pclose(out);
    }
    return text;
}

TEST_F(GattAir, ACentralDiscoversReadsWritesAndSubscribesAndTsharkAgrees) {
    // Looked up early but acted on near the end, so the exchange itself is tested on a machine
    // without tshark too.
    bool have_tshark = system("command -v tshark >/dev/null 2>&1") == 0;
    std::string log = dir + "/gatt.btsnoop";
    // Opened before the peer connects, so that the log covers the link from its beginning.
    ASSERT_TRUE(tn_btsnoop_open(log));
    central_connects("c", 1);
    EXPECT_EQ(peer("c", procedure::mtu).mtu, 247);
    tn_gatt_peer::outcome services = peer("c", procedure::services);
    ASSERT_EQ(services.found.size(), 3u);
    EXPECT_EQ(services.found[2].handle, 10);
    EXPECT_EQ(memcmp(services.found[2].type.bytes, service_uuid.val, 16), 0);
    tn_gatt_peer::request r;
    r.proc = procedure::characteristics;
    r.start = 10;
    r.end = services.found[2].end_handle;
    tn_gatt_peer::outcome chars = tn_gatt_peer::run("c", r);
    ASSERT_EQ(chars.found.size(), 1u);
    EXPECT_EQ(chars.found[0].value_handle, 12);
    EXPECT_EQ(chars.found[0].props, BT_GATT_CHRC_READ | BT_GATT_CHRC_WRITE | BT_GATT_CHRC_NOTIFY);
    r.proc = procedure::descriptors;
    // The search starts just past the value at 12 and keeps the end set above, the service's last
    // handle, 13. That leaves the CCC as the one descriptor to find.
    r.start = 13;
    tn_gatt_peer::outcome descs = tn_gatt_peer::run("c", r);
    ASSERT_EQ(descs.found.size(), 1u);
    EXPECT_TRUE(tn_att::uuid_is16(descs.found[0].type, 0x2902));
    EXPECT_EQ(peer("c", procedure::read, 12).value, (std::vector<uint8_t>{'o', 'k'}));
    EXPECT_EQ(peer("c", procedure::write, 12, {'h', 'i', '!'}).status, 0);
    EXPECT_EQ(value.len, 3);
    ASSERT_EQ(peer("c", procedure::write, 13, {1, 0}).status, 0);
    EXPECT_EQ(ccc_writes, 1);
    for (uint8_t i = 0; i < 6; i++) {
        uint8_t v[2] = {0xa0, i};
        int err;
        // The pool may be full for a moment: the firmware tries again, so does this.
        while ((err = notify(v, 2)) == -ZEPHYR_ENOMEM || err == -ZEPHYR_EAGAIN) {
            // Waits for the pool to drain completely, and not for a single buffer, before the next
            // try.
            wait_for([] { return tn_air_board_pool_used() == 0; });
        }
        ASSERT_EQ(err, 0);
    }
    std::vector<tn_gatt_peer::value_event> got = tn_gatt_peer::take_values("c", 6);
    ASSERT_EQ(got.size(), 6u);
    for (uint8_t i = 0; i < 6; i++) {
        EXPECT_EQ(got[i].value, (std::vector<uint8_t>{0xa0, i}));
    }
    tn_peer_disconnect("c", BT_HCI_ERR_REMOTE_USER_TERM_CONN);
    // The link has to be gone before the log is closed, or its last packets could be missing from
    // it.
    ASSERT_TRUE(wait_for([] { return tn_air_links() == 0; }));
    tn_btsnoop_close();
    if (!have_tshark) {
        GTEST_SKIP() << "tshark is not installed (tools/install-deps)";
    }
    std::string text = tshark(log, "-e btatt.opcode -e btatt.handle -e btatt.value");
    // Leaves out the first letter to match both "Malformed" and "malformed".
    EXPECT_EQ(text.find("alformed"), std::string::npos) << text;
    // Each exchange as tshark decodes it, in the order it happened.
    const char* expected[] = {
        "0x02,,",              // MTU exchange
        "0x03,,",
        "0x11,0x0001,",        // primary services from handle 1
        "0x09,0x000b,",        // the characteristic's declaration
        "0x05,0x000d,",        // its CCC
        "0x0b,0x000c,6f6b",    // read response "ok"
        "0x12,0x000c,686921",  // write request "hi!"
        "0x13,",
        "0x12,0x000d,",        // subscription (the CCC)
        "0x1b,0x000c,a000",    // notifications, in order
        "0x1b,0x000c,a001",
        "0x1b,0x000c,a005",
    };
    // Each entry is searched from where the one before was found, which checks the order while
    // allowing other packets between: a001 is followed directly by a005. A miss leaves the
    // position alone, so the later entries are still checked. The position is the start of a
    // match, so two equal entries in a row would be met by one line.
    size_t at = 0;
    for (const char* e : expected) {
        size_t next = text.find(e, at);
        EXPECT_NE(next, std::string::npos) << e << " after offset " << at << " in\n" << text;
        at = next == std::string::npos ? at : next;
    }
}

TEST_F(GattAir, ABondedCentralsSubscriptionWorksAgainAfterAPowerCycle) {
    central_connects("c", 2);
    ASSERT_EQ(tn_peer_pair("c"), 0);
    ASSERT_TRUE(wait_for([] { return tn_peer_saw("c", "paired", 1); }));
    ASSERT_EQ(peer("c", procedure::write, 13, {1, 0}).status, 0);
    // The central's half of the bond is saved here, since the peer is added afresh after the power
    // cycle and has to be given it again before it can encrypt.
    std::vector<tn_peer_bond> kept = tn_peer_bonds("c");
    ASSERT_EQ(kept.size(), 1u);
    tn_peer_disconnect("c", BT_HCI_ERR_REMOTE_USER_TERM_CONN);
    ASSERT_TRUE(wait_for([] { return tn_air_links() == 0; }));
    restart();
    // Cleared after restart(), so a count of 1 below can come from the restored subscription
    // alone; the central does not write its CCC again.
    ccc_writes = 0;
    secured = 0;
    central_connects("c", 2);
    tn_peer_add_bond("c", kept[0]);
    ASSERT_EQ(tn_peer_encrypt("c"), 0);
    ASSERT_TRUE(wait_for([] { return secured > 0; }));
    EXPECT_EQ(ccc_writes, 1);
    uint8_t v = 0x5a;
    EXPECT_EQ(notify(&v, 1), 0);
    std::vector<tn_gatt_peer::value_event> got = tn_gatt_peer::take_values("c", 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].value, std::vector<uint8_t>{0x5a});
}

TEST_F(GattAir, AFullTransmitPoolSaysTryAgain) {
    central_connects("c", 3);
    // Needs a subscriber, as a notification to nobody takes no buffer and would not show the full
    // pool.
    ASSERT_EQ(peer("c", procedure::write, 13, {1, 0}).status, 0);
    // Takes the whole pool away at once, so the very next notification finds no buffer; holding 0
    // gives it back.
    tn_air_hold_board_pool(TN_BT_TX_POOL);
    uint8_t v = 1;
    EXPECT_EQ(notify(&v, 1), -ZEPHYR_ENOMEM);
    tn_air_hold_board_pool(0);
    EXPECT_EQ(notify(&v, 1), 0);
    EXPECT_EQ(tn_gatt_peer::take_values("c", 1).size(), 1u);
}

uint8_t on_discover(bt_conn*, const bt_gatt_attr* attr, bt_gatt_discover_params*);
std::vector<uint16_t> found_handles;
// Points at a promise on the running test's stack, so it must be set before discovery starts and
// the test must wait for the result before it returns.
std::promise<void>* discovered = nullptr;

// Called once for each service found and a last time with no attribute, which marks the end. The
// promise is fulfilled in that last call alone, as setting it twice would throw.
uint8_t on_discover(bt_conn*, const bt_gatt_attr* attr, bt_gatt_discover_params*) {
    if (!attr) {
        discovered->set_value();
        return BT_GATT_ITER_STOP;
    }
    found_handles.push_back(attr->handle);
    return BT_GATT_ITER_CONTINUE;
}

std::vector<uint8_t> read_back;
std::promise<uint8_t>* read_done = nullptr;

// A long value comes in parts, which are joined in order; returning "continue" asks for the next
// one. A call without data ends the read and carries its result, so an error reaches the waiting
// test by the same path.
uint8_t on_read(bt_conn*, uint8_t err, bt_gatt_read_params*, const void* data, uint16_t len) {
    if (!data) {
        read_done->set_value(err);
        return BT_GATT_ITER_STOP;
    }
    read_back.insert(read_back.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + len);
    return BT_GATT_ITER_CONTINUE;
}

TEST_F(GattAir, TheBoardAsCentralUsesAPeripheralsDatabase) {
    auto t = std::make_shared<tn_att::table>();
    tn_att::table_init(t.get());
    tn_att::table_add_service(t.get(), tn_att::uuid16(0x180f));
    // 100 bytes do not fit one read answer at the smallest MTU of 23, which carries 22.
    std::vector<uint8_t> long_value(100, 0x33);
    uint16_t h = tn_att::table_add_characteristic(t.get(), tn_att::uuid16(0x2a19), 0x02, tn_att::PERM_READ, long_value);
    tn_gatt_peer::set_table("p", t);
    tn_peer_config c;
    c.name = "p";
    c.addr = peer_addr(4);
    c.central = false;
    ASSERT_EQ(tn_peer_add(c), 0);
    ASSERT_EQ(tn_peer_advertise("p", true, {2, 1, 6}, {}, true, 0x20), 0);
    bt_addr_le_t a = peer_addr(4);
    bt_conn_le_create_param cp{BT_CONN_LE_OPT_NONE, 0x60, 0x60, 0, 0, 100};
    bt_le_conn_param lp{24, 40, 0, 400};
    bt_conn* conn = nullptr;
    ASSERT_EQ(bt_conn_le_create(&a, &cp, &lp, &conn), 0);
    ASSERT_TRUE(wait_for([] { return tn_peer_saw("p", "connected"); }));
    // The peer having seen the link says nothing about the board's side; a non-zero MTU shows that
    // the board's ATT is ready for requests.
    ASSERT_TRUE(wait_for([&] { return bt_gatt_get_mtu(conn) != 0; }));
    std::promise<void> d;
    discovered = &d;
    found_handles.clear();
    // The host works from this structure until the discovery ends, so it has to outlive the wait
    // below; the read parameters further down follow the same rule.
    bt_gatt_discover_params dp{};
    dp.func = on_discover;
    dp.start_handle = 1;
    dp.end_handle = 0xffff;
    dp.type = BT_GATT_DISCOVER_PRIMARY;
    ASSERT_EQ(bt_gatt_discover(conn, &dp), 0);
    d.get_future().wait();
    EXPECT_EQ(found_handles, std::vector<uint16_t>{1});
    std::promise<uint8_t> rd;
    read_done = &rd;
    read_back.clear();
    bt_gatt_read_params rp{};
    rp.func = on_read;
    rp.handle_count = 1;
    rp.single.handle = h;
    ASSERT_EQ(bt_gatt_read(conn, &rp), 0);
    EXPECT_EQ(rd.get_future().get(), 0);
    EXPECT_EQ(read_back, long_value);
    tn_gatt_peer::set_table("p", nullptr);
    bt_conn_disconnect(conn, BT_HCI_ERR_REMOTE_USER_TERM_CONN);
    // Gives back the reference that bt_conn_le_create() handed to the test. The final wait needs
    // it, as it wants the count of outstanding references at zero.
    bt_conn_unref(conn);
    EXPECT_TRUE(wait_for([] { return tn_air_links() == 0 && tn_bt_conn_refs_outstanding() == 0; }));
}

}  // namespace
