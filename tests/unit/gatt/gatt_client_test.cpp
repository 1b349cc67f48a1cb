// The board's GATT client against a scripted peripheral's table: discovery
// of each kind, long reads and writes, write commands, subscriptions and
// their notifications, and what a link going away does to a procedure.
#include <gtest/gtest.h>

#include <future>

#include "sim/rtos/bluetooth/gatt_peer.h"
#include "tests/unit/gatt/air_stub.h"

namespace {

// The fixture builds an attribute table with two services, gives it to the peer "central" and
// brings up a link to it. Tests start client procedures from their own thread, while the callbacks
// run on the air's thread, record what they see and fulfil a promise. Waiting on that promise, or
// on settle where nothing confirms completion, makes the records ready to check. Parameter blocks
// and promises live on the test's stack, so each procedure must be over before its test returns.
const tn_att::uuid heart = tn_att::uuid16(0x180D);
const tn_att::uuid custom = {16, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6}};

struct found_item {
    uint16_t handle;
    // The last handle of a service or the value handle of a characteristic, depending on the
    // discovery type; zero for descriptors.
    uint16_t end_or_value;
    uint8_t props;
    tn_att::uuid type;
};

std::vector<found_item> found;
// Points into the running discover call, so it is valid only until that call returns.
std::promise<void>* finished = nullptr;

uint8_t on_discover(bt_conn*, const bt_gatt_attr* attr, bt_gatt_discover_params* params) {
    // A null attribute marks the end of the discovery. It may come only once per run, since a
    // promise cannot be set twice.
    if (!attr) {
        finished->set_value();
        return BT_GATT_ITER_STOP;
    }
    found_item f{attr->handle, 0, 0, tn_gatt::att_uuid(attr->uuid)};
    // The discovery type decides what user_data points to, so each cast has to stay with its own
    // type.
    if (params->type == BT_GATT_DISCOVER_PRIMARY) {
        auto* v = static_cast<bt_gatt_service_val*>(attr->user_data);
        f = {attr->handle, v->end_handle, 0, tn_gatt::att_uuid(v->uuid)};
    } else if (params->type == BT_GATT_DISCOVER_CHARACTERISTIC) {
        auto* c = static_cast<bt_gatt_chrc*>(attr->user_data);
        f = {attr->handle, c->value_handle, c->properties, tn_gatt::att_uuid(c->uuid)};
    }
    found.push_back(f);
    return BT_GATT_ITER_CONTINUE;
}

class GattClient : public testing::Test {
  protected:
    std::shared_ptr<tn_att::table> t = std::make_shared<tn_att::table>();
    bt_conn* link = nullptr;
    uint16_t value_handle = 0, long_handle = 0;
    void SetUp() override {
        air::reset();
        tn_bt_att_reset();
        tn_att::table_init(t.get());
        tn_att::table_add_service(t.get(), heart);
        // The first service takes handles 1 to 4: its declaration, the characteristic's
        // declaration, the value at 3 and the descriptor added next at 4. Properties 0x12 are read
        // (0x02) and notify (0x10).
        value_handle = tn_att::table_add_characteristic(t.get(), tn_att::uuid16(0x2A37), 0x12, tn_att::PERM_READ | tn_att::PERM_WRITE, {60});
        tn_att::table_add(t.get(), tn_att::uuid16(0x2902), tn_att::PERM_READ | tn_att::PERM_WRITE, {0, 0}, 2);
        tn_att::table_add_service(t.get(), custom);
        std::vector<uint8_t> long_value(300);
        for (size_t i = 0; i < long_value.size(); i++) {
            // Each byte holds the low eight bits of its index, so a part placed at the wrong
            // offset shows.
            long_value[i] = uint8_t(i);
        }
        // Properties 0x0E are read (0x02), write without response (0x04) and write (0x08).
        long_handle = tn_att::table_add_characteristic(t.get(), custom, 0x0E, tn_att::PERM_READ | tn_att::PERM_WRITE, long_value);
        tn_gatt_peer::set_table("central", t);
        link = air::connect(0, 0xc2);
        found.clear();
    }
    void TearDown() override {
        // Tests that take the link down themselves clear the pointer, so it is not disconnected
        // twice.
        if (link) {
            air::disconnect(link);
        }
        tn_gatt_peer::set_table("central", nullptr);
    }
    void discover(uint8_t type, uint16_t start, uint16_t end, const bt_uuid* uuid = nullptr) {
        std::promise<void> done;
        finished = &done;
        bt_gatt_discover_params p{};
        p.uuid = uuid;
        p.func = on_discover;
        p.start_handle = start;
        p.end_handle = end;
        p.type = type;
        // A refused start returns before the wait, which would otherwise hang as no callback is
        // due.
        ASSERT_EQ(bt_gatt_discover(link, &p), 0);
        done.get_future().wait();
    }
};

