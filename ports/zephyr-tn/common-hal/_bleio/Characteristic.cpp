/*
 * Characteristics. A local one's value is in the port heap where the host's
 * read and write callbacks (receive work queue) reach it; a set value
 * notifies every subscribed central. A remote one reads and writes through
 * the GATT client over its service's link.
 */
#include "shared-bindings/_bleio/Characteristic.h"

#include <cstring>

#include "ports/zephyr-tn/bindings/zephyr_kernel/__init__.h"
#include "ports/zephyr-tn/common-hal/_bleio/gatt_util.h"
#include "ports/zephyr-tn/common-hal/_bleio/gattc.h"
#include "py/argcheck.h"
#include "py/gc.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/raise.h"
#include "shared-bindings/_bleio/CharacteristicBuffer.h"
#include "shared-bindings/_bleio/Descriptor.h"
#include "shared-bindings/_bleio/PacketBuffer.h"
#include "shared-bindings/_bleio/Service.h"
#include "supervisor/port.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// Null has two sources: a service without a connection, and a Connection object whose slot pointer
// was cleared when the host reported the disconnection. Callers must treat null as not connected.
const bleio_connection_internal_t* remote_slot(const bleio_characteristic_obj_t* self) {
    qx_obj_t connection = self->service->connection;
    if (connection == qx_const_none) {
        return nullptr;
    }
    return static_cast<bleio_connection_obj_t*>(QX_OBJ_TO_PTR(connection))->connection;
}

// A port-heap copy of the description, terminated, for the host's description attribute; null when none.
char* copy_description(qx_obj_t user_description) {
    if (user_description == qx_const_none) {
        return nullptr;
    }
    size_t len = 0;
    const char* text = qx_obj_str_get_data(user_description, &len);
    // The extra zeroed byte is the terminator, so "Temp" takes five bytes.
    auto* copy = static_cast<char*>(bleio_port_alloc_zero(len + 1));
    memcpy(copy, text, len);
    return copy;
}

// Makes the description visible to programs as a Descriptor object in descriptor_list. That list
// must exist, so the caller checks it for null first. The size comes from strlen, so a zero byte
// inside the text ends the description there.
void add_description_descriptor(bleio_characteristic_obj_t* self, const char* text) {
    size_t len = strlen(text);
    auto* descriptor = qx_obj_malloc<bleio_descriptor_obj_t>(&bleio_descriptor_type);
    common_hal_bleio_descriptor_construct(descriptor, self, bleio_uuid_new16(BT_UUID_GATT_CUD_VAL),
                                          SECURITY_MODE_OPEN, SECURITY_MODE_OPEN, len, false,
                                          reinterpret_cast<const uint8_t*>(text), len);
    qx_obj_list_append(self->descriptor_list, QX_OBJ_FROM_PTR(descriptor));
}

// The no-response property decides the path, even when a plain write is allowed too: props 16
// waits for the peer's answer, while props 48 (16 + 32) sends without one.
void set_remote_value(bleio_characteristic_obj_t* self, const uint8_t* data, size_t len) {
    const bleio_connection_internal_t* slot = remote_slot(self);
    if ((self->props & BLEIO_CHAR_PROP_WRITE_NO_RESPONSE) == 0) {
        bleio_gattc_write_sync(slot, self->handle, data, len);
        return;
    }
    struct bt_conn* conn = bleio_characteristic_remote_conn(self);
    if (conn == nullptr) {
        qx_raise_bleio_BluetoothError(QX_ERROR_TEXT("Not connected"));
    }
    // With no callback given, err covers only handing the write to the host, not its arrival at
    // the peer.
    int err = bt_gatt_write_without_response_cb(conn, self->handle, data, static_cast<uint16_t>(len), false, nullptr,
                                                nullptr);
    // Dropped before the error check, because raising would leave the function with the reference
    // still held.
    bt_conn_unref(conn);
    if (err != 0) {
        raise_zephyr_error(err);
    }
}

}  // namespace

