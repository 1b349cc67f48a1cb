/*
 * Local services are attribute arrays in the port heap that the host serves.
 * The host takes a service's attributes whole, so each added characteristic
 * unregisters the service, grows the array (doubling) and registers it again
 * with new handles. Attributes point at the characteristic objects; those
 * stay alive through the service's list, and services a program made through
 * the retained list, a collector root, until the program ends.
 */
#include "shared-bindings/_bleio/Service.h"

#include <cstring>

#include "ports/zephyr-tn/bindings/zephyr_kernel/__init__.h"
#include "ports/zephyr-tn/common-hal/_bleio/gatt_perm.h"
#include "ports/zephyr-tn/common-hal/_bleio/gattc.h"
#include "ports/zephyr-tn/common-hal/_bleio/gatt_util.h"
#include "py/gc.h"
#include "py/objlist.h"
#include "py/raise.h"
#include "shared-bindings/_bleio/Characteristic.h"
#include "supervisor/port.h"

namespace {

// One entry goes to the service declaration and two to four to each characteristic. Five
// characteristics with a CCC attribute need 1 + 5 * 3 = 16 and just fit; a sixth needs 19 and
// doubles the array to 32.
constexpr size_t initial_attr_capacity = 16;

bleio_service_obj_t* retained_services = nullptr;

// Serves the value straight from the characteristic, with length 0 when it has no buffer. The
// offset is passed on so that a long value can be read in pieces.
ssize_t char_read_cb(struct bt_conn*, const struct bt_gatt_attr* attr, void* buf, uint16_t len, uint16_t offset) {
    auto* self = static_cast<bleio_characteristic_obj_t*>(attr->user_data);
    size_t value_len = self->current_value == nullptr ? 0 : self->current_value_len.load();
    return bt_gatt_attr_read(nullptr, attr, buf, len, offset, self->current_value, static_cast<uint16_t>(value_len));
}

ssize_t char_write_cb(struct bt_conn* conn, const struct bt_gatt_attr* attr, const void* buf, uint16_t len,
                      uint16_t offset, uint8_t) {
    auto* self = static_cast<bleio_characteristic_obj_t*>(attr->user_data);
    // A write that would end past the buffer is refused whole, before anything is copied: with
    // max_length 20, offset 16 and len 5 end at 21.
    if (self->current_value == nullptr || static_cast<size_t>(offset) + len > self->max_length) {
        return BT_GATT_ERR(BT_ATT_ERR_INVALID_OFFSET);
    }
    memcpy(self->current_value + offset, buf, len);
    size_t end = static_cast<size_t>(offset) + len;
    if (end > self->current_value_len.load()) {
        self->current_value_len = end;
    }
    // The observer gets the bytes of this write only, not the merged value.
    bleio_characteristic_feed_observer(self, conn, static_cast<const uint8_t*>(buf), len);
    return len;
}

// Left empty because this callback is not told which connection changed; ccc_write_cb is, and does
// the work.
void ccc_changed_cb(const struct bt_gatt_attr*, uint16_t) {}

// The CCC attribute follows the value attribute, whose user data is the characteristic.
ssize_t ccc_write_cb(struct bt_conn* conn, const struct bt_gatt_attr* attr, uint16_t value);

// Call it only while the service is unregistered, since the array may move. The doubling relies on
// a capacity above zero, which construction sets; from 0 the loop would not end.
void grow_attrs(bleio_service_obj_t* self, size_t needed) {
    size_t capacity = self->attr_capacity;
    while (capacity < needed) {
        capacity *= 2;
    }
    if (capacity == self->attr_capacity) {
        return;
    }
    // self->attrs is replaced only on success, so a failed allocation does not lose the old
    // array's pointer.
    void* grown = port_realloc(self->attrs, capacity * sizeof(struct bt_gatt_attr), false);
    if (grown == nullptr) {
        qx_raise_msg(&qx_type_MemoryError, nullptr);
    }
    self->attrs = static_cast<struct bt_gatt_attr*>(grown);
    // Only the new part is cleared: growing from 16 to 32 zeroes entries 16 to 31 and keeps the
    // ones in use.
    memset(self->attrs + self->attr_capacity, 0, (capacity - self->attr_capacity) * sizeof(struct bt_gatt_attr));
    self->attr_capacity = capacity;
}

// Does no bounds check: room must have been reserved with grow_attrs first. The returned pointer
// holds only until the array grows again.
struct bt_gatt_attr* next_attr(bleio_service_obj_t* self, const struct bt_uuid* uuid, uint16_t perm) {
    struct bt_gatt_attr* attr = &self->attrs[self->attr_count++];
    *attr = {};
    attr->uuid = uuid;
    attr->perm = perm;
    return attr;
}

// The flag makes this harmless before the first registration and when called twice.
void unregister(bleio_service_obj_t* self) {
    if (self->registered) {
        bt_gatt_service_unregister(&self->zephyr_service);
        self->registered = false;
    }
}

void leave_retained(bleio_service_obj_t* self) {
    // p points at the link itself, so removing the head needs no special case. A service that is
    // not on the list is left as it is.
    for (bleio_service_obj_t** p = &retained_services; *p != nullptr; p = &(*p)->next_retained) {
        if (*p == self) {
            *p = self->next_retained;
            self->next_retained = nullptr;
            return;
        }
    }
}

bool is_retained(const bleio_service_obj_t* self) {
    for (const bleio_service_obj_t* s = retained_services; s != nullptr; s = s->next_retained) {
        if (s == self) {
            return true;
        }
    }
    return false;
}

void add_value_attrs(bleio_service_obj_t* self, bleio_characteristic_obj_t* characteristic) {
    uint8_t props = characteristic->props;
    next_attr(self, BT_UUID_DECLARE_16(BT_UUID_GATT_CHRC_VAL), BT_GATT_PERM_READ);
    struct bt_gatt_attr* decl = &self->attrs[self->attr_count - 1];
    decl->read = bt_gatt_attr_read_chrc;
    decl->user_data = &characteristic->zephyr_chrc;
    // Read before next_attr adds the value, so it is the value's own index. For the first
    // characteristic the service declaration is 0, its own declaration 1 and the value 2.
    characteristic->value_attr_index = static_cast<uint16_t>(self->attr_count);
    struct bt_gatt_attr* value = next_attr(
        self, &characteristic->zephyr_uuid.uuid,
        bleio_security_to_zephyr_perm(characteristic->read_perm, characteristic->write_perm, props));
    // A direction the properties do not offer gets no callback.
    value->read = (props & BLEIO_CHAR_PROP_READ) != 0 ? char_read_cb : nullptr;
    value->write = (props & (BLEIO_CHAR_PROP_WRITE | BLEIO_CHAR_PROP_WRITE_NO_RESPONSE)) != 0 ? char_write_cb : nullptr;
    value->user_data = characteristic;
}

// Must directly follow add_value_attrs, because ccc_write_cb finds the characteristic one entry
// before the CCC. The CCC state lives in the characteristic object, which therefore has to outlive
// the registration.
void add_ccc_attr(bleio_service_obj_t* self, bleio_characteristic_obj_t* characteristic) {
    characteristic->zephyr_ccc.cfg_changed = ccc_changed_cb;
    characteristic->zephyr_ccc.cfg_write = ccc_write_cb;
    struct bt_gatt_attr* ccc =
        next_attr(self, BT_UUID_DECLARE_16(BT_UUID_GATT_CCC_VAL), bleio_ccc_zephyr_perm(characteristic->read_perm));
    ccc->read = bt_gatt_attr_read_ccc;
    ccc->write = bt_gatt_attr_write_ccc;
    ccc->user_data = &characteristic->zephyr_ccc;
}

void register_service(bleio_service_obj_t* self) {
    // Rebuilt each time, since the array may have moved and its count has changed.
    self->zephyr_service = {};
    self->zephyr_service.attrs = self->attrs;
    self->zephyr_service.attr_count = self->attr_count;
    int err = bt_gatt_service_register(&self->zephyr_service);
    // The raise comes before registered is set, so a later unregister does not hand the host a
    // service it refused.
    if (err != 0) {
        raise_zephyr_error(err);
    }
    self->registered = true;
    // Each added characteristic registers the service again, so it may already be listed. Linking
    // the head a second time would make it point to itself, and walks of the list would never end.
    if (gc_ptr_on_heap(self) && !is_retained(self)) {
        self->next_retained = retained_services;
        retained_services = self;
    }
}

ssize_t ccc_write_cb(struct bt_conn* conn, const struct bt_gatt_attr* attr, uint16_t value) {
    const struct bt_gatt_attr* value_attr = attr - 1;
    auto* characteristic = static_cast<bleio_characteristic_obj_t*>(value_attr->user_data);
    bleio_characteristic_ccc_written(characteristic, conn, value);
    // The length of the CCC value, which tells the host that the whole write was accepted.
    return sizeof(uint16_t);
}

}  // namespace