TEST_F(GattClient, DiscoversServicesCharacteristicsAndDescriptors) {
    discover(BT_GATT_DISCOVER_PRIMARY, 1, 0xFFFF);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].handle, 1);
    EXPECT_EQ(found[0].end_or_value, 4);
    EXPECT_TRUE(tn_att::uuid_equal(found[0].type, heart));
    EXPECT_TRUE(tn_att::uuid_equal(found[1].type, custom));
    // on_discover appends, so the list is emptied between runs.
    found.clear();
    // The range starts at 2, just past the declaration of the first service.
    discover(BT_GATT_DISCOVER_CHARACTERISTIC, 2, 4);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].end_or_value, value_handle);
    EXPECT_EQ(found[0].props, 0x12);
    found.clear();
    discover(BT_GATT_DISCOVER_DESCRIPTOR, 4, 4);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(tn_att::uuid_is16(found[0].type, 0x2902));
    found.clear();
    tn_gatt::host_uuid filter = tn_gatt::to_host(custom);
    discover(BT_GATT_DISCOVER_PRIMARY, 1, 0xFFFF, &filter.uuid);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].handle, 5);
}

TEST_F(GattClient, DiscoveryRefusesABadRange) {
    bt_gatt_discover_params p{};
    // Every call in this test has to be refused at once: on_discover uses the promise of a
    // discover call, and none is running here.
    p.func = on_discover;
    p.start_handle = 0;
    p.end_handle = 5;
    EXPECT_EQ(bt_gatt_discover(link, &p), -EINVAL);
    p.start_handle = 6;
    EXPECT_EQ(bt_gatt_discover(link, &p), -EINVAL);
    p.start_handle = 1;
    // The range 1 to 5 is valid now, so only the unknown type can be the reason for the refusal.
    p.type = 9;
    EXPECT_EQ(bt_gatt_discover(link, &p), -EINVAL);
}

struct read_run {
    std::vector<uint8_t> data;
    int calls = 0;
    uint8_t err = 0;
    bool stop_after_first = false;
    std::promise<void> done;
    bt_gatt_read_params params{};
};

uint8_t on_read(bt_conn*, uint8_t err, bt_gatt_read_params* params, const void* data, uint16_t len) {
    // The callback receives only the parameter block, so its offset is subtracted to get back to
    // the surrounding read_run.
    auto* r = reinterpret_cast<read_run*>(reinterpret_cast<char*>(params) - offsetof(read_run, params));
    r->calls++;
    r->err = err;
    if (data) {
        r->data.insert(r->data.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + len);
    }
    // Null data ends the read, whether it succeeded or failed. Stopping early has to fulfil the
    // promise here, as the test expects no further call.
    if (!data || r->stop_after_first) {
        r->done.set_value();
        return BT_GATT_ITER_STOP;
    }
    return BT_GATT_ITER_CONTINUE;
}

TEST_F(GattClient, ReadsLongValuesWholeOrStopsAfterTheFirstPart) {
    for (bool stop : {false, true}) {
        read_run r;
        r.stop_after_first = stop;
        r.params.func = on_read;
        r.params.handle_count = 1;
        r.params.single.handle = long_handle;
        ASSERT_EQ(bt_gatt_read(link, &r.params), 0);
        r.done.get_future().wait();
        // The promise is set inside the callback, so this waits until the air's thread has left it
        // before r is destroyed.
        air::settle();
        EXPECT_EQ(r.data.size(), stop ? 22u : 300u);
        EXPECT_EQ(r.data[21], 21);
        // With an MTU of 23, each response carries 22 value bytes after its opcode. 300 bytes make
        // 13 full parts and one of 14, and the closing call with null data is the 15th.
        EXPECT_EQ(r.calls, stop ? 1 : 15);
    }
}

TEST_F(GattClient, AReadOfAnAbsentHandleCompletesWithItsStatus) {
    read_run r;
    r.params.func = on_read;
    r.params.handle_count = 1;
    // No attribute has handle 99. The request itself is still accepted, and the error arrives
    // through the callback.
    r.params.single.handle = 99;
    ASSERT_EQ(bt_gatt_read(link, &r.params), 0);
    r.done.get_future().wait();
    EXPECT_EQ(r.err, BT_ATT_ERR_INVALID_HANDLE);
}

struct write_run {
    bt_gatt_write_params params{};
    std::promise<uint8_t> done;
};

