// The board's GATT server as a peer meets it over a link: handles after the
// host's own services, permissions against the link's security, CCC values per
// peer and kept with a bond, notifications cut to the MTU, the transmit pool
// running out, and the peer's own hostile PDUs.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "sim/rtos/bluetooth/gatt_peer.h"
#include "tests/unit/gatt/air_stub.h"

using tn_att::procedure;

namespace {

// Registers one seven-attribute service with the host and exercises it from two sides: peer
// procedures run over a stubbed link as "central", and direct calls into the host's GATT API.
// Before a test the fixture resets the stub and the ATT state, fills the attribute table and
// registers it; connect() must then open a link before a peer procedure can run. The service's
// callbacks leave their traces in the atomics below, which the tests compare after each step.
// Handles are written as literals from 10 to 16, so they depend on the order of the table and on
// what the host registers ahead of it.
bt_uuid_128 service_uuid = BT_UUID_INIT_128(0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c,
                                            0x0d, 0x0e, 0x0f, 0x10);
bt_uuid_128 value_uuid = BT_UUID_INIT_128(0x11, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c,
                                          0x0d, 0x0e, 0x0f, 0x10);

// The attribute table points back into this object (the declarations, the CCC record, the value),
// so it must stay where it is as long as the service is registered. The attributes stay unfilled
// until make() runs.
struct program_service {
    uint8_t value[64] = {1, 2, 3};
    uint16_t value_len = 3;
    // The 0 is the value handle, left open because the handles are not known until registration.
    bt_gatt_chrc chrc{&value_uuid.uuid, 0, BT_GATT_CHRC_READ | BT_GATT_CHRC_WRITE | BT_GATT_CHRC_NOTIFY};
    bt_gatt_chrc secret_chrc{BT_UUID_DECLARE_16(0x2a19), 0, BT_GATT_CHRC_READ};
    bt_gatt_ccc_managed_user_data ccc{};
    bt_gatt_attr attrs[7];
    bt_gatt_service svc{attrs, 7, {}};
};

program_service* current = nullptr;
std::atomic<int> ccc_writes{0};
// SetUp zeroes the two counters but not this value or the two after it. They hold what an earlier
// test left, so a test reads them after causing a change of its own.
std::atomic<uint16_t> last_ccc_write{0};
// Compared as a pointer and not dereferenced, since no reference is taken on the connection.
std::atomic<bt_conn*> last_ccc_conn{nullptr};
std::atomic<uint16_t> all_ccc{0};
std::atomic<int> completions{0};

// Passes the current length, not the 64 bytes of room, so a peer cannot read past what has been
// written.
ssize_t read_value(bt_conn* conn, const bt_gatt_attr* attr, void* buf, uint16_t len, uint16_t offset) {
    auto* s = static_cast<program_service*>(attr->user_data);
    return bt_gatt_attr_read(conn, attr, buf, len, offset, s->value, s->value_len);
}

ssize_t write_value(bt_conn*, const bt_gatt_attr* attr, const void* buf, uint16_t len, uint16_t offset, uint8_t) {
    auto* s = static_cast<program_service*>(attr->user_data);
    // Both operands are promoted to int, so the sum cannot wrap at 16 bits. Offset 60 with 5 bytes
    // gives 65 and is refused; with 4 bytes it just fits. The check stands before the copy, so a
    // refused write leaves the value as it was.
    if (offset + len > sizeof s->value) {
        return BT_GATT_ERR(BT_ATT_ERR_INVALID_OFFSET);
    }
    memcpy(s->value + offset, buf, len);
    // A write can lengthen the value but not shorten it: 2 bytes at offset 0 leave a length of 3,
    // while 4 bytes at offset 2 make it 6.
    s->value_len = std::max<uint16_t>(s->value_len, uint16_t(offset + len));
    return len;
}

// Returning 2, the size of a CCC value, accepts the write. The host calls this for one peer's
// value, both when the peer writes it and when a bond's stored value is restored.
ssize_t ccc_write(bt_conn* conn, const bt_gatt_attr*, uint16_t value) {
    ccc_writes++;
    last_ccc_write = value;
    last_ccc_conn = conn;
    return 2;
}

// Has no connection argument because the value is the one for all peers together; it falls back to
// 0 when the last subscribed link goes.
void ccc_changed(const bt_gatt_attr*, uint16_t value) {
    all_ccc = value;
}

const char description[] = "level";
uint8_t secret = 42;

// Takes the byte from the global, as its attribute has no user data. It does no security check
// itself: that rests on the attribute's read permission.
ssize_t read_secret(bt_conn* conn, const bt_gatt_attr* attr, void* buf, uint16_t len, uint16_t offset) {
    return bt_gatt_attr_read(conn, attr, buf, len, offset, &secret, 1);
}

// Position in the table fixes the handle: attrs[i] becomes 10 + i once registered. The handles are
// written as 0 here, which lets registration assign them, also when the same object is registered
// a second time.
void make(program_service* s) {
    s->ccc.cfg_changed = ccc_changed;
    s->ccc.cfg_write = ccc_write;
    s->attrs[0] = {BT_UUID_GATT_PRIMARY, bt_gatt_attr_read_service, nullptr, &service_uuid, 0, BT_GATT_PERM_READ};
    s->attrs[1] = {BT_UUID_GATT_CHRC, bt_gatt_attr_read_chrc, nullptr, &s->chrc, 0, BT_GATT_PERM_READ};
    s->attrs[2] = {&value_uuid.uuid, read_value, write_value, s, 0, BT_GATT_PERM_READ | BT_GATT_PERM_WRITE};
    // Must come after the value it configures and within the same characteristic. The stock CCC
    // handlers expect the managed record as user data; this attribute becomes handle 13, which the
    // tests write to subscribe.
    s->attrs[3] = {BT_UUID_GATT_CCC, bt_gatt_attr_read_ccc, bt_gatt_attr_write_ccc, &s->ccc, 0,
                   BT_GATT_PERM_READ | BT_GATT_PERM_WRITE};
    s->attrs[4] = {BT_UUID_GATT_CUD, bt_gatt_attr_read_cud, nullptr, const_cast<char*>(description), 0,
                   BT_GATT_PERM_READ};
    s->attrs[5] = {BT_UUID_GATT_CHRC, bt_gatt_attr_read_chrc, nullptr, &s->secret_chrc, 0, BT_GATT_PERM_READ};
    s->attrs[6] = {BT_UUID_DECLARE_16(0x2a19), read_secret, nullptr, nullptr, 0, BT_GATT_PERM_READ_ENCRYPT};
}

class GattServer : public testing::Test {
  protected:
    program_service s;
    // Links still open, which TearDown disconnects.
    std::vector<bt_conn*> links;
    void SetUp() override {
        air::reset();
        tn_bt_att_reset();
        make(&s);
        current = &s;
        ccc_writes = 0;
        completions = 0;
        // Registration comes after both resets, so that the service lands on handle 10 in each
        // test.
        ASSERT_EQ(bt_gatt_service_register(&s.svc), 0);
    }
    void TearDown() override {
        // Links are closed while the service is still registered, and the service is taken out
        // before the fixture, which owns its table, is destroyed.
        for (bt_conn* c : links) {
            air::disconnect(c);
        }
        bt_gatt_service_unregister(&s.svc);
        current = nullptr;
    }
    // The address arguments are the same on each call, so a second link in one test comes from the
    // same peer, as the bond test needs. The wish takes effect once the peer runs its MTU
    // procedure.
    bt_conn* connect(bool bonded = false, uint16_t wish = 23) {
        links.push_back(air::connect(0, 0xc1, bonded, wish));
        return links.back();
    }
    void drop(bt_conn* c) {
        air::disconnect(c);
        // Forgetting the link here keeps TearDown from disconnecting it a second time.
        links.erase(std::remove(links.begin(), links.end(), c), links.end());
    }
    tn_gatt_peer::outcome peer(procedure p, uint16_t handle = 0, std::vector<uint8_t> data = {}) {
        tn_gatt_peer::request r;
        r.proc = p;
        r.handle = handle;
        r.data = std::move(data);
        return tn_gatt_peer::run("central", r);
    }
    // With no connection given, the value goes to the subscribed peers and having none still
    // counts as success. With one given, that peer must be subscribed or the call returns -EINVAL.
    int notify(const void* data, uint16_t len, bt_conn* conn = nullptr, bool with_done = false) {
        bt_gatt_notify_params p{nullptr, &s.attrs[2], data, len, nullptr, nullptr};
        if (with_done) {
            p.func = [](bt_conn*, void*) { completions++; };
        }
        return bt_gatt_notify_cb(conn, &p);
    }
};

TEST_F(GattServer, ServicesFollowTheHostsOwnAndKeepTheirHandlesWhenRegisteredAgain) {
    EXPECT_EQ(s.attrs[0].handle, 10);
    EXPECT_EQ(s.attrs[6].handle, 16);
    connect();
    tn_gatt_peer::outcome o = peer(procedure::services);
    ASSERT_EQ(o.status, 0);
    ASSERT_EQ(o.found.size(), 3u);
    // The loop compares the two handle columns. The last row's 128-bit type would not fit the
    // third column, so it is compared byte by byte below.
    const uint16_t expected[3][3] = {{1, 5, 0x1800}, {6, 9, 0x1801}, {10, 16, 0}};
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(o.found[i].handle, expected[i][0]);
        EXPECT_EQ(o.found[i].end_handle, expected[i][1]);
    }
    EXPECT_TRUE(tn_att::uuid_is16(o.found[0].type, 0x1800));
    EXPECT_EQ(memcmp(o.found[2].type.bytes, service_uuid.val, 16), 0);
    EXPECT_EQ(peer(procedure::read, 3).value, std::vector<uint8_t>(bt_get_name(), bt_get_name() + 13));
    ASSERT_EQ(bt_gatt_service_unregister(&s.svc), 0);
    EXPECT_EQ(s.attrs[0].handle, 0);
    ASSERT_EQ(bt_gatt_service_register(&s.svc), 0);
    EXPECT_EQ(s.attrs[0].handle, 10);
}

