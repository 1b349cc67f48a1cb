// The Bluetooth LE host stand-in against the scripted peers on the air:
// enabling, advertising, scanning, links in both roles with their reference
// counts, pairing and its failures, bonds kept in the settings file across
// a restart, the bond limit, the transmit pool, and the btsnoop log read back
// by tshark. Board time runs fast; every wait is for an event.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "sim/board/air/air.h"
#include "sim/board/air/btsnoop.h"
#include "sim/board/air/peer.h"
#include "sim/rtos/bluetooth/settings_file.h"
#include "sim/rtos/bluetooth/sim_bt.h"
#include "sim/rtos/sim_kernel.h"
#include "tests/unit/bthost/host_rig.h"
#include "zephyr/bluetooth/bluetooth.h"
#include "zephyr/bluetooth/conn.h"
#include "zephyr/bluetooth/hci.h"
#include "zephyr/settings/settings.h"

namespace {

// What the host's callbacks reported, in order.
struct seen {
    // The callback's short name; the tests look reports up by this text.
    std::string what;
    // Kept without a reference of its own, so it serves for finding the record again, not for
    // keeping it alive. Null for reports that belong to no link.
    bt_conn* conn;
    // Its meaning follows `what`: an HCI error or reason for connected and disconnected, the level
    // for secured, the security error for a failure, 1 or 0 for bonded, the advertising type for a
    // scan report.
    int code;
};

// Guards reports, scan_data and scan_timeouts, since host work runs on other threads than the
// test's.
std::mutex seen_mu;
std::vector<seen> reports;

void note(const char* what, bt_conn* conn, int code) {
    std::lock_guard<std::mutex> g(seen_mu);
    reports.push_back({what, conn, code});
}

// A negative code matches whatever code was reported. The list is only emptied by restart() or by
// hand, so an old report still answers for a later link; clear it before waiting for the same
// event again.
bool reported(const std::string& what, int code = -1) {
    std::lock_guard<std::mutex> g(seen_mu);
    for (const seen& s : reports) {
        if (s.what == what && (code < 0 || s.code == code)) {
            return true;
        }
    }
    return false;
}

// The link the host reported for the peer `name`, once it has.
// The board's link to the peer once it is connected (a report for an earlier
// link whose record the new one reuses does not count).
bt_conn* connected_to(const std::string& name) {
    // Looked up before seen_mu is taken, so the peer lookup does not run under the lock. A peer
    // without a link gives null and no report matches.
    tn_bt_link* link = tn_peer_link(name);
    std::lock_guard<std::mutex> g(seen_mu);
    for (const seen& s : reports) {
        bt_conn_info info;
        // The state is asked for as well as the report, because an old "connected" stays in the
        // list after its link has gone.
        if (link && s.what == "connected" && s.code == 0 && s.conn == link->conn &&
            bt_conn_get_info(s.conn, &info) == 0 && info.state == BT_CONN_STATE_CONNECTED) {
            return s.conn;
        }
    }
    return nullptr;
}

// As the firmware does: a reference from connected to disconnected.
bt_conn_cb callbacks = {
    [](bt_conn* c, uint8_t err) {
        // A failed connect brings no disconnected callback, so a reference taken here on an error
        // would never be given back.
        if (err == 0) {
            bt_conn_ref(c);
        }
        note("connected", c, err);
    },
    [](bt_conn* c, uint8_t reason) {
        // Reported before the reference is dropped, so a test woken by this report may still find
        // the count one higher for a moment.
        note("disconnected", c, reason);
        bt_conn_unref(c);
    },
    [](bt_conn* c, bt_security_t level, bt_security_err err) {
        // One callback gives two report names. With err 0 the code is the level reached, so level
        // 2 is noted as "secured", 2; otherwise the code is the error.
        note(err ? "security_failed" : "secured", c, err ? int(err) : int(level));
    },
    nullptr,
};

bt_conn_auth_info_cb auth_callbacks = {
    [](bt_conn* c, bool bonded) { note("pairing_complete", c, bonded); },
    [](bt_conn* c, bt_security_err reason) { note("pairing_failed", c, reason); },
    [](uint8_t, const bt_addr_le_t*) { note("bond_deleted", nullptr, 0); },
    {},
};

std::vector<uint8_t> scan_data;
int scan_timeouts;

bt_le_scan_cb scan_callbacks = {
    [](const bt_le_scan_recv_info* info, net_buf_simple* buf) {
        // The lock is taken here rather than through note(): the list and the data change
        // together, and calling note() under the lock would take the same plain mutex twice.
        std::lock_guard<std::mutex> g(seen_mu);
        reports.push_back({"report", nullptr, info->adv_type});
        scan_data.assign(buf->data, buf->data + buf->len);
    },
    [] {
        std::lock_guard<std::mutex> g(seen_mu);
        // Counted rather than listed, so a test can ask for exactly one time-out.
        scan_timeouts++;
    },
    {},
};

// The limit is in board milliseconds. At the fixture's time scale of 20, the default 60,000 is
// about three seconds of real time, spent in full only when the event does not come.
bool wait_for(const std::function<bool()>& ready, int64_t board_ms = 60'000) {
    return tn_air_wait(ready, board_ms);
}

// 0x02 | 0x04 = 6, which is why the tests expect the bytes 2, 1, 6 on the air: length, type,
// value.
const uint8_t flags[] = {BT_LE_AD_GENERAL | BT_LE_AD_NO_BREDR};
// Seven letters and a terminating zero; the records pass a length of 7, so the zero is not sent.
const char name_bytes[] = "Tindral";

bt_addr_le_t peer_addr(uint8_t n) {
    // The bytes run from the least significant up, so n is the lowest byte and tells peers apart.
    // The last one, 0xc0, has its top two bits set, which makes this a static random address.
    return bt_addr_le_t{BT_ADDR_LE_RANDOM, {{n, 0x22, 0x33, 0x44, 0x55, 0xc0}}};
}

tn_peer_config central(const std::string& name, uint8_t n) {
    // The role is the peer's own: against a central, the board is the peripheral.
    tn_peer_config c;
    c.name = name;
    c.addr = peer_addr(n);
    c.central = true;
    return c;
}

tn_peer_config peripheral(const std::string& name, uint8_t n) {
    // Built from central() so that name and address are formed alike for both roles; only the role
    // flips.
    tn_peer_config c = central(name, n);
    c.central = false;
    return c;
}

// Gives each test a freshly powered host with its own state directory, and ends it with the check
// of the host's invariants. The helpers use EXPECT where they return a value, so a failed step
// still reaches the caller, which may then get a null link.
class BtHost : public ::testing::Test {
protected:
    void SetUp() override {
        // Removes a settings file left under the same name, so the first power-up finds no bonds.
        dir = bt_rig_state_dir("bthost");
        tn_sim_time_scale_set(20.0);
        restart();
    }
    void TearDown() override {
        // Must come before the reset: a restart wipes the recorded breaches, and the check would
        // then pass whatever the test did.
        EXPECT_EQ(tn_bt_invariant_breaches(), "");
        tn_bt_host_reset();
        // Closes the log for a test that stopped at a failed assertion while it was open.
        tn_btsnoop_close();
        tn_sim_time_scale_set(1.0);
        std::filesystem::remove_all(dir);
    }