TEST_F(GattClient, WritesShortAndLongValues) {
    // Five bytes fit one write request; 200 do not fit an MTU of 23 and have to go out in parts.
    for (size_t len : {5, 200}) {
        std::vector<uint8_t> v(len, uint8_t(len));
        write_run w;
        w.params.func = [](bt_conn*, uint8_t err, bt_gatt_write_params* p) {
            reinterpret_cast<write_run*>(reinterpret_cast<char*>(p) - offsetof(write_run, params))->done.set_value(err);
        };
        w.params.handle = long_handle;
        w.params.data = v.data();
        w.params.length = uint16_t(len);
        ASSERT_EQ(bt_gatt_write(link, &w.params), 0);
        EXPECT_EQ(w.done.get_future().get(), 0);
        // The whole value is compared, so the write must also set the length: the 300 initial
        // bytes become 5 and then 200.
        EXPECT_EQ(tn_att::table_find(t.get(), long_handle)->value, v);
    }
}

TEST_F(GattClient, WriteCommandsFitTheMtu) {
    uint8_t v[21] = {4};
    // Opcode and handle take 3 of the 23 bytes, so 20 bytes of data fit and 21 are refused.
    EXPECT_EQ(bt_gatt_write_without_response_cb(link, value_handle, v, 21, false, nullptr, nullptr), -EINVAL);
    EXPECT_EQ(bt_gatt_write_without_response_cb(link, value_handle, v, 20, false, nullptr, nullptr), 0);
    // A write command gets no response, so the test waits for the air to empty before asking the
    // peer.
    air::settle();
    EXPECT_EQ(tn_gatt_peer::writes_to("central", value_handle).size(), 1u);
}

std::vector<std::vector<uint8_t>> notified;
// The subscription callbacks are plain functions that capture nothing, so they reach the test's
// promises through these pointers.
std::promise<void>* subscription_ended = nullptr;
std::promise<uint8_t>* subscribed = nullptr;

uint8_t on_notify(bt_conn*, bt_gatt_subscribe_params*, const void* data, uint16_t len) {
    // Null data signals the end of the subscription, not an empty notification.
    if (!data) {
        subscription_ended->set_value();
        return BT_GATT_ITER_STOP;
    }
    notified.emplace_back(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + len);
    return BT_GATT_ITER_CONTINUE;
}

TEST_F(GattClient, SubscriptionsCarryNotificationsUntilTheLinkGoes) {
    notified.clear();
    std::promise<void> ended;
    std::promise<uint8_t> made;
    subscription_ended = &ended;
    subscribed = &made;
    bt_gatt_subscribe_params p{};
    p.notify = on_notify;
    p.subscribe = [](bt_conn*, uint8_t err, bt_gatt_subscribe_params*) { subscribed->set_value(err); };
    p.value_handle = value_handle;
    p.ccc_handle = uint16_t(value_handle + 1);
    p.value = BT_GATT_CCC_NOTIFY;
    ASSERT_EQ(bt_gatt_subscribe(link, &p), 0);
    // The same parameters are refused a second time, whether the first request is still on its way
    // or already answered.
    EXPECT_EQ(bt_gatt_subscribe(link, &p), -EALREADY);
    EXPECT_EQ(made.get_future().get(), 0);
    // The notify bit, 1, is stored as two bytes with the low one first.
    EXPECT_EQ(tn_att::table_find(t.get(), uint16_t(value_handle + 1))->value, (std::vector<uint8_t>{1, 0}));
    for (uint8_t i = 0; i < 3; i++) {
        // A notification is its opcode, the handle with the low byte first, and then the value,
        // here i twice.
        std::vector<uint8_t> pdu = {tn_att::NOTIFY, uint8_t(value_handle), 0, i, i};
        ASSERT_EQ(tn_gatt_peer::send_raw("central", pdu), 0);
    }
    air::settle();
    ASSERT_EQ(notified.size(), 3u);
    EXPECT_EQ(notified[2], (std::vector<uint8_t>{2, 2}));
    air::disconnect(link);
    link = nullptr;
    // The end must be reported before p and the promises go out of scope.
    ended.get_future().wait();
}

TEST_F(GattClient, AProcedureInFlightEndsWhenTheLinkGoes) {
    // Holding the air keeps the read request queued, so no answer can complete the read before the
    // link goes.
    air::hold(true);
    read_run r;
    r.params.func = on_read;
    r.params.handle_count = 1;
    r.params.single.handle = long_handle;
    ASSERT_EQ(bt_gatt_read(link, &r.params), 0);
    // This discards the queued request, so only the link going down can finish the read. It works
    // during the hold because tasks still run.
    air::disconnect(link);
    link = nullptr;
    air::hold(false);
    r.done.get_future().wait();
    EXPECT_NE(r.err, 0);
    // A null connection is refused directly, without a second callback on the promise that is
    // already set.
    EXPECT_EQ(bt_gatt_read(nullptr, &r.params), -ENOTCONN);
}

}  // namespace