// Sets up the fields and value storage for both kinds, then splits: a remote characteristic is
// only listed in its service, while a local one is also added to the service's attributes. For a
// local one the service must not be deinited.
void common_hal_bleio_characteristic_construct(bleio_characteristic_obj_t* self, bleio_service_obj_t* service,
                                               uint16_t handle, bleio_uuid_obj_t* uuid, uint8_t props,
                                               bleio_attribute_security_mode_t read_perm,
                                               bleio_attribute_security_mode_t write_perm, size_t max_length,
                                               bool fixed_length, const uint8_t* initial_value,
                                               size_t initial_value_len, qx_obj_t user_description) {
    if (!service->is_remote && common_hal_bleio_service_deinited(service)) {
        raise_deinited_error();
    }
    self->service = service;
    self->uuid = uuid;
    self->observer = qx_const_none;
    self->handle = handle;
    self->props = props;
    self->read_perm = read_perm;
    self->write_perm = write_perm;
    self->max_length = max_length;
    self->fixed_length = fixed_length;
    self->deinited = false;
    // Without a usable collector heap the list stays null, and later code must check for that
    // before appending.
    self->descriptor_list = gc_alloc_possible() ? qx_obj_new_list(0, nullptr) : QX_OBJ_NULL;
    self->current_value = static_cast<uint8_t*>(bleio_port_alloc_zero(max_length));
    self->current_value_alloc = max_length;
    // The initial value is cut to the storage: 30 bytes with a max_length of 20 keep their first
    // 20.
    size_t n = initial_value_len < max_length ? initial_value_len : max_length;
    if (initial_value != nullptr) {
        memcpy(self->current_value, initial_value, n);
    }
    self->current_value_len = n;
    bleio_uuid_to_zephyr(uuid, &self->zephyr_uuid);
    // The attributes of a remote characteristic exist on the peer already, so nothing is
    // registered with the local host.
    if (service->is_remote) {
        qx_obj_list_append(service->characteristic_list, QX_OBJ_FROM_PTR(self));
        return;
    }
    // Copied before the service is given the characteristic, since the call below passes the copy
    // on, not the program's string.
    self->user_description = copy_description(user_description);
    common_hal_bleio_service_add_characteristic(service, self, initial_value, initial_value_len,
                                                self->user_description);
    // An empty description gets no Descriptor object, although its terminated copy was passed to
    // the service above.
    if (self->user_description != nullptr && self->user_description[0] != '\0' &&
        self->descriptor_list != QX_OBJ_NULL) {
        add_description_descriptor(self, self->user_description);
    }
}

bool common_hal_bleio_characteristic_deinited(const bleio_characteristic_obj_t* self) {
    return self->deinited;
}

// Can be called again without effect. The storage is detached from the object first and freed
// last, so a callback that looks at current_value afterwards finds null instead of freed memory.
void common_hal_bleio_characteristic_deinit(bleio_characteristic_obj_t* self) {
    if (self->deinited) {
        return;
    }
    // The host may still call the value attribute: without storage it reads empty and refuses writes.
    uint8_t* value = self->current_value;
    self->current_value = nullptr;
    self->current_value_len = 0;
    // With a limit of 0, a later local set_value cuts its data to nothing.
    self->max_length = 0;
    self->deinited = true;
    port_free(value);
}

// Returns the number of bytes placed in buf. A remote value is fetched from the peer while the
// caller waits; a local one is copied and cut to the buffer, so an 8-byte value read into 5 bytes
// returns 5.
size_t common_hal_bleio_characteristic_get_value(bleio_characteristic_obj_t* self, uint8_t* buf, size_t len) {
    if (self->service->is_remote) {
        return bleio_gattc_read_sync(remote_slot(self), self->handle, buf, len);
    }
    // Loaded once, so the copy and the returned count agree even if a peer's write changes the
    // length meanwhile.
    size_t n = self->current_value_len.load();
    n = n < len ? n : len;
    memcpy(buf, self->current_value, n);
    return n;
}

// Data longer than a local characteristic's max_length is cut without an error. Only the bytes
// kept are stored and notified.
void common_hal_bleio_characteristic_set_value(bleio_characteristic_obj_t* self, const uint8_t* data, size_t len) {
    if (self->service->is_remote) {
        set_remote_value(self, data, len);
        return;
    }
    size_t n = len < self->max_length ? len : self->max_length;
    memcpy(self->current_value, data, n);
    // Set after the bytes are in place, so that when the value grows, a reader on the other thread
    // does not see a length that covers bytes not yet copied.
    self->current_value_len = n;
    // Before the service is registered its attributes are not known to the host, so the value is
    // only stored. The notify result is ignored, because having no subscriber is normal and the
    // value is already set.
    if ((self->props & BLEIO_CHAR_PROP_NOTIFY) != 0 && self->service->registered) {
        bt_gatt_notify(nullptr, &self->service->attrs[self->value_attr_index], self->current_value,
                       static_cast<uint16_t>(n));
    }
}