TEST_F(GattServer, RegistrationRefusals) {
    EXPECT_EQ(bt_gatt_service_register(&s.svc), -EALREADY);
    bt_gatt_service empty{s.attrs, 0, {}};
    EXPECT_EQ(bt_gatt_service_register(&empty), -EINVAL);
    // Starts at attrs[1], a characteristic declaration, so the table lacks the service declaration
    // that has to come first.
    bt_gatt_service headless{s.attrs + 1, 2, {}};
    EXPECT_EQ(bt_gatt_service_register(&headless), -EINVAL);
    EXPECT_EQ(bt_gatt_service_unregister(&headless), -ENOENT);
}

TEST_F(GattServer, ValueReadsHonourTheOffset) {
    const uint8_t v[5] = {1, 2, 3, 4, 5};
    // With a 5-byte value, a 3-byte buffer cuts the read to 3 and offset 2 leaves 3. Offset 5,
    // exactly the end, is a good read of nothing, while offset 6 is an error.
    struct {
        uint16_t buf_len, offset;
        ssize_t result;
    } cases[] = {{10, 0, 5}, {3, 0, 3}, {10, 2, 3}, {10, 5, 0}, {10, 6, BT_GATT_ERR(BT_ATT_ERR_INVALID_OFFSET)}};
    for (auto& c : cases) {
        uint8_t buf[10] = {};
        EXPECT_EQ(bt_gatt_attr_read(nullptr, &s.attrs[2], buf, c.buf_len, c.offset, v, 5), c.result) << c.offset;
        if (c.result > 0) {
            EXPECT_EQ(buf[0], v[c.offset]);
        }
    }
}