void _common_hal_bleio_service_construct(bleio_service_obj_t* self, bleio_uuid_obj_t* uuid, bool is_secondary,
                                         qx_obj_t characteristic_list) {
    self->uuid = uuid;
    self->connection = qx_const_none;
    self->characteristic_list = characteristic_list;
    self->is_remote = false;
    self->is_secondary = is_secondary;
    self->registered = false;
    self->next_retained = nullptr;
    bleio_uuid_to_zephyr(uuid, &self->zephyr_uuid);
    // The array holds the service declaration as entry 0 from the start. Nothing is registered
    // until the first characteristic is added.
    self->attrs = static_cast<struct bt_gatt_attr*>(
        bleio_port_alloc_zero(initial_attr_capacity * sizeof(struct bt_gatt_attr)));
    self->attr_capacity = initial_attr_capacity;
    self->attr_count = 0;
    struct bt_gatt_attr* decl =
        next_attr(self, is_secondary ? BT_UUID_GATT_SECONDARY : BT_UUID_GATT_PRIMARY, BT_GATT_PERM_READ);
    decl->read = bt_gatt_attr_read_service;
    decl->user_data = &self->zephyr_uuid.uuid;
}

void common_hal_bleio_service_construct(bleio_service_obj_t* self, bleio_uuid_obj_t* uuid, bool is_secondary) {
    _common_hal_bleio_service_construct(self, uuid, is_secondary, qx_obj_new_list(0, nullptr));
}