// Acts only on remote characteristics, where this side is the subscriber. For a local one the peer
// writes the CCC, so the call returns at once.
void common_hal_bleio_characteristic_set_cccd(bleio_characteristic_obj_t* self, bool notify, bool indicate) {
    if (!self->service->is_remote) {
        return;
    }
    struct bt_conn* conn = bleio_characteristic_remote_conn(self);
    if (conn == nullptr) {
        qx_raise_bleio_BluetoothError(QX_ERROR_TEXT("Not connected"));
    }
    if (!notify && !indicate) {
        bt_conn_unref(conn);
        return;
    }
    // 0 is not a valid attribute handle, so here it means that no CCCD is known for this
    // characteristic.
    if (self->cccd_handle == 0) {
        bt_conn_unref(conn);
        qx_raise_bleio_BluetoothError(QX_ERROR_TEXT("No CCCD for this Characteristic"));
    }
    // Notifications win when both flags are set; indications are requested only when notify is
    // false.
    bleio_gattc_subscribe(self, conn, notify ? BT_GATT_CCC_NOTIFY : BT_GATT_CCC_INDICATE);
}

struct bt_conn* bleio_characteristic_remote_conn(const bleio_characteristic_obj_t* self) {
    const bleio_connection_internal_t* slot = remote_slot(self);
    return slot == nullptr ? nullptr : bleio_connection_ref_conn(slot);
}

// A remote characteristic's service must hold a Connection object here: unlike remote_slot, this
// does not check for None.
bool bleio_characteristic_link_up(const bleio_characteristic_obj_t* self) {
    if (!self->service->is_remote) {
        return true;
    }
    return common_hal_bleio_connection_get_connected(
        static_cast<bleio_connection_obj_t*>(QX_OBJ_TO_PTR(self->service->connection)));
}

// There is one observer at a time, and a new one replaces the last without telling it. The object
// must be ready to receive before this call, because the host's callbacks may feed it immediately.
void bleio_characteristic_set_observer(bleio_characteristic_obj_t* self, qx_obj_t observer) {
    self->observer = observer;
}

void bleio_characteristic_clear_observer(bleio_characteristic_obj_t* self) {
    self->observer = qx_const_none;
}

void bleio_characteristic_feed_observer(bleio_characteristic_obj_t* self, struct bt_conn* conn, const uint8_t* data,
                                        size_t len) {
    // Loaded once, so a clear on the main thread between the test and the use cannot put None into
    // the casts below.
    qx_obj_t observer = self->observer.load();
    if (observer == qx_const_none) {
        return;
    }
    // Whatever is not a PacketBuffer is taken to be a CharacteristicBuffer, so another kind of
    // observer would need its own branch. Only the PacketBuffer is told which link the bytes came
    // from.
    if (qx_obj_get_type(observer) == &bleio_packet_buffer_type) {
        bleio_packet_buffer_extend(static_cast<bleio_packet_buffer_obj_t*>(QX_OBJ_TO_PTR(observer)), conn, data, len);
    } else {
        bleio_characteristic_buffer_extend(static_cast<bleio_characteristic_buffer_obj_t*>(QX_OBJ_TO_PTR(observer)),
                                           data, len);
    }
}

// A PacketBuffer remembers the subscribed link as its connection. Any nonzero value, notify or
// indicate, sets it and 0 clears it; a CharacteristicBuffer does not need to know.
void bleio_characteristic_ccc_written(bleio_characteristic_obj_t* self, struct bt_conn* conn, uint16_t value) {
    qx_obj_t observer = self->observer.load();
    if (observer != qx_const_none && qx_obj_get_type(observer) == &bleio_packet_buffer_type) {
        bleio_packet_buffer_set_conn(static_cast<bleio_packet_buffer_obj_t*>(QX_OBJ_TO_PTR(observer)),
                                     value != 0 ? conn : nullptr);
    }
}