TEST_F(GattServer, EncryptedValueAgainstTheLinksSecurity) {
    // The error tells the peer what to do next: without a bond it must pair first, with one it
    // need only encrypt the link.
    struct {
        bool bonded;
        bool encrypt;
        uint8_t status;
    } cases[] = {{false, false, BT_ATT_ERR_AUTHENTICATION},
                 {true, false, BT_ATT_ERR_INSUFFICIENT_ENCRYPTION},
                 {true, true, 0}};
    for (auto& c : cases) {
        bt_conn* link = connect(c.bonded);
        if (c.encrypt) {
            air::encrypt(link);
        }
        tn_gatt_peer::outcome o = peer(procedure::read, 16);
        EXPECT_EQ(o.status, c.status) << c.bonded << c.encrypt;
        EXPECT_EQ(o.value.size(), c.status ? 0u : 1u);
        drop(link);
    }
}

TEST_F(GattServer, WritesReachTheFirmwaresCallbackAndTooLongOnesAreRefused) {
    connect();
    EXPECT_EQ(peer(procedure::write, 12, {9, 9}).status, 0);
    EXPECT_EQ(s.value[0], 9);
    EXPECT_EQ(s.value_len, 3);
    // A long write beyond the value's room stores none of its parts.
    EXPECT_EQ(peer(procedure::write, 12, std::vector<uint8_t>(65, 1)).status, BT_ATT_ERR_INVALID_OFFSET);
    // Still 3 and not 1, which shows that the parts lying within the room were not stored either.
    EXPECT_EQ(s.value[2], 3);
    EXPECT_EQ(peer(procedure::write, 12, std::vector<uint8_t>(64, 1)).status, 0);
    EXPECT_EQ(s.value_len, 64);
    // Handle 11 is the characteristic's declaration, which has no write permission.
    EXPECT_EQ(peer(procedure::write, 11, {1}).status, BT_ATT_ERR_WRITE_NOT_PERMITTED);
}