void common_hal_bleio_service_from_remote_service(bleio_service_obj_t* self, bleio_connection_obj_t* connection,
                                                  bleio_uuid_obj_t* uuid, uint16_t start_handle, uint16_t end_handle) {
    self->uuid = uuid;
    self->connection = QX_OBJ_FROM_PTR(connection);
    self->characteristic_list = qx_obj_new_list(0, nullptr);
    self->start_handle = start_handle;
    self->end_handle = end_handle;
    self->is_remote = true;
    self->is_secondary = false;
    self->registered = false;
    // Remote services have no local attributes. common_hal_bleio_service_deinited checks is_remote
    // first, so this null does not count as deinited.
    self->attrs = nullptr;
    self->next_retained = nullptr;
    bleio_uuid_to_zephyr(uuid, &self->zephyr_uuid);
}

void common_hal_bleio_service_add_characteristic(bleio_service_obj_t* self,
                                                 bleio_characteristic_obj_t* characteristic,
                                                 const uint8_t*, size_t, const char* user_description) {
    // Has to come before the array grows: the host uses the array while the service is registered,
    // and a reallocation may move it.
    unregister(self);
    bool subscribable = (characteristic->props & (BLEIO_CHAR_PROP_NOTIFY | BLEIO_CHAR_PROP_INDICATE)) != 0;
    bool described = user_description != nullptr && user_description[0] != '\0';
    // Declaration and value take two entries, plus one for the CCC and one for a description. A
    // described characteristic with notify therefore adds 4.
    grow_attrs(self, self->attr_count + 2 + (subscribable ? 1 : 0) + (described ? 1 : 0));
    characteristic->zephyr_chrc.uuid = &characteristic->zephyr_uuid.uuid;
    characteristic->zephyr_chrc.value_handle = 0;
    characteristic->zephyr_chrc.properties = bleio_props_to_zephyr(characteristic->props);
    add_value_attrs(self, characteristic);
    if (subscribable) {
        add_ccc_attr(self, characteristic);
    }
    // Comes after the CCC, which must stay next to the value attribute.
    if (described) {
        struct bt_gatt_attr* cud = next_attr(self, BT_UUID_DECLARE_16(BT_UUID_GATT_CUD_VAL), BT_GATT_PERM_READ);
        cud->read = bt_gatt_attr_read_cud;
        cud->user_data = characteristic->user_description;
    }
    // Appending may allocate on the collected heap, so it is skipped when that is not possible or
    // there is no list. The characteristic must then be kept alive by its owner.
    if (self->characteristic_list != QX_OBJ_NULL && gc_alloc_possible()) {
        qx_obj_list_append(self->characteristic_list, QX_OBJ_FROM_PTR(characteristic));
    }
    register_service(self);
    // The host assigns handles during registration, so the handle can't be read any earlier.
    characteristic->handle = self->attrs[characteristic->value_attr_index].handle;
}

bool common_hal_bleio_service_deinited(const bleio_service_obj_t* self) {
    return !self->is_remote && self->attrs == nullptr;
}

void common_hal_bleio_service_deinit(bleio_service_obj_t* self) {
    // The host must let go of the attributes before they are freed, or it would serve requests
    // from freed memory.
    unregister(self);
    leave_retained(self);
    port_free(self->attrs);
    self->attrs = nullptr;
    self->attr_count = 0;
    self->attr_capacity = 0;
}

void bleio_service_unregister_retained() {
    // Ends because common_hal_bleio_service_deinit takes the service off the list, so each round
    // sees a new head. The characteristics go first, while the service's list is still at hand.
    while (retained_services != nullptr) {
        bleio_service_obj_t* service = retained_services;
        size_t len = 0;
        qx_obj_t* items = nullptr;
        qx_obj_list_get(service->characteristic_list, &len, &items);
        for (size_t i = 0; i < len; i++) {
            common_hal_bleio_characteristic_deinit(static_cast<bleio_characteristic_obj_t*>(QX_OBJ_TO_PTR(items[i])));
        }
        common_hal_bleio_service_deinit(service);
    }
    bleio_gattc_reset();
}

void bleio_service_gc_collect() {
    // The list head is a plain static pointer, so each service on it is reported to the collector
    // here.
    for (bleio_service_obj_t* s = retained_services; s != nullptr; s = s->next_retained) {
        gc_collect_ptr(s);
    }
    bleio_gattc_gc_collect();
}
