// Helpers shared by services, characteristics, descriptors and buffers.
#include "ports/zephyr-tn/common-hal/_bleio/gatt_util.h"

#include "py/obj.h"
#include "py/raise.h"
#include "supervisor/port.h"
#include "zephyr/bluetooth/conn.h"

// Converts UUIDs, allocates zeroed port memory and tests links for the other GATT files. UUIDs are
// packed little-endian, and only the 2 or 16 bytes written are read back.
void bleio_uuid_to_zephyr(const bleio_uuid_obj_t* uuid, struct bt_uuid_128* out) {
    uint8_t bytes[16];
    common_hal_bleio_uuid_pack_into(uuid, bytes);
    bt_uuid_create(&out->uuid, bytes, uuid->size == 2 ? 2 : 16);
}

void* bleio_port_alloc_zero(size_t size) {
    // Asking for at least one byte means a null result can only be a failed allocation.
    void* p = port_malloc_zero(size == 0 ? 1 : size, false);
    if (p == nullptr) {
        qx_raise_msg(&qx_type_MemoryError, nullptr);
    }
    return p;
}

bleio_uuid_obj_t* bleio_uuid_new16(uint16_t value) {
    auto* uuid = qx_obj_malloc<bleio_uuid_obj_t>(&bleio_uuid_type);
    common_hal_bleio_uuid_construct(uuid, value, nullptr);
    return uuid;
}

bool bleio_conn_is_connected(const struct bt_conn* conn) {
    struct bt_conn_info info {};
    // Null counts as not connected, which bleio_gattc_check_status relies on.
    return conn != nullptr && bt_conn_get_info(conn, &info) == 0 && info.state == BT_CONN_STATE_CONNECTED;
}