TEST_F(GattServer, APduLongerThanTheMtuChangesNothing) {
    connect();
    std::vector<uint8_t> write = {0x52, 12, 0};
    // The 37 value bytes would fit the value's 64, so the MTU of 23 is the one reason to drop the
    // PDU. A write command gets no answer, hence the look at the value itself.
    write.resize(40, 7);
    EXPECT_EQ(tn_gatt_peer::send_raw("central", write), 0);
    air::settle();
    EXPECT_EQ(s.value[0], 1);
}

TEST_F(GattServer, SubscribedPeersGetNotificationsInOrderAndOthersNone) {
    bt_conn* link = connect();
    uint8_t v[20] = {7};
    EXPECT_EQ(notify(v, 1, link), -EINVAL);  // not subscribed
    EXPECT_EQ(notify(v, 1), 0);
    ASSERT_EQ(peer(procedure::write, 13, {1, 0}).status, 0);
    EXPECT_EQ(ccc_writes, 1);
    EXPECT_EQ(last_ccc_write, 1);
    EXPECT_EQ(last_ccc_conn, link);
    EXPECT_EQ(all_ccc, 1);
    EXPECT_TRUE(bt_gatt_is_subscribed(link, &s.attrs[2], BT_GATT_CCC_NOTIFY));
    EXPECT_EQ(peer(procedure::read, 13).value, (std::vector<uint8_t>{1, 0}));
    // 20 bytes is the most a notification carries at an MTU of 23. One buffer is reused for all
    // five, so the host has to be done with it when notify() returns.
    for (uint8_t i = 0; i < 5; i++) {
        v[0] = i;
        EXPECT_EQ(notify(v, 20, nullptr, true), 0);
    }
    std::vector<tn_gatt_peer::value_event> got = tn_gatt_peer::take_values("central", 5);
    ASSERT_EQ(got.size(), 5u);
    for (uint8_t i = 0; i < 5; i++) {
        EXPECT_EQ(got[i].handle, 12);
        EXPECT_EQ(got[i].value.size(), 20u);
        EXPECT_EQ(got[i].value[0], i);
    }
    air::settle();
    EXPECT_EQ(completions, 5);
    ASSERT_EQ(peer(procedure::write, 13, {0, 0}).status, 0);
    EXPECT_EQ(all_ccc, 0);
    EXPECT_FALSE(bt_gatt_is_subscribed(link, &s.attrs[2], BT_GATT_CCC_NOTIFY));
}

