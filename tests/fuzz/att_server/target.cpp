// Hostile PDUs from a peer at both ends of a link. The board's end serves a
// service like a program's (a value with its callbacks, a CCC, a user
// description, an encrypted value) and has one client procedure in flight;
// the peer's end serves a table and runs a procedure of its own. The first
// byte chooses the link's security and the procedures, then come PDUs, each
// a two-byte length (up to 511) and its bytes. Every PDU either end answers
// must be well formed and fit the MTU (checked where it is sent).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "sim/rtos/bluetooth/gatt_internal.h"
#include "sim/rtos/bluetooth/gatt_peer.h"
#include "tests/fuzz/att_server/fuzz_link.h"
#include "tests/unit/gatt/test_value.h"

namespace {

test_value value;
bt_uuid_16 value_uuid = BT_UUID_INIT_16(0xfff1);
bt_uuid_16 service_uuid = BT_UUID_INIT_16(0xfff0);
bt_gatt_chrc chrc{&value_uuid.uuid, 0, BT_GATT_CHRC_READ | BT_GATT_CHRC_WRITE | BT_GATT_CHRC_NOTIFY};
bt_gatt_chrc secret_chrc{BT_UUID_DECLARE_16(0x2a19), 0, BT_GATT_CHRC_READ};
bt_gatt_ccc_managed_user_data ccc;
char description[] = "fuzzed";

ssize_t ccc_write(bt_conn*, const bt_gatt_attr*, uint16_t v) {
    return v > 3 ? BT_GATT_ERR(BT_ATT_ERR_VALUE_NOT_ALLOWED) : 2;
}

bt_gatt_attr attrs[] = {
    {BT_UUID_GATT_PRIMARY, bt_gatt_attr_read_service, nullptr, &service_uuid, 0, BT_GATT_PERM_READ},
    {BT_UUID_GATT_CHRC, bt_gatt_attr_read_chrc, nullptr, &chrc, 0, BT_GATT_PERM_READ},
    {&value_uuid.uuid, test_value_read, test_value_write, &value, 0, BT_GATT_PERM_READ | BT_GATT_PERM_WRITE},
    {BT_UUID_GATT_CCC, bt_gatt_attr_read_ccc, bt_gatt_attr_write_ccc, &ccc, 0, BT_GATT_PERM_READ | BT_GATT_PERM_WRITE},
    {BT_UUID_GATT_CUD, bt_gatt_attr_read_cud, nullptr, description, 0, BT_GATT_PERM_READ},
    {BT_UUID_GATT_CHRC, bt_gatt_attr_read_chrc, nullptr, &secret_chrc, 0, BT_GATT_PERM_READ},
    {BT_UUID_DECLARE_16(0x2a19), test_value_read, test_value_write, &value, 0,
     BT_GATT_PERM_READ_ENCRYPT | BT_GATT_PERM_WRITE_AUTHEN},
};
bt_gatt_service service{attrs, std::size(attrs), {}};

uint8_t discovered(bt_conn*, const bt_gatt_attr*, bt_gatt_discover_params*) {
    return BT_GATT_ITER_CONTINUE;
}
uint8_t read_part(bt_conn*, uint8_t, bt_gatt_read_params*, const void*, uint16_t) {
    return BT_GATT_ITER_CONTINUE;
}
uint8_t notified(bt_conn*, bt_gatt_subscribe_params*, const void*, uint16_t) {
    return BT_GATT_ITER_CONTINUE;
}

bt_gatt_discover_params discover;
bt_gatt_read_params read_params;
bt_gatt_write_params write_params;
bt_gatt_subscribe_params subscribe;
uint8_t long_value[300];

// The board's client procedure a response may answer.
void start_board_procedure(uint8_t choice) {
    bt_conn* conn = fuzz_link.conn;
    switch (choice % 5) {
        case 0:
        case 1:
            discover = {};
            discover.func = discovered;
            discover.start_handle = 1;
            discover.end_handle = 0xffff;
            discover.type = choice % 5 ? BT_GATT_DISCOVER_CHARACTERISTIC : BT_GATT_DISCOVER_PRIMARY;
            bt_gatt_discover(conn, &discover);
            break;
        case 2:
            read_params = {};
            read_params.func = read_part;
            read_params.handle_count = 1;
            read_params.single.handle = 3;
            bt_gatt_read(conn, &read_params);
            break;
        case 3:
            write_params = {};
            write_params.handle = 3;
            write_params.data = long_value;
            write_params.length = sizeof long_value;
            bt_gatt_write(conn, &write_params);
            break;
        default:
            subscribe = {};
            subscribe.notify = notified;
            subscribe.value_handle = 3;
            subscribe.ccc_handle = 4;
            subscribe.value = BT_GATT_CCC_NOTIFY;
            bt_gatt_subscribe(conn, &subscribe);
            break;
    }
}

std::shared_ptr<tn_att::table> peer_table() {
    auto t = std::make_shared<tn_att::table>();
    tn_att::table_init(t.get());
    tn_att::table_add_service(t.get(), tn_att::uuid16(0x180d));
    tn_att::table_add_characteristic(t.get(), tn_att::uuid16(0x2a37), 0x12, tn_att::PERM_READ | tn_att::PERM_WRITE,
                                     {1, 2}, 40);
    tn_att::table_add(t.get(), tn_att::uuid16(0x2902), tn_att::PERM_READ | tn_att::PERM_WRITE, {0, 0}, 2);
    return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    static bool once = [] {
        ccc.cfg_write = ccc_write;
        tn_gatt_peer::set_table("fuzz", peer_table());
        return true;
    }();
    (void)once;
    value.len = 3;
    tn_bt_att_reset();
    bt_gatt_service_register(&service);
    fuzz_link_reset(uint8_t(1 + (data[0] & 3)), data[0] & 4);
    tn_bt_att_link_up(&fuzz_link);
    tn_bt_peer_att_link_up(&fuzz_link);
    tn_bt_att_security_changed(&fuzz_link);
    start_board_procedure(uint8_t(data[0] >> 3));
    bool to_peer = data[0] & 0x80;
    for (size_t i = 1; i + 2 <= size;) {
        size_t len = std::min<size_t>(data[i] | (data[i + 1] & 1) << 8, size - i - 2);
        i += 2;
        if (to_peer) {
            tn_bt_peer_att_receive(&fuzz_link, data + i, uint16_t(len));
        } else {
            tn_bt_att_receive(&fuzz_link, data + i, uint16_t(len));
        }
        to_peer = !to_peer;
        i += len;
    }
    tn_bt_att_link_down(&fuzz_link);
    tn_bt_peer_att_link_down(&fuzz_link);
    bt_gatt_service_unregister(&service);
    return 0;
}
