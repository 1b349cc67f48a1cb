/*
 * The records _bleio's files share on this port, and the calls one part of
 * the module makes on another. The host's own types stay opaque here: only
 * the port's implementation files include the host headers.
 *
 * Connection slots: five, one per link the host allows. A slot holds a host
 * reference on its link from the moment it is tracked until the host reports
 * the disconnection. The receive work queue writes `conn`, `pair_status` and
 * `sec_err`; the main thread only polls them, so they are atomics here (one
 * core on the board: plain bytes there).
 */
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "py/obj.h"
#include "py/raise.h"

struct bt_conn;
struct bt_uuid;

// --- UUID -------------------------------------------------------------------

// uuid128 is little-endian (byte 0 is the text form's last byte); bytes 12-13
// always hold uuid16, and a 16-bit UUID is zero elsewhere.
struct bleio_uuid_obj_t {
    qx_obj_base_t base;
    uint8_t uuid128[16];
    uint8_t size;  // 2 or 16 bytes
    uint16_t uuid16;
};

extern const qx_obj_type_t bleio_uuid_type;

// uuid128 null: a 16-bit UUID; else the 16 bytes with bytes 12-13 replaced by uuid16.
void common_hal_bleio_uuid_construct(bleio_uuid_obj_t* self, uint32_t uuid16, const uint8_t* uuid128);
uint32_t common_hal_bleio_uuid_get_uuid16(const bleio_uuid_obj_t* self);
void common_hal_bleio_uuid_get_uuid128(const bleio_uuid_obj_t* self, uint8_t uuid128[16]);
// 16 or 128.
uint32_t common_hal_bleio_uuid_get_size(const bleio_uuid_obj_t* self);
// Writes 2 bytes (uuid16 little-endian) or the 16 bytes.
void common_hal_bleio_uuid_pack_into(const bleio_uuid_obj_t* self, uint8_t* buf);
bool bleio_uuid_equal(const bleio_uuid_obj_t* a, const bleio_uuid_obj_t* b);
// A new UUID from the host's form (16- or 128-bit; a 32-bit one is widened to 128).
bleio_uuid_obj_t* bleio_uuid_from_zephyr(const struct bt_uuid* uuid);

// --- Address ----------------------------------------------------------------

enum : uint8_t {
    BLEIO_ADDRESS_TYPE_PUBLIC = 0,
    BLEIO_ADDRESS_TYPE_RANDOM_STATIC = 1,
    BLEIO_ADDRESS_TYPE_RANDOM_PRIVATE_RESOLVABLE = 2,
    BLEIO_ADDRESS_TYPE_RANDOM_PRIVATE_NON_RESOLVABLE = 3,
};
constexpr size_t BLEIO_ADDRESS_BYTES = 6;

// bytes: least significant first.
struct bleio_address_obj_t {
    qx_obj_base_t base;
    uint8_t type;
    uint8_t bytes[BLEIO_ADDRESS_BYTES];
};

extern const qx_obj_type_t bleio_address_type;

void common_hal_bleio_address_construct(bleio_address_obj_t* self, const uint8_t* bytes, uint8_t type);
const uint8_t* common_hal_bleio_address_get_bytes(const bleio_address_obj_t* self);
uint8_t common_hal_bleio_address_get_type(const bleio_address_obj_t* self);
// The address type of a host address: 0 public; a random one by its top two bits.
uint8_t bleio_address_type_from_host(uint8_t host_type, const uint8_t bytes[BLEIO_ADDRESS_BYTES]);

// --- Connections ------------------------------------------------------------

constexpr size_t BLEIO_TOTAL_CONNECTION_COUNT = 5;

enum bleio_pair_status_t : uint8_t {
    PAIR_NOT_PAIRED = 0,
    PAIR_WAITING = 1,
    PAIR_PAIRED = 2,
};

struct bleio_connection_internal_t {
    std::atomic<struct bt_conn*> conn;  // null: free slot
    qx_obj_t connection_obj;            // the slot's Connection, or None
    std::atomic<uint8_t> pair_status;
    std::atomic<uint8_t> sec_err;
    bool user_owned;
};

struct bleio_connection_obj_t {
    qx_obj_base_t base;
    bleio_connection_internal_t* connection;  // null once the link is gone
    uint8_t disconnect_reason;
};

extern const qx_obj_type_t bleio_connection_type;
extern bleio_connection_internal_t bleio_connections[BLEIO_TOTAL_CONNECTION_COUNT];

// The slot holding a host link, or null.
bleio_connection_internal_t* bleio_connection_find_by_conn(const struct bt_conn* conn);
// The slot's Connection object (made on first use); None for no slot.
qx_obj_t bleio_connection_new_from_internal(bleio_connection_internal_t* slot);
bool common_hal_bleio_connection_get_connected(const bleio_connection_obj_t* self);
// Raises ConnectionError when the link is gone.
void bleio_connection_ensure_connected(const bleio_connection_obj_t* self);
// ATT MTU - 3 of the slot's link; 20 without one.
uint16_t bleio_connection_get_max_packet_length(const bleio_connection_internal_t* slot);
// A host reference to the slot's link (the caller drops it), or null when there is none.
struct bt_conn* bleio_connection_ref_conn(const bleio_connection_internal_t* slot);
// Forgets the adapter's cached tuple of connections.
void bleio_adapter_connections_changed();

// --- Exceptions -------------------------------------------------------------

extern const qx_obj_type_t qx_type_bleio_BluetoothError;
extern const qx_obj_type_t qx_type_bleio_RoleError;
extern const qx_obj_type_t qx_type_bleio_SecurityError;

[[noreturn]] void qx_raise_bleio_BluetoothError(qx_rom_error_text_t fmt, ...);
[[noreturn]] void qx_raise_bleio_SecurityError(qx_rom_error_text_t fmt, ...);

// --- Background -------------------------------------------------------------

// One step of the main thread's wait loops: background callbacks run; true
// when an interrupt is pending and the wait must end.
bool bleio_wait_step();
// Queues the adapter's background work (the workflow step) from any context.
void bleio_request_bluetooth_background();

// Set when a program makes a Service; cleared at each program's start.
extern bool bleio_user_services_created;

// --- Provided by the GATT layer (services, characteristics, buffers) -------

// The services a program registered: removed at its end, kept alive meanwhile.
void bleio_service_unregister_retained();
void bleio_service_gc_collect();
// A disconnect ends a running discovery with "not connected".
void bleio_connection_discovery_abort();
// whitelist: None or an iterable of UUIDs; returns a tuple of Services.
qx_obj_t common_hal_bleio_connection_discover_remote_services(bleio_connection_obj_t* self, qx_obj_t whitelist);