TEST_F(GattServer, NothingLongerThanMtuMinusThreeIsSent) {
    for (uint16_t wish : {23, 247, 515}) {
        bt_conn* link = connect(false, wish);
        if (wish != 23) {
            ASSERT_EQ(peer(procedure::mtu).mtu, wish);
        }
        EXPECT_EQ(bt_gatt_get_mtu(link), wish);
        ASSERT_EQ(peer(procedure::write, 13, {1, 0}).status, 0);
        std::vector<uint8_t> v(wish - 2, 5);
        // An unsubscribed peer gives -EINVAL too, so the counter is what proves the length was the
        // reason. It adds up over the rounds, hence the comparison with its earlier reading.
        unsigned refused = tn_gatt::oversized_notifications;
        EXPECT_EQ(notify(v.data(), uint16_t(wish - 2), link), -EINVAL);
        EXPECT_EQ(tn_gatt::oversized_notifications, refused + 1);
        EXPECT_EQ(notify(v.data(), uint16_t(wish - 3), link), 0);
        std::vector<tn_gatt_peer::value_event> got = tn_gatt_peer::take_values("central", 1);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].value.size(), wish - 3u);
        drop(link);
    }
}

TEST_F(GattServer, AFullTransmitPoolSaysTryAgainUntilTheAirMovesOn) {
    bt_conn* link = connect();
    ASSERT_EQ(peer(procedure::write, 13, {1, 0}).status, 0);
    // Holding the air keeps sent notifications in their buffers, so the loop below runs the pool
    // dry.
    air::hold(true);
    uint8_t v = 1;
    int sent = 0;
    int r;
    while ((r = notify(&v, 1, link)) == 0) {
        sent++;
    }
    EXPECT_EQ(r, -ENOMEM);
    EXPECT_EQ(sent, TN_BT_TX_POOL);
    air::hold(false);
    EXPECT_EQ(tn_gatt_peer::take_values("central", size_t(sent)).size(), size_t(sent));
    EXPECT_EQ(notify(&v, 1, link), 0);
    EXPECT_EQ(tn_gatt_peer::take_values("central", 1).size(), 1u);
}

TEST_F(GattServer, ABondedPeersSubscriptionComesBackWhenItsLinkIsEncryptedAgain) {
    bt_conn* link = connect(true);
    air::encrypt(link);
    ASSERT_EQ(peer(procedure::write, 13, {1, 0}).status, 0);
    std::vector<tn_bt_ccc_record> stored = air::bond_of(link);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].handle, 13);
    EXPECT_EQ(stored[0].value, 1);
    drop(link);
    EXPECT_EQ(all_ccc, 0);
    // After a reset the program registers the same service again.
    tn_bt_att_reset();
    // Puts the handles back to 0. The new registration gives the CCC handle 13 again, the handle
    // under which the bond stored its value.
    make(&s);
    ASSERT_EQ(bt_gatt_service_register(&s.svc), 0);
    ccc_writes = 0;
    link = connect(true);
    uint8_t v = 3;
    // Being bonded is not enough: the stored subscription stays out of use until the link is
    // encrypted.
    EXPECT_EQ(notify(&v, 1, link), -EINVAL);
    air::encrypt(link);
    // The restored value reaches the program through the same callback as a peer's own write.
    EXPECT_EQ(ccc_writes, 1);
    EXPECT_EQ(last_ccc_write, 1);
    EXPECT_EQ(last_ccc_conn, link);
    EXPECT_TRUE(bt_gatt_is_subscribed(link, &s.attrs[2], BT_GATT_CCC_NOTIFY));
    EXPECT_EQ(notify(&v, 1), 0);
    std::vector<tn_gatt_peer::value_event> got = tn_gatt_peer::take_values("central", 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].value, std::vector<uint8_t>{3});
}

TEST_F(GattServer, AnUnbondedPeersSubscriptionEndsWithItsLink) {
    bt_conn* link = connect();
    ASSERT_EQ(peer(procedure::write, 13, {1, 0}).status, 0);
    drop(link);
    link = connect();
    // Encrypting is what brings back a bonded peer's subscription, so it is done here to show that
    // without a bond there is nothing to bring back.
    air::encrypt(link);
    EXPECT_FALSE(bt_gatt_is_subscribed(link, &s.attrs[2], BT_GATT_CCC_NOTIFY));
    EXPECT_TRUE(air::bond_of(link).empty());
}

}  // namespace