    // A power cycle of the host: only the settings file is kept.
    void restart() {
        // The reset goes first, so that whatever the old host reported up to then is wiped with
        // the lists below.
        tn_bt_host_reset();
        {
            std::lock_guard<std::mutex> g(seen_mu);
            reports.clear();
            scan_data.clear();
            scan_timeouts = 0;
        }
        bt_rig_power_up(dir);
        // An ASSERT inside the rig only returns from the rig's function. Without this check a
        // failed power-up would run on into the registrations.
        ASSERT_FALSE(HasFatalFailure());
        // Registered anew after each reset, and a result of 0 is required.
        ASSERT_EQ(bt_conn_cb_register(&callbacks), 0);
        ASSERT_EQ(bt_conn_auth_info_cb_register(&auth_callbacks), 0);
    }

    static void advertise_connectable() {
        // Flags take 1 + 1 + 1 bytes and the name 1 + 1 + 7, so 12 of the 31 bytes are used.
        bt_data ad[] = {BT_DATA(BT_DATA_FLAGS, flags, 1), BT_DATA(BT_DATA_NAME_COMPLETE, name_bytes, 7)};
        // The null peer address makes the advertising undirected: any central may connect.
        bt_le_adv_param p{0, 0, 0, BT_LE_ADV_OPT_CONN, BT_GAP_ADV_FAST_INT_MIN_1, BT_GAP_ADV_FAST_INT_MAX_1, nullptr};
        ASSERT_EQ(bt_le_adv_start(&p, ad, 2, nullptr, 0), 0);
    }

    // A peer central connects to the board's advertising.
    static bt_conn* central_connects(const std::string& name, uint8_t n) {
        EXPECT_EQ(tn_peer_add(central(name, n)), 0);
        advertise_connectable();
        EXPECT_EQ(tn_peer_connect(name), 0);
        EXPECT_TRUE(wait_for([&] { return connected_to(name) != nullptr; }));
        return connected_to(name);
    }

    // The board connects to an advertising peer peripheral.
    static bt_conn* board_connects(const std::string& name, uint8_t n, const tn_peer_faults& faults = {}) {
        EXPECT_EQ(tn_peer_add(peripheral(name, n)), 0);
        tn_peer_set_faults(name, faults);
        EXPECT_EQ(tn_peer_advertise(name, true, {2, 1, 6}, {}, true, 0x20), 0);
        bt_addr_le_t a = peer_addr(n);
        // Window equals interval, 0x60 x 0.625 ms = 60 ms, so the board listens without gaps. The
        // last value gives up after 100 x 10 ms = 1 s.
        bt_conn_le_create_param cp{BT_CONN_LE_OPT_NONE, 0x60, 0x60, 0, 0, 100};
        // An interval of 24 to 40 units of 1.25 ms, which is 30 to 50 ms, no latency, and a
        // supervision timeout of 400 x 10 ms = 4 s.
        bt_le_conn_param lp{24, 40, 0, 400};
        bt_conn* conn = nullptr;
        EXPECT_EQ(bt_conn_le_create(&a, &cp, &lp, &conn), 0);
        // Any code ends this wait, a failed connect included; a test that needs success checks for
        // code 0. An earlier "connected" would end it at once, so call this once per restart.
        EXPECT_TRUE(wait_for([&] { return reported("connected"); }));
        return conn;
    }

    // Only starts the security request. The outcome comes later through the callbacks, so callers
    // wait for a report.
    static void pair_from_board(bt_conn* conn) {
        ASSERT_EQ(bt_conn_set_security(conn, BT_SECURITY_L2), 0);
    }

    std::string dir;
};

TEST_F(BtHost, EnableTwiceIsAlready) {
    EXPECT_TRUE(bt_is_ready());
    // The rig has already enabled the host in SetUp.
    EXPECT_EQ(bt_enable(nullptr), -ZEPHYR_EALREADY);
    // Pins the number itself: Zephyr's value is 120, while the same name on Linux is 114, so
    // mixing up the two headers would show here.
    EXPECT_EQ(-ZEPHYR_EALREADY, -120);
}

TEST_F(BtHost, IdentityIsTheBoardsStaticRandomAddress) {
    bt_addr_le_t id[2];
    // Goes in as the room in the array and comes back as the number of identities; room for two
    // shows that there is just one.
    size_t count = 2;
    bt_id_get(id, &count);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(id[0].type, BT_ADDR_LE_RANDOM);
    EXPECT_TRUE(BT_ADDR_IS_STATIC(&id[0].a));
    // Identity 0 exists after power-up, so asking for another default one is refused.
    EXPECT_EQ(bt_id_create(nullptr, nullptr), -ZEPHYR_EALREADY);
}

TEST_F(BtHost, NameHoldsAtMost28Bytes) {
    EXPECT_EQ(bt_set_name("0123456789012345678901234567"), 0);
    EXPECT_STREQ(bt_get_name(), "0123456789012345678901234567");
    // 29 characters, one too many. The refusal must leave the earlier name whole, not cut the new
    // one to fit.
    EXPECT_EQ(bt_set_name("01234567890123456789012345678"), -ZEPHYR_ENOMEM);
    EXPECT_STREQ(bt_get_name(), "0123456789012345678901234567");
}

// Advertising sets: what fits 31 bytes on the wire starts, what does not is refused.
TEST_F(BtHost, AdvertisingSetsOver31BytesAreRefused) {
    static const uint8_t bytes[40] = {};
    struct case_ {
        // Each record costs two more bytes on the wire, length and type: {1, 26} is 3 + 28 = 31
        // and fits, {1, 27} is 32 and does not.
        std::vector<uint8_t> lens;  // data length of each record
        int result;
    } cases[] = {
        {{29}, 0},           // 31 bytes
        {{30}, -ZEPHYR_EINVAL},
        {{1, 26}, 0},        // 3 + 28
        {{1, 27}, -ZEPHYR_EINVAL},
        {{}, 0},
    };
    for (const case_& c : cases) {
        std::vector<bt_data> ad;
        for (uint8_t l : c.lens) {
            ad.push_back(BT_DATA(BT_DATA_MANUFACTURER_DATA, bytes, l));
        }
        bt_le_adv_param p{0, 0, 0, BT_LE_ADV_OPT_NONE, BT_GAP_ADV_FAST_INT_MIN_2, BT_GAP_ADV_FAST_INT_MAX_2, nullptr};
        EXPECT_EQ(bt_le_adv_start(&p, ad.data(), ad.size(), nullptr, 0), c.result) << c.lens.size();
        // The same records again as scan response data. If the first start worked, the set is
        // running and the answer is already; if not, the scan response must be refused for its
        // size in its own right.
        EXPECT_EQ(bt_le_adv_start(&p, nullptr, 0, ad.data(), ad.size()), c.result == 0 ? -ZEPHYR_EALREADY : c.result);
        // Also 0 after a refused start: stopping when nothing runs is no error.
        EXPECT_EQ(bt_le_adv_stop(), 0);
    }
}

TEST_F(BtHost, ACentralHearsTheExactAdvertisingBytes) {
    ASSERT_EQ(tn_peer_add(central("c", 1)), 0);
    // The peer listens before the board starts, so the first advertisement is not missed.
    ASSERT_EQ(tn_peer_scan("c", true, true), 0);
    bt_data ad[] = {BT_DATA(BT_DATA_FLAGS, flags, 1)};
    bt_data sd[] = {BT_DATA(BT_DATA_NAME_COMPLETE, name_bytes, 7)};
    // Scannable but not connectable, which is what makes the type on the air ADV_SCAN_IND.
    bt_le_adv_param p{0, 0, 0, BT_LE_ADV_OPT_SCANNABLE, BT_GAP_ADV_FAST_INT_MIN_2, BT_GAP_ADV_FAST_INT_MAX_2, nullptr};
    ASSERT_EQ(bt_le_adv_start(&p, ad, 1, sd, 1), 0);
    // A scan response answers a request that itself follows an advertisement, so once it is seen
    // the advertisement has been heard too.
    ASSERT_TRUE(wait_for([] { return tn_peer_saw("c", "scan_rsp"); }));
    for (const tn_peer_event& e : tn_peer_events("c", false)) {
        if (e.what == "adv") {
            EXPECT_EQ(e.data, (std::vector<uint8_t>{2, 1, 6}));
            EXPECT_EQ(e.adv_type, BT_GAP_ADV_TYPE_ADV_SCAN_IND);
        }
        if (e.what == "scan_rsp") {
            // 8 counts the type byte and seven letters; 9 is the type for a complete name.
            EXPECT_EQ(e.data, (std::vector<uint8_t>{8, 9, 'T', 'i', 'n', 'd', 'r', 'a', 'l'}));
        }
    }
}

TEST_F(BtHost, ScanReportsThenTimesOut) {
    ASSERT_EQ(tn_peer_add(peripheral("p", 2)), 0);
    ASSERT_EQ(tn_peer_advertise("p", true, {2, 1, 6, 3, 0xff, 0x34, 0x12}, {}, true, 0x20), 0);
    ASSERT_EQ(bt_le_scan_cb_register(&scan_callbacks), 0);
    // The struct carries its own list node, so linking it in a second time would spoil the host's
    // list.
    EXPECT_EQ(bt_le_scan_cb_register(&scan_callbacks), -ZEPHYR_EEXIST);
    // The timeout is in units of 10 ms: 50 gives half a second of board time, after which the scan
    // ends by itself.
    bt_le_scan_param sp{BT_LE_SCAN_TYPE_ACTIVE, BT_LE_SCAN_OPT_NONE, 0x60, 0x60, 50, 0, 0};
    ASSERT_EQ(bt_le_scan_start(&sp, nullptr), 0);
    EXPECT_EQ(bt_le_scan_start(&sp, nullptr), -ZEPHYR_EALREADY);
    ASSERT_TRUE(wait_for([] { return reported("report", BT_GAP_ADV_TYPE_ADV_IND); }));
    // A scan response comes only because the scan is active and sends requests.
    EXPECT_TRUE(wait_for([] { return reported("report", BT_GAP_ADV_TYPE_SCAN_RSP); }));
    ASSERT_TRUE(wait_for([] {
        std::lock_guard<std::mutex> g(seen_mu);
        return scan_timeouts == 1;
    }));
    // The time-out has already ended the scan, so there is nothing left to stop.
    EXPECT_EQ(bt_le_scan_stop(), -ZEPHYR_EALREADY);
}

TEST_F(BtHost, BadScanParametersAreRefused) {
    // The window, 0x20, is longer than the interval, 0x10, it has to fit in.
    bt_le_scan_param window_over{BT_LE_SCAN_TYPE_PASSIVE, 0, 0x10, 0x20, 0, 0, 0};
    // Window and interval agree, but 3 is under the smallest allowed value of 4 units, 2.5 ms.
    bt_le_scan_param too_short{BT_LE_SCAN_TYPE_PASSIVE, 0, 0x03, 0x03, 0, 0, 0};
    EXPECT_EQ(bt_le_scan_start(&window_over, nullptr), -ZEPHYR_EINVAL);
    EXPECT_EQ(bt_le_scan_start(&too_short, nullptr), -ZEPHYR_EINVAL);
}

TEST_F(BtHost, PeripheralLinkComesAndGoesWithReferencesBackToZero) {
    bt_conn* conn = central_connects("c", 3);
    ASSERT_NE(conn, nullptr);
    bt_conn_info info;
    ASSERT_EQ(bt_conn_get_info(conn, &info), 0);
    EXPECT_EQ(info.state, BT_CONN_STATE_CONNECTED);
    // Pins the number behind the name as well, so a renumbered enum shows up here.
    EXPECT_EQ(info.state, 2);
    EXPECT_EQ(info.role, BT_CONN_ROLE_PERIPHERAL);
    EXPECT_TRUE(bt_addr_le_eq(info.le.dst, &tn_peer_link("c")->remote));
    // The connectable advertisement ended with the link.
    advertise_connectable();
    EXPECT_EQ(bt_le_adv_stop(), 0);
    EXPECT_EQ(tn_peer_disconnect("c", BT_HCI_ERR_REMOTE_USER_TERM_CONN), 0);
    ASSERT_TRUE(wait_for([] { return reported("disconnected", BT_HCI_ERR_REMOTE_USER_TERM_CONN); }));
    // Waited for, since the references and the link on the air may go slightly after the report.
    EXPECT_TRUE(wait_for([] { return tn_bt_conn_refs_outstanding() == 0 && tn_air_links() == 0; }));
}

TEST_F(BtHost, CentralLinkDisconnectedByTheBoard) {
    bt_conn* conn = board_connects("p", 4);
    ASSERT_TRUE(reported("connected", 0));
    bt_conn_info info;
    ASSERT_EQ(bt_conn_get_info(conn, &info), 0);
    EXPECT_EQ(info.role, BT_CONN_ROLE_CENTRAL);
    // The lower end of the 24 to 40 asked for in board_connects.
    EXPECT_EQ(info.le.interval, 24);
    EXPECT_EQ(bt_conn_disconnect(conn, BT_HCI_ERR_REMOTE_USER_TERM_CONN), 0);
    // The first call has already begun the disconnect, so a second one finds no connected link.
    EXPECT_EQ(bt_conn_disconnect(conn, BT_HCI_ERR_REMOTE_USER_TERM_CONN), -ZEPHYR_ENOTCONN);
    // The two ends see different reasons: the board that ended the link is told "local host",
    // while the peer receives the reason the board gave.
    ASSERT_TRUE(wait_for([] { return reported("disconnected", BT_HCI_ERR_LOCALHOST_TERM_CONN); }));
    EXPECT_TRUE(tn_peer_saw("p", "disconnected", BT_HCI_ERR_REMOTE_USER_TERM_CONN));
    // The record can still be read after the link has gone because the creation's reference holds
    // it.
    ASSERT_EQ(bt_conn_get_info(conn, &info), 0);
    EXPECT_EQ(info.state, BT_CONN_STATE_DISCONNECTED);
    EXPECT_EQ(tn_bt_conn_refs_outstanding(), 1);  // the creation's reference
    bt_conn_unref(conn);
    EXPECT_TRUE(wait_for([] { return tn_bt_conn_refs_outstanding() == 0; }));
}

// While the host has not yet brought a new link's ATT bearer up (its receive
// queue held here), the link does not count as connected.
TEST_F(BtHost, ALinkCountsAsConnectedOnlyWithItsAttBearer) {
    std::promise<void> release;
    // A shared future can be copied along with the lambda that waits on it.
    std::shared_future<void> released = release.get_future().share();
    // Static so that the captureless lambda below can read it, and therefore set by hand for each
    // run.
    static std::atomic<bool> holding;
    holding = false;
    tn_bt_rx_submit([released] {
        holding = true;
        released.wait();
    });
    // The queue must be known to be blocked before the link is made, or the bearer could come up
    // ahead of the check.
    ASSERT_TRUE(wait_for([] { return holding.load(); }));
    ASSERT_EQ(tn_peer_add(peripheral("p", 9)), 0);
    ASSERT_EQ(tn_peer_advertise("p", true, {2, 1, 6}, {}, true, 0x20), 0);
    bt_addr_le_t a = peer_addr(9);
    bt_conn_le_create_param cp{BT_CONN_LE_OPT_NONE, 0x60, 0x60, 0, 0, 100};
    bt_le_conn_param lp{24, 40, 0, 400};
    bt_conn* conn = nullptr;
    // Made by hand because board_connects waits for "connected", which cannot come while the queue
    // is held.
    ASSERT_EQ(bt_conn_le_create(&a, &cp, &lp, &conn), 0);
    // The link exists on the air from here on, though the host must not yet call it connected.
    ASSERT_TRUE(wait_for([] { return tn_air_links() == 1; }));
    bt_conn_info info;
    ASSERT_EQ(bt_conn_get_info(conn, &info), 0);
    EXPECT_NE(info.state, BT_CONN_STATE_CONNECTED);
    release.set_value();
    ASSERT_TRUE(wait_for([] { return reported("connected", 0); }));
    ASSERT_EQ(bt_conn_get_info(conn, &info), 0);
    EXPECT_EQ(info.state, BT_CONN_STATE_CONNECTED);
    EXPECT_NE(tn_bt_conn_link(conn)->att, nullptr);
    bt_conn_unref(conn);
}

// Connects that fail: the reason the connected callback gives.
TEST_F(BtHost, ConnectsThatFail) {
    struct case_ {
        bool present;
        bool refuses;
        uint8_t err;
    } cases[] = {
        {false, false, BT_HCI_ERR_UNKNOWN_CONN_ID},   // nobody there: the time-out
        {true, true, BT_HCI_ERR_CONN_FAIL_TO_ESTAB},  // the peer never answers
    };
    uint8_t n = 10;
    for (const case_& c : cases) {
        {
            std::lock_guard<std::mutex> g(seen_mu);
            // Without this the first case's "connected" would stay in the list during the second.
            reports.clear();
        }
        std::string name = "p" + std::to_string(n);
        if (c.present) {
            tn_peer_add(peripheral(name, n));
            tn_peer_faults f;
            f.refuse_connection = c.refuses;
            tn_peer_set_faults(name, f);
            tn_peer_advertise(name, true, {2, 1, 6}, {}, true, 0x20);
        }
        bt_addr_le_t a = peer_addr(n++);
        bt_conn_le_create_param cp{BT_CONN_LE_OPT_NONE, 0x60, 0x60, 0, 0, 100};
        bt_le_conn_param lp{24, 40, 0, 400};
        bt_conn* conn = nullptr;
        // The create call itself succeeds; the failure comes later, through the connected
        // callback.
        ASSERT_EQ(bt_conn_le_create(&a, &cp, &lp, &conn), 0);
        ASSERT_TRUE(wait_for([&] { return reported("connected", c.err); })) << int(c.err);
        bt_conn_info info;
        ASSERT_EQ(bt_conn_get_info(conn, &info), 0);
        EXPECT_EQ(info.state, BT_CONN_STATE_DISCONNECTED);
        bt_conn_unref(conn);
        // Zero straight after the unref, because the callback takes no reference when it is given
        // an error.
        EXPECT_EQ(tn_bt_conn_refs_outstanding(), 0);
    }
}

TEST_F(BtHost, ADroppedLinkEndsAtTheSupervisionTimeout) {
    central_connects("c", 5);
    // The peer goes silent without a disconnect, so the board learns of it only when the
    // supervision timeout runs out.
    ASSERT_EQ(tn_peer_drop("c"), 0);
    ASSERT_TRUE(wait_for([] { return reported("disconnected", BT_HCI_ERR_CONN_TIMEOUT); }));
    EXPECT_TRUE(wait_for([] { return tn_bt_conn_refs_outstanding() == 0; }));
}

// Pairing in both roles against each answer a peer may give.
TEST_F(BtHost, PairingOutcomes) {
    struct case_ {
        tn_peer_pairing mode;
        // The SMP reason a rejecting peer sends: 0x08 unspecified, 0x03 authentication
        // requirements, 0x05 pairing not supported. The host turns it into the security error in
        // `code`.
        uint8_t reason;
        const char* outcome;
        int code;
    } cases[] = {
        {tn_peer_pairing::accept, 0, "pairing_complete", 1},
        {tn_peer_pairing::reject, 0x08, "pairing_failed", BT_SECURITY_ERR_UNSPECIFIED},
        {tn_peer_pairing::reject, 0x03, "pairing_failed", BT_SECURITY_ERR_AUTH_REQUIREMENT},
        {tn_peer_pairing::reject, 0x05, "pairing_failed", BT_SECURITY_ERR_PAIR_NOT_SUPPORTED},
        {tn_peer_pairing::legacy, 0, "pairing_failed", BT_SECURITY_ERR_AUTH_REQUIREMENT},
        {tn_peer_pairing::ignore, 0, "pairing_failed", BT_SECURITY_ERR_UNSPECIFIED},  // 30 s later
    };
    // A new number for each of the twelve runs, 20 to 31, so names and addresses do not repeat.
    uint8_t n = 20;
    for (bool board_central : {true, false}) {
        for (const case_& c : cases) {
            // Clears the reports, so that one case's outcome cannot satisfy the next one's wait.
            restart();
            std::string name = "peer" + std::to_string(n);
            bt_conn* conn = board_central ? board_connects(name, n) : central_connects(name, n);
            n++;
            ASSERT_NE(conn, nullptr);
            // Set after the link is up but before security is asked for, so the peer answers this
            // very pairing in the chosen way.
            tn_peer_set_pairing(name, c.mode, c.reason);
            pair_from_board(conn);
            // Waits for the outcome with any code and checks the code afterwards, so a wrong code
            // fails at once instead of running out the wait. The longer limit leaves room for the
            // 30 s pairing timeout.
            ASSERT_TRUE(wait_for([&] { return reported(c.outcome); }, 120'000)) << name;
            EXPECT_TRUE(reported(c.outcome, c.code)) << name;
            bool ok = c.mode == tn_peer_pairing::accept;
            // A failed pairing leaves the link up at level 1, without encryption.
            EXPECT_EQ(bt_conn_get_security(conn), ok ? BT_SECURITY_L2 : BT_SECURITY_L1) << name;
            EXPECT_EQ(reported("secured", BT_SECURITY_L2), ok) << name;
            if (ok) {
                EXPECT_TRUE(wait_for([&] { return tn_peer_saw(name, "paired", 1); }));
            }
            // Only a link the board created carries a reference for the test to drop.
            if (board_central) {
                bt_conn_unref(conn);
            }
        }
    }
}

TEST_F(BtHost, ATimedOutPairingIsNotRetriedOnTheLink) {
    bt_conn* conn = central_connects("c", 30);
    tn_peer_set_pairing("c", tn_peer_pairing::ignore, 0);
    pair_from_board(conn);
    // The peer stays silent, so the first request is still pending and a second is turned away.
    EXPECT_EQ(bt_conn_set_security(conn, BT_SECURITY_L2), -ZEPHYR_EBUSY);
    ASSERT_TRUE(wait_for([] { return reported("pairing_failed"); }, 120'000));
    // After the timeout the link takes no further pairing; a new attempt needs a new connection.
    EXPECT_EQ(bt_conn_set_security(conn, BT_SECURITY_L2), -ZEPHYR_EIO);
}

TEST_F(BtHost, CancelledPairingFails) {
    bt_conn* conn = central_connects("c", 31);
    tn_peer_set_pairing("c", tn_peer_pairing::ignore, 0);
    pair_from_board(conn);
    ASSERT_EQ(bt_conn_auth_cancel(conn), 0);
    ASSERT_TRUE(wait_for([] { return reported("pairing_failed", BT_SECURITY_ERR_UNSPECIFIED); }));
    // The cancel reaches the peer as reason 0x08, unspecified.
    EXPECT_TRUE(wait_for([] { return tn_peer_saw("c", "pair_failed", 0x08); }));
    // The pairing is over, so there is nothing left to cancel.
    EXPECT_EQ(bt_conn_auth_cancel(conn), -ZEPHYR_EINVAL);
}

int bond_count() {
    int n = 0;
    // The callback is a plain function without captures, so the counter travels through the user
    // pointer.
    bt_foreach_bond(BT_ID_DEFAULT, [](const bt_bond_info*, void* user) { ++*static_cast<int*>(user); }, &n);
    return n;
}

TEST_F(BtHost, ABondSurvivesARestartAndEncryptsWithoutPairing) {
    bt_conn* conn = central_connects("c", 40);
    pair_from_board(conn);
    ASSERT_TRUE(wait_for([] { return reported("pairing_complete", 1); }));
    // The two sides finish separately; the peer's bond is read just below, so its own report is
    // waited for too.
    ASSERT_TRUE(wait_for([] { return tn_peer_saw("c", "paired", 1); }));
    std::vector<tn_peer_bond> kept = tn_peer_bonds("c");
    ASSERT_EQ(kept.size(), 1u);
    struct stat st;
    ASSERT_EQ(stat(tn_bt_settings_path().c_str(), &st), 0);
    // The file holds bond keys, so only its owner may read or write it. The mask drops the file
    // type bits from the mode.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    restart();
    EXPECT_EQ(bond_count(), 1);
    tn_peer_config c = central("c", 40);
    conn = central_connects("c", 40);
    // A restart takes the scripted peers with it, bonds included, so the central is given its old
    // bond back. The board's half comes from the settings file.
    ASSERT_EQ(tn_peer_add_bond("c", kept[0]), 0);
    pair_from_board(conn);  // the board asks; the central encrypts with its bond
    ASSERT_TRUE(wait_for([] { return reported("secured", BT_SECURITY_L2); }));
    // The lists were cleared by the restart, so a report here would mean that the two had paired
    // again.
    EXPECT_FALSE(reported("pairing_complete"));
    EXPECT_TRUE(tn_peer_saw("c", "encrypted"));
    EXPECT_FALSE(tn_peer_saw("c", "paired"));
}

TEST_F(BtHost, ReconnectingAsCentralEncryptsWithTheBond) {
    bt_conn* conn = board_connects("p", 41);
    pair_from_board(conn);
    ASSERT_TRUE(wait_for([] { return reported("pairing_complete", 1); }));
    ASSERT_TRUE(wait_for([] { return tn_peer_saw("p", "paired", 1); }));
    std::vector<tn_peer_bond> kept = tn_peer_bonds("p");
    bt_conn_unref(conn);
    restart();
    conn = board_connects("p", 41);
    // As above with the roles swapped: the board is now central and starts the encryption from its
    // stored key.
    tn_peer_add_bond("p", kept[0]);
    pair_from_board(conn);
    ASSERT_TRUE(wait_for([] { return reported("secured", BT_SECURITY_L2); }));
    EXPECT_FALSE(reported("pairing_complete"));
    bt_conn_unref(conn);
}

TEST_F(BtHost, AFourthBondReplacesTheOldest) {
    // Four peers, 50 to 53, against room for three bonds, so the last pairing pushes out 50.
    for (uint8_t n = 50; n < 54; n++) {
        std::string name = "c" + std::to_string(n);
        bt_conn* conn = central_connects(name, n);
        pair_from_board(conn);
        ASSERT_TRUE(wait_for([&] { return tn_peer_saw(name, "paired", 1); })) << name;
        tn_peer_disconnect(name, BT_HCI_ERR_REMOTE_USER_TERM_CONN);
        // The link must be gone before the next round advertises and connects afresh.
        ASSERT_TRUE(wait_for([] { return tn_air_links() == 0; }));
    }
    EXPECT_TRUE(wait_for([] { return reported("bond_deleted"); }));
    std::vector<bt_addr_le_t> left;
    bt_foreach_bond(
        BT_ID_DEFAULT, [](const bt_bond_info* info, void* user) {
            static_cast<std::vector<bt_addr_le_t>*>(user)->push_back(info->addr);
        },
        &left);
    ASSERT_EQ(left.size(), 3u);
    bt_addr_le_t oldest = peer_addr(50);
    for (const bt_addr_le_t& a : left) {
        EXPECT_FALSE(bt_addr_le_eq(&a, &oldest));
    }
    // Counts again from the file: the replacement was saved, not just made in memory.
    restart();
    EXPECT_EQ(bond_count(), 3);
    // A null address means all the peers of this identity.
    EXPECT_EQ(bt_unpair(BT_ID_DEFAULT, nullptr), 0);
    EXPECT_EQ(bond_count(), 0);
    // The removal must have reached the file too, or the bonds would come back here.
    restart();
    EXPECT_EQ(bond_count(), 0);
}

// A damaged settings file: the board keeps running, the bonds are gone and the log says why.
TEST_F(BtHost, ADamagedSettingsFileDropsTheBonds) {
    bt_conn* conn = central_connects("c", 60);
    pair_from_board(conn);
    ASSERT_TRUE(wait_for([] { return reported("pairing_complete", 1); }));
    std::ifstream in(tn_bt_settings_path(), std::ios::binary);
    std::vector<uint8_t> good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Long enough that each damage below, at the first byte, ten from the end or the last three,
    // falls inside the file.
    ASSERT_GT(good.size(), 40u);
    struct case_ {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
    } cases[] = {
        {"cut short", [](std::vector<uint8_t>& b) { b.erase(b.end() - 3, b.end()); }},
        {"a flipped bit", [](std::vector<uint8_t>& b) { b[b.size() - 10] ^= 0x10; }},
        {"not ours", [](std::vector<uint8_t>& b) { b[0] = 'X'; }},
    };
    for (const case_& c : cases) {
        // Each damage starts from the good bytes, so the cases do not add up.
        std::vector<uint8_t> bad = good;
        c.damage(bad);
        // The temporary stream closes at the end of the statement, so the bytes are in the file
        // before the restart reads it.
        std::ofstream(tn_bt_settings_path(), std::ios::binary).write(reinterpret_cast<const char*>(bad.data()), bad.size());
        // Cleared so that the message found below comes from this load and not from the case
        // before.
        tn_sim_kernel_log_clear();
        // The rig requires settings_load() to return 0, so the damage must not show up as a failed
        // power-up.
        restart();
        EXPECT_EQ(bond_count(), 0) << c.what;
        EXPECT_NE(tn_sim_kernel_log().find("its bonds are dropped"), std::string::npos) << c.what;
    }
}

TEST_F(BtHost, SettingsRecordsRoundTrip) {
    tn_bt_settings_image image;
    image.has_identity = true;
    image.identity = peer_addr(1);
    tn_bt_settings_bond b{peer_addr(2), {1, 2, 3}, BT_SECURITY_L2, {{0x10, 1}, {0x14, 2}}};
    // The same bond twice: the format keeps both and does not merge equal records.
    image.bonds = {b, b};
    std::vector<uint8_t> bytes = tn_bt_settings_encode(image);
    tn_bt_settings_image back;
    std::string why;
    ASSERT_TRUE(tn_bt_settings_decode(bytes.data(), bytes.size(), back, why)) << why;
    ASSERT_EQ(back.bonds.size(), 2u);
    EXPECT_TRUE(bt_addr_le_eq(&back.identity, &image.identity));
    EXPECT_EQ(back.bonds[1].ccc.size(), 2u);
    // Looks at the last entry of the last bond, where an error in the length of any record before
    // it would show.
    EXPECT_EQ(back.bonds[1].ccc[1].handle, 0x14);
    EXPECT_EQ(back.bonds[1].ccc[1].value, 2);
}

// A file written by Python with zlib's CRC-32 (the fuzz target's seed) reads back.
TEST_F(BtHost, ASettingsFileWrittenElsewhereReads) {
    std::ifstream in(std::string(TN_SOURCE_DIR) + "/tests/fuzz/bt_settings/corpus/identity_and_bonds", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    tn_bt_settings_image image;
    std::string why;
    ASSERT_TRUE(tn_bt_settings_decode(bytes.data(), bytes.size(), image, why)) << why;
    ASSERT_EQ(image.bonds.size(), 2u);
    EXPECT_EQ(image.identity.a.val[5], 0xc5);
    ASSERT_EQ(image.bonds[0].ccc.size(), 2u);
    EXPECT_EQ(image.bonds[0].ccc[1].handle, 0x14);
    // Encoding the image again must give the same bytes, which ties the writer as well as the
    // reader to this layout.
    EXPECT_EQ(tn_bt_settings_encode(image), bytes);
}

// Queues up to `most` notifications and stops at the first refusal, returning its error; 0 means
// that all were taken.
int fill_link(tn_bt_link* link, int most) {
    static const uint8_t pdu[] = {0x1b, 0x03, 0x00, 0xaa};  // a notification
    for (int i = 0; i < most; i++) {
        int err = tn_bt_link_send_att(link, pdu, sizeof pdu);
        if (err) {
            return err;
        }
    }
    return 0;
}

TEST_F(BtHost, TheTransmitPoolRunsOutAndRefills) {
    bt_conn* conn = central_connects("c", 70);
    tn_bt_link* link = tn_bt_conn_link(conn);
    EXPECT_EQ(fill_link(link, TN_BT_TX_PER_LINK), 0);
    // The link's own share is used up, which gives a different error from an empty pool.
    EXPECT_EQ(fill_link(link, 1), -ZEPHYR_EAGAIN);
    ASSERT_TRUE(wait_for([] { return tn_air_board_pool_used() == 0; }));
    // Leaves one free buffer in the shared pool, so the pool runs out while the link is still well
    // within its share.
    tn_air_hold_board_pool(TN_BT_TX_POOL - 1);
    EXPECT_EQ(fill_link(link, 1), 0);
    EXPECT_EQ(fill_link(link, 1), -ZEPHYR_ENOMEM);
    tn_air_hold_board_pool(0);
    ASSERT_TRUE(wait_for([] { return tn_air_board_pool_used() == 0; }));
    EXPECT_EQ(fill_link(link, 1), 0);
    static const uint8_t big[TN_BT_ATT_MTU_MAX + 1] = {};
    // One byte over the largest MTU is refused for its size, whatever room there is.
    EXPECT_EQ(tn_bt_link_send_att(link, big, sizeof big), -ZEPHYR_EMSGSIZE);
}

TEST_F(BtHost, ConnectionEventsCarryABoundedNumberOfPdus) {
    bt_conn* conn = central_connects("c", 71);
    tn_bt_link* link = tn_bt_conn_link(conn);
    static std::atomic<int> sent;
    sent = 0;
    static const uint8_t pdu[] = {0x1b, 0x03, 0x00, 0xaa};
    for (int i = 0; i < TN_BT_TX_PER_LINK; i++) {
        // The callback counts PDUs as they go out, so the wait below ends when the last has been
        // sent.
        ASSERT_EQ(tn_bt_link_send_att_cb(link, pdu, sizeof pdu, [](tn_bt_link*, void*) { sent++; }, nullptr), 0);
    }
    // No event carried more than its share, so the last ones waited for the next.
    EXPECT_TRUE(wait_for([] { return sent.load() == TN_BT_TX_PER_LINK; }));
    EXPECT_LE(tn_air_most_pdus_in_an_event(), TN_BT_PDUS_PER_EVENT);
}

// A sender's record comes back exactly once for every PDU: sent, or with a
// null link when the link ended before the PDU went.
TEST_F(BtHost, EveryQueuedPduIsAnsweredOnceWhenTheLinkEnds) {
    bt_conn* conn = central_connects("c", 72);
    tn_bt_link* link = tn_bt_conn_link(conn);
    static std::atomic<int> sent;
    static std::atomic<int> dropped;
    sent = 0;
    dropped = 0;
    static const uint8_t pdu[] = {0x1b, 0x03, 0x00, 0xaa};
    // A null link marks a PDU that did not go; each answer adds to exactly one of the two
    // counters.
    auto answer = [](tn_bt_link* l, void*) { (l ? sent : dropped)++; };
    for (int i = 0; i < TN_BT_TX_PER_LINK; i++) {
        ASSERT_EQ(tn_bt_link_send_att_cb(link, pdu, sizeof pdu, answer, nullptr), 0);
    }
    bt_conn_disconnect(conn, BT_HCI_ERR_REMOTE_USER_TERM_CONN);
    // Only the sum is fixed. How many PDUs get out before the link ends depends on timing.
    EXPECT_TRUE(wait_for([] { return tn_air_links() == 0 && sent + dropped == TN_BT_TX_PER_LINK; }));
}

TEST_F(BtHost, TheHostHoldsSixLinksAtMost) {
    for (uint8_t n = 0; n < CONFIG_BT_MAX_CONN; n++) {
        // A new link ends the advertising, and the helper starts it again for the next peer.
        ASSERT_NE(central_connects("c" + std::to_string(n), 80 + n), nullptr);
    }
    bt_le_adv_param p{0, 0, 0, BT_LE_ADV_OPT_CONN, BT_GAP_ADV_FAST_INT_MIN_1, BT_GAP_ADV_FAST_INT_MAX_1, nullptr};
    bt_data ad[] = {BT_DATA(BT_DATA_FLAGS, flags, 1)};
    // Connectable advertising needs a free connection record for whoever answers, and all are
    // taken.
    EXPECT_EQ(bt_le_adv_start(&p, ad, 1, nullptr, 0), -ZEPHYR_ENOMEM);
    tn_bt_link_foreach([](tn_bt_link* l) { bt_conn_disconnect(l->conn, BT_HCI_ERR_REMOTE_USER_TERM_CONN); });
    EXPECT_TRUE(wait_for([] { return tn_air_links() == 0 && tn_bt_conn_refs_outstanding() == 0; }));
}

// The check every test ends with sees what the host should have refused,
// had it reached the air: a notification over the link's MTU - 3 and an
// advertising set over 31 bytes.
TEST_F(BtHost, TheContractCheckSeesOversizedPdusOnTheAir) {
    bt_conn* conn = central_connects("c", 1);
    ASSERT_NE(conn, nullptr);
    // One opcode byte, two of handle and 21 of value. The default MTU of 23 leaves room for 20.
    std::vector<uint8_t> notify(24, 0);
    notify[0] = 0x1B;  // a notification PDU of 24 bytes, one over the default MTU
    notify[1] = 0x03;
    ASSERT_EQ(tn_bt_link_send_att(tn_bt_conn_link(conn), notify.data(), uint16_t(notify.size())), 0);
    // Put straight on the air, because bt_le_adv_start would refuse 32 bytes before they got
    // there.
    tn_air_adv_start(bt_addr_le_t{}, tn_air_adv_params{}, std::vector<uint8_t>(32, 0), {});
    EXPECT_TRUE(wait_for([] { return tn_air_oversized_notifications() == 1; }));
    EXPECT_EQ(tn_bt_invariant_breaches(),
              "1 notifications longer than their link's MTU - 3 on the air; 1 advertising sets over 31 bytes on the air");
    // Also needed for TearDown, which fails a test that leaves breaches behind.
    restart();
    EXPECT_EQ(tn_bt_invariant_breaches(), "") << "the host starts over with a clean sheet";
}

// The btsnoop log of an advertising and connection session, read by tshark.
TEST_F(BtHost, TsharkDecodesTheWireLog) {
    if (system("command -v tshark >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "tshark is not installed (tools/install-deps)";
    }
    std::string log = dir + "/air.btsnoop";
    // Opened before the link is made, so the advertising with the name is in the log as well.
    ASSERT_TRUE(tn_btsnoop_open(log));
    bt_conn* conn = central_connects("c", 90);
    static const uint8_t pdu[] = {0x1b, 0x2a, 0x00, 0x68, 0x69};  // notification of handle 0x2a: "hi"
    ASSERT_EQ(tn_bt_link_send_att(tn_bt_conn_link(conn), pdu, sizeof pdu), 0);
    // The notification must have left the board before the peer disconnects, or it might be
    // missing from the log.
    ASSERT_TRUE(wait_for([] { return tn_air_board_pool_used() == 0; }));
    tn_peer_disconnect("c", BT_HCI_ERR_REMOTE_USER_TERM_CONN);
    ASSERT_TRUE(wait_for([] { return reported("disconnected"); }));
    // Closed before tshark reads it, so that the file is complete.
    tn_btsnoop_close();
    // One line per packet with the fields in this order, split by commas. Error output is joined
    // in, so it shows in the text printed when a check fails.
    std::string cmd = "tshark -r " + log +
                      " -T fields -E separator=, -e btcommon.eir_ad.entry.device_name -e btatt.opcode -e btatt.handle"
                      " -e btatt.value -e bthci_evt.code 2>&1";
    FILE* out = popen(cmd.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string text;
    char buf[256];
    while (fgets(buf, sizeof buf, out)) {
        text += buf;
    }
    pclose(out);
    EXPECT_NE(text.find("Tindral"), std::string::npos) << text;
    // Opcode, handle and value stand next to each other in the line; 6869 is "hi" in hex.
    EXPECT_NE(text.find("0x1b,0x002a,6869"), std::string::npos) << text;
    EXPECT_NE(text.find("0x05"), std::string::npos) << text;  // disconnection complete
    // Without its first letter the word matches whether or not it is written with a capital.
    EXPECT_EQ(text.find("alformed"), std::string::npos) << text;
}

}  // namespace
