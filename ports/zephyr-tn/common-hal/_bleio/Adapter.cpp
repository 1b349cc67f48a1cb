/*
 * The adapter on this port's Bluetooth LE host. The host is started at most
 * once per boot and never stopped; `enabled` false only stops scanning and
 * advertising. The advertising flags and the cached connections tuple are
 * single words that the receive work queue's callbacks also clear.
 */
#include "shared-bindings/_bleio/Adapter.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "ports/zephyr-tn/bindings/zephyr_kernel/__init__.h"
#include "ports/zephyr-tn/common-hal/_bleio/Connection.h"
#include "py/argcheck.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "shared-bindings/_bleio/ScanResults.h"
#include "shared-bindings/microcontroller/__init__.h"
#include "shared-module/_bleio/advertising_data.h"
#include "supervisor/shared/bluetooth/bluetooth.h"
#include "supervisor/shared/settings.h"
#include "supervisor/shared/tick.h"
#include "zephyr/bluetooth/bluetooth.h"
#include "zephyr/bluetooth/conn.h"
#include "zephyr/bluetooth/hci.h"
#include "zephyr/settings/settings.h"
#include "supervisor/shared/translate/translate.h"

// Maps the adapter's Python operations onto the host: each entry point checks its arguments, calls
// the host and turns a negative code into an exception. Enabling comes first, as it starts the
// host, loads its settings and sets the name. Advertising state lives in two flags, one telling
// that the advertising was begun through the internal entry point. A scan's results are held
// twice: by the adapter object, which keeps them alive, and by a bare pointer that the receive
// callback follows. That pointer changes only in the critical section.
bleio_adapter_obj_t common_hal_bleio_adapter_obj;
bool bleio_user_services_created;

namespace {

constexpr size_t name_buffer_size = 32;
// Size of the array that the bonds are gathered in before they are erased; collect_bond writes no
// further than this.
constexpr size_t max_bonds = 3;

bool ble_adapter_enabled;
// True from a successful start until a stop or until a connection is made.
std::atomic<bool> ble_advertising;
// Qualifies ble_advertising: such advertising gives way when a program starts its own.
std::atomic<bool> ble_advertising_internal;
// Set when a link comes or goes and consumed by the connections getter, so whoever reports the
// change need not touch the cached tuple.
std::atomic<bool> connections_changed;
bool scan_callbacks_registered;
// The parsed items, the host's records and the bytes behind them are static, so they outlast the
// call that starts advertising. A start is refused while advertising runs, before any of them is
// overwritten.
bleio_ad_item_t adv_items[BLEIO_AD_MAX_ITEMS];
bleio_ad_item_t scan_resp_items[BLEIO_AD_MAX_ITEMS];
bt_data adv_data[BLEIO_AD_MAX_ITEMS];
bt_data scan_resp_data[BLEIO_AD_MAX_ITEMS];
uint8_t adv_data_storage[BLEIO_AD_MAX_BYTES];
uint8_t scan_resp_storage[BLEIO_AD_MAX_BYTES];
// The results the receive callback appends to, written and read in the critical
// section; the adapter's scan_results roots the object.
bleio_scanresults_obj_t* active_scan_results;

// --- the host --------------------------------------------------------------

int ensure_stack_ready() {
    if (bt_is_ready()) {
        return 0;
    }
    int err = bt_enable(nullptr);
    // Already started counts as success, and the settings are then not loaded again. They are
    // loaded only after bt_enable, because the host's stored identity and bonds are restored into
    // a running host.
    if (err == -ZEPHYR_EALREADY) {
        return 0;
    }
    if (err != 0) {
        return err;
    }
    return settings_load();
}

bool address_is_unset(const bt_addr_le_t* addr) {
    static constexpr uint8_t zero[BT_ADDR_SIZE] = {};
    return memcmp(addr->a.val, zero, BT_ADDR_SIZE) == 0;
}

// Identity 0, created when missing; a negative code when it cannot be had.
int read_identity(bt_addr_le_t* addr) {
    // The count goes in as the room in addr and comes back as the number of identities, so it has
    // to be set to 1 again before the second call.
    size_t count = 1;
    bt_id_get(addr, &count);
    if (count != 0 && !address_is_unset(addr)) {
        return 0;
    }
    int id = bt_id_create(nullptr, nullptr);
    if (id < 0) {
        return id;
    }
    count = 1;
    bt_id_get(addr, &count);
    return count == 0 ? -ZEPHYR_EIO : 0;
}

// The name's first 28 bytes, cut where no character is split, so it reads back as a valid str.
int store_name(const char* name, size_t len) {
    char stored[CONFIG_BT_DEVICE_NAME_MAX + 1];
    if (len > CONFIG_BT_DEVICE_NAME_MAX) {
        len = CONFIG_BT_DEVICE_NAME_MAX;
        // name[len] is the first byte left out; while it is a UTF-8 continuation byte (10xxxxxx),
        // the cut lies inside a character. With the limit at 28 and a three-byte character at
        // offsets 27 to 29, name[28] is a continuation, len drops to 27, name[27] is a lead byte,
        // and 27 bytes are kept.
        while (len > 0 && (static_cast<uint8_t>(name[len]) & 0xc0) == 0x80) {
            len--;
        }
    }
    memcpy(stored, name, len);
    stored[len] = '\0';
    return bt_set_name(stored);
}

char hex_digit(uint8_t nibble) {
    return "0123456789abcdef"[nibble & 0xf];
}

// Takes the name from the settings, else builds one whose last four characters are the low two
// address bytes in hex. With val[1] 0xAB and val[0] 0xCD the ending is "abcd". It runs at each
// enabling, so a name set by the program lasts only until the adapter is next enabled.
void reset_name() {
    char name[name_buffer_size];
    if (settings_get_str("ZINNWORTH_BLE_NAME", name, sizeof(name)) != SETTINGS_OK) {
        bt_addr_le_t addr = {};
        read_identity(&addr);
        strcpy(name, "ZINNWORTHxxxx");
        name[9] = hex_digit(addr.a.val[1] >> 4);
        // hex_digit masks to the low four bits, so the whole byte can be passed for its second
        // digit.
        name[10] = hex_digit(addr.a.val[1]);
        name[11] = hex_digit(addr.a.val[0] >> 4);
        name[12] = hex_digit(addr.a.val[0]);
    }
    store_name(name, strlen(name));
}

// --- advertising -----------------------------------------------------------

// The records of one payload as the host's bt_data; -1 when it does not parse.
int parse_payload(const uint8_t* payload, size_t len, bleio_ad_item_t* items, uint8_t* storage, bt_data* out) {
    int count = bleio_ad_parse(payload, len, items, storage);
    for (int i = 0; i < count; i++) {
        out[i] = {items[i].type, items[i].data_len, items[i].data};
    }
    return count;
}

// The controller's transmit power for advertising; the host's answer does not matter.
void set_tx_power(int8_t tx_power) {
    net_buf* buf = bt_hci_cmd_alloc(K_FOREVER);
    if (buf == nullptr) {
        return;
    }
    net_buf_add_u8(buf, 0);
    net_buf_add_le16(buf, 0);
    // The cast keeps the two's complement byte: -4 goes out as 0xFC.
    net_buf_add_u8(buf, static_cast<uint8_t>(tx_power));
    // Sending hands the buffer over to the host, so it is not released here.
    bt_hci_cmd_send_sync(BT_HCI_OP_VS_WRITE_TX_POWER_LEVEL, buf, nullptr);
}

bt_le_adv_param advertising_parameters(bool connectable, bool scannable) {
    bt_le_adv_param param = {};
    param.id = BT_ID_DEFAULT;
    // Connectable wins over scannable: the scan response is still passed to the host, but only the
    // connectable option is set. Both other kinds use the second, slower pair of intervals.
    if (connectable) {
        param.options = BT_LE_ADV_OPT_CONN;
        param.interval_min = BT_GAP_ADV_FAST_INT_MIN_1;
        param.interval_max = BT_GAP_ADV_FAST_INT_MAX_1;
        return param;
    }
    param.options = scannable ? BT_LE_ADV_OPT_SCANNABLE : BT_LE_ADV_OPT_NONE;
    param.interval_min = BT_GAP_ADV_FAST_INT_MIN_2;
    param.interval_max = BT_GAP_ADV_FAST_INT_MAX_2;
    return param;
}

void stop_advertising() {
    // The host is called only when advertising is on; the flags are cleared in either case, so a
    // repeated stop does no harm.
    if (ble_advertising) {
        bt_le_adv_stop();
    }
    ble_advertising = false;
    ble_advertising_internal = false;
}

// --- scanning --------------------------------------------------------------

void scan_recv_cb(const bt_le_scan_recv_info* info, net_buf_simple* buf) {
    bleio_scan_report_t report = {};
    report.connectable = (info->adv_props & BT_GAP_ADV_PROP_CONNECTABLE) != 0;
    report.scan_response = (info->adv_props & BT_GAP_ADV_PROP_SCAN_RESPONSE) != 0;
    report.rssi = info->rssi;
    memcpy(report.address, info->addr->a.val, BLEIO_ADDRESS_BYTES);
    report.address_type = bleio_address_type_from_host(info->addr->type, info->addr->a.val);
    // The report points into the receive buffer without copying, so it holds only for the length
    // of this callback.
    report.data = buf->data;
    report.len = buf->len;
    // Inside the critical section the results cannot be forgotten (and their heap ended) under us.
    common_hal_mcu_disable_interrupts();
    if (active_scan_results != nullptr) {
        shared_module_bleio_scanresults_append(active_scan_results, supervisor_ticks_ms64(), &report);
    }
    common_hal_mcu_enable_interrupts();
}

void scan_timeout_cb() {
    common_hal_mcu_disable_interrupts();
    if (active_scan_results != nullptr) {
        shared_module_bleio_scanresults_set_done(active_scan_results, true);
        // Only the callback's pointer is dropped. The adapter keeps its reference, and the next
        // start_scan sees the results are done and forgets them without stopping a scan.
        active_scan_results = nullptr;
    }
    common_hal_mcu_enable_interrupts();
}

bt_le_scan_cb scan_callbacks = {scan_recv_cb, scan_timeout_cb, {}};

// The pointer is cleared before the adapter's reference: once that reference is gone the collector
// may free the object, and a late report must not reach it.
void forget_scan_results(bleio_adapter_obj_t* self) {
    common_hal_mcu_disable_interrupts();
    active_scan_results = nullptr;
    common_hal_mcu_enable_interrupts();
    self->scan_results = qx_const_none;
}

// A time-out in seconds as units of 10 ms: 0 for none.
uint16_t timeout_units(qx_float_t timeout) {
    if (timeout <= 0) {
        return 0;
    }
    // The range check on the float comes before the conversion, so the product fits an integer.
    // The second check is on the units: 2.5 s gives 250, while 0.004 s rounds to 0 and is refused,
    // since 0 would mean no time-out. The longest is 655.35 s.
    qx_arg_validate_float_range(timeout, 0, 65535, QX_QSTR_timeout);
    return static_cast<uint16_t>(qx_arg_validate_int_range(
        static_cast<qx_int_t>(std::lround(timeout * 100)), 1, 65535, QX_QSTR_timeout));
}

// Scan times are in units of 0.625 ms: 0.1 s becomes 160.
uint16_t scan_units(qx_float_t seconds) {
    return static_cast<uint16_t>(std::lround(seconds / 0.000625f));
}

// --- connecting ------------------------------------------------------------

// Waits for a link being made; raises when it fails.
void wait_for_link(bt_conn* conn) {
    while (true) {
        bt_conn_info info;
        int err = bt_conn_get_info(conn, &info);
        if (err == 0 && info.state == BT_CONN_STATE_CONNECTED) {
            return;
        }
        if (err == 0 && info.state == BT_CONN_STATE_DISCONNECTED) {
            bt_conn_unref(conn);
            qx_raise_bleio_BluetoothError(QX_ERROR_TEXT("Failed to connect: timeout"));
        }
        // Not connected is the expected answer while the link is still being made, so it only
        // leads to another round.
        if (err != 0 && err != -ZEPHYR_ENOTCONN) {
            bt_conn_unref(conn);
            raise_zephyr_error(err);
        }
        if (bleio_wait_step()) {
            // The attempt is cancelled and the reference returned before pending exceptions are
            // handled, as one that is raised leaves this function at once.
            bt_conn_disconnect(conn, BT_HCI_ERR_REMOTE_USER_TERM_CONN);
            bt_conn_unref(conn);
            qx_handle_pending(QX_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS);
        }
    }
}

void collect_bond(const bt_bond_info* info, void* user_data) {
    auto* bonds = static_cast<bt_addr_le_t*>(user_data);
    for (size_t i = 0; i < max_bonds; i++) {
        // An all-zero address marks a free entry, so the caller must pass a zeroed array. When no
        // entry is free the bond is passed over.
        if (address_is_unset(&bonds[i])) {
            bonds[i] = info->addr;
            return;
        }
    }
}

void count_bond(const bt_bond_info*, void* user_data) {
    ++*static_cast<size_t*>(user_data);
}

}  // namespace

// A random address's kind is in its top two bits; an identity or unresolved one counts by them too.
uint8_t bleio_address_type_from_host(uint8_t host_type, const uint8_t bytes[BLEIO_ADDRESS_BYTES]) {
    if (host_type == BT_ADDR_LE_PUBLIC || host_type == BT_ADDR_LE_PUBLIC_ID) {
        return BLEIO_ADDRESS_TYPE_PUBLIC;
    }
    // The address is stored low byte first, so its top bits are in the last byte: 0x12 gives 0
    // (non-resolvable), 0x5A gives 1 (resolvable), 0xC4 gives 3 (static). The value 2 is reported
    // as static too.
    switch (bytes[BLEIO_ADDRESS_BYTES - 1] >> 6) {
        case 0:
            return BLEIO_ADDRESS_TYPE_RANDOM_PRIVATE_NON_RESOLVABLE;
        case 1:
            return BLEIO_ADDRESS_TYPE_RANDOM_PRIVATE_RESOLVABLE;
        default:
            return BLEIO_ADDRESS_TYPE_RANDOM_STATIC;
    }
}

// --- connections' side of the callbacks -------------------------------------

bool bleio_adapter_advertising_was_internal() {
    return ble_advertising_internal;
}

// Only the flags change: the host ends connectable advertising by itself when a link is made, so
// there is nothing to stop.
void bleio_adapter_connection_made() {
    ble_advertising_internal = false;
    ble_advertising = false;
}

void bleio_adapter_connections_changed() {
    connections_changed = true;
}

// --- the module's entry points -----------------------------------------------

void common_hal_bleio_init() {
    common_hal_bleio_adapter_obj.base.type = &bleio_adapter_type;
    // A null field is turned into None because start_scan compares with None alone and would take
    // null for an earlier scan's results. Results already there are kept.
    if (common_hal_bleio_adapter_obj.scan_results == QX_OBJ_NULL) {
        common_hal_bleio_adapter_obj.scan_results = qx_const_none;
    }
    bleio_connection_register_auth_callbacks();
}

// Resets the object's fields alone: the host, the enabled flag and the advertising flags stay as
// they are.
void bleio_reset() {
    common_hal_bleio_adapter_obj.base.type = &bleio_adapter_type;
    common_hal_bleio_adapter_obj.scan_results = qx_const_none;
    common_hal_bleio_adapter_obj.connection_objs = QX_OBJ_NULL;
    bleio_user_services_created = false;
}

void bleio_user_reset() {
    bleio_adapter_obj_t* self = &common_hal_bleio_adapter_obj;
    if (ble_adapter_enabled) {
        common_hal_bleio_adapter_stop_scan(self);
        stop_advertising();
        for (bleio_connection_internal_t& slot : bleio_connections) {
            // Each slot lets go of its Python object, but only links the program made are
            // disconnected; the others stay up.
            slot.connection_obj = qx_const_none;
            // This takes a reference of its own, which keeps the connection valid through the
            // disconnect and is given back right after. Null means the slot has no link.
            bt_conn* conn = slot.user_owned ? bleio_connection_ref_conn(&slot) : nullptr;
            if (conn != nullptr) {
                bt_conn_disconnect(conn, BT_HCI_ERR_REMOTE_USER_TERM_CONN);
                bt_conn_unref(conn);
            }
        }
    }
    self->connection_objs = QX_OBJ_NULL;
    // Needed even after stop_scan, which is skipped when the adapter is disabled.
    forget_scan_results(self);
    bleio_service_unregister_retained();
    supervisor_bluetooth_background();
}

// --- enable, name, address ------------------------------------------------------

void common_hal_bleio_adapter_set_enabled(bleio_adapter_obj_t* self, bool enabled) {
    if (enabled == ble_adapter_enabled) {
        return;
    }
    if (!enabled) {
        common_hal_bleio_adapter_stop_scan(self);
        stop_advertising();
        // Links that are up are not disconnected here, though the connection getters report none
        // while the flag is false.
        ble_adapter_enabled = false;
        return;
    }
    bleio_connection_reset_all();
    raise_zephyr_error(ensure_stack_ready());
    bt_addr_le_t addr;
    raise_zephyr_error(read_identity(&addr));
    // Comes after the identity is known to exist, since the default name is made from its address.
    reset_name();
    // Set last, so that a raise in any step above leaves the adapter disabled and enabling can be
    // tried again.
    ble_adapter_enabled = true;
}

bool common_hal_bleio_adapter_get_enabled(const bleio_adapter_obj_t*) {
    return ble_adapter_enabled;
}

bleio_address_obj_t* common_hal_bleio_adapter_get_address(bleio_adapter_obj_t* self) {
    bt_addr_le_t addr;
    raise_zephyr_error(read_identity(&addr));
    // The address object is part of the adapter, so every call refills and returns the same one.
    self->address.base.type = &bleio_address_type;
    common_hal_bleio_address_construct(&self->address, addr.a.val,
                                       bleio_address_type_from_host(addr.type, addr.a.val));
    return &self->address;
}

size_t bleio_adapter_get_name(char* buffer, size_t length) {
    const char* name = bt_get_name();
    size_t len = strlen(name);
    // Copies at most length bytes and adds no terminator. The full length is returned, so a result
    // above length tells the caller the name was cut.
    memcpy(buffer, name, len < length ? len : length);
    return len;
}

qx_obj_t common_hal_bleio_adapter_get_name(bleio_adapter_obj_t*) {
    const char* name = bt_get_name();
    return qx_obj_new_str(name, strlen(name));
}

void common_hal_bleio_adapter_set_name(bleio_adapter_obj_t*, const char* name, size_t len) {
    raise_zephyr_error(store_name(name, len));
}

// --- advertising ---------------------------------------------------------------

int _common_hal_bleio_adapter_start_advertising(const bleio_advertising_args_t* args) {
    if (args->data_len > BLEIO_AD_MAX_BYTES || args->scan_response_len > BLEIO_AD_MAX_BYTES) {
        return ZEPHYR_EINVAL;
    }
    if (ble_advertising) {
        return ZEPHYR_EBUSY;
    }
    bt_addr_le_t addr;
    if (int err = read_identity(&addr); err != 0) {
        return -err;
    }
    int adv_count = parse_payload(args->data, args->data_len, adv_items, adv_data_storage, adv_data);
    // An empty advertisement is refused, while an empty scan response is allowed and goes to the
    // host as null.
    if (adv_count <= 0) {
        return ZEPHYR_EINVAL;
    }
    int resp_count = parse_payload(args->scan_response, args->scan_response_len, scan_resp_items,
                                   scan_resp_storage, scan_resp_data);
    if (resp_count < 0) {
        return ZEPHYR_EINVAL;
    }
    bt_le_adv_param param = advertising_parameters(args->connectable, resp_count > 0);
    set_tx_power(args->tx_power);
    int err = bt_le_adv_start(&param, adv_data, static_cast<size_t>(adv_count),
                              resp_count > 0 ? scan_resp_data : nullptr, static_cast<size_t>(resp_count));
    if (err != 0) {
        return -err;
    }
    ble_advertising = true;
    // Every start is first marked internal; the program's entry point clears the mark once this
    // has returned 0.
    ble_advertising_internal = true;
    return 0;
}

void common_hal_bleio_adapter_start_advertising(bleio_adapter_obj_t*, const bleio_advertising_args_t* args) {
    if (args->data_len > BLEIO_AD_MAX_BYTES || args->scan_response_len > BLEIO_AD_MAX_BYTES) {
        qx_raise_ValueError(QX_ERROR_TEXT("Data too large for advertisement packet"));
    }
    if (args->timeout != 0 || args->anonymous) {
        qx_raise_NotImplementedError(nullptr);
    }
    // The program's own advertising has to be stopped by the program, whereas internal advertising
    // is stopped here to make way.
    if (ble_advertising && !ble_advertising_internal) {
        raise_zephyr_error(-ZEPHYR_EALREADY);
    }
    if (ble_advertising_internal) {
        stop_advertising();
    }
    int err = _common_hal_bleio_adapter_start_advertising(args);
    if (err == ZEPHYR_EINVAL) {
        qx_raise_ValueError(QX_ERROR_TEXT("Invalid advertising data"));
    }
    // Returns when err is 0, so the internal mark is cleared only after a successful start.
    raise_zephyr_error(-err);
    ble_advertising_internal = false;
}

void common_hal_bleio_adapter_stop_advertising(bleio_adapter_obj_t*) {
    stop_advertising();
}

bool common_hal_bleio_adapter_get_advertising(const bleio_adapter_obj_t*) {
    return ble_advertising;
}

// --- scanning ------------------------------------------------------------------

qx_obj_t common_hal_bleio_adapter_start_scan(bleio_adapter_obj_t* self, const bleio_scan_args_t* args) {
    if (self->scan_results != qx_const_none) {
        auto* previous = static_cast<bleio_scanresults_obj_t*>(QX_OBJ_TO_PTR(self->scan_results));
        if (!shared_module_bleio_scanresults_get_done(previous)) {
            common_hal_bleio_adapter_stop_scan(self);
        }
        forget_scan_results(self);
    }
    bt_le_scan_param param = {};
    param.type = args->active ? BT_LE_SCAN_TYPE_ACTIVE : BT_LE_SCAN_TYPE_PASSIVE;
    param.options = BT_LE_SCAN_OPT_NONE;
    param.interval = scan_units(args->interval);
    param.window = scan_units(args->window);
    // May raise for a time-out out of range, which is why it comes before the new results are
    // created and stored.
    param.timeout = timeout_units(args->timeout);
    bleio_scanresults_obj_t* results = shared_module_bleio_new_scanresults(
        args->buffer_size, args->prefixes_obj, args->prefixes, args->prefix_length, args->minimum_rssi);
    self->scan_results = results;
    common_hal_mcu_disable_interrupts();
    // Published before the scan starts, so that the first report already has somewhere to go.
    active_scan_results = results;
    common_hal_mcu_enable_interrupts();
    if (!scan_callbacks_registered) {
        int err = bt_le_scan_cb_register(&scan_callbacks);
        // Already registered counts as success. The callbacks stay registered from then on, and
        // between scans the null pointer makes them ignore what arrives.
        if (err != 0 && err != -ZEPHYR_EEXIST) {
            forget_scan_results(self);
            raise_zephyr_error(err);
        }
        scan_callbacks_registered = true;
    }
    int err = bt_le_scan_start(&param, nullptr);
    if (err != 0) {
        // Without this the adapter would hold results that are not done, and the next start would
        // try to stop a scan that never ran.
        forget_scan_results(self);
        raise_zephyr_error(err);
    }
    return results;
}

void common_hal_bleio_adapter_stop_scan(bleio_adapter_obj_t* self) {
    if (self->scan_results == qx_const_none || self->scan_results == QX_OBJ_NULL) {
        return;
    }
    // The answer is ignored, so this may be called when the scan has already timed out. A program
    // still holding the results sees them marked done.
    bt_le_scan_stop();
    shared_module_bleio_scanresults_set_done(static_cast<bleio_scanresults_obj_t*>(QX_OBJ_TO_PTR(self->scan_results)),
                                             true);
    forget_scan_results(self);
}

// --- connections -------------------------------------------------------------

bool common_hal_bleio_adapter_get_connected(const bleio_adapter_obj_t*) {
    if (!ble_adapter_enabled) {
        return false;
    }
    for (const bleio_connection_internal_t& slot : bleio_connections) {
        if (slot.conn != nullptr) {
            return true;
        }
    }
    return false;
}

qx_obj_t common_hal_bleio_adapter_get_connections(bleio_adapter_obj_t* self) {
    // The flag is taken before the slots are read: a change that arrives during the build sets it
    // again, and the next call rebuilds the tuple.
    if (connections_changed.exchange(false)) {
        self->connection_objs = QX_OBJ_NULL;
    }
    if (!ble_adapter_enabled) {
        self->connection_objs = QX_OBJ_NULL;
        return qx_const_empty_tuple;
    }
    if (self->connection_objs != QX_OBJ_NULL) {
        return self->connection_objs;
    }
    qx_obj_t items[BLEIO_TOTAL_CONNECTION_COUNT];
    size_t count = 0;
    for (bleio_connection_internal_t& slot : bleio_connections) {
        if (slot.conn != nullptr) {
            items[count++] = bleio_connection_new_from_internal(&slot);
        }
    }
    self->connection_objs = qx_obj_new_tuple(count, items);
    return self->connection_objs;
}

qx_obj_t common_hal_bleio_adapter_connect(bleio_adapter_obj_t* self, const bleio_address_obj_t* address,
                                          qx_float_t timeout) {
    // Ends any scan first, so its results are done even if connecting then fails.
    common_hal_bleio_adapter_stop_scan(self);
    bt_conn_le_create_param create = {};
    create.options = BT_CONN_LE_OPT_NONE;
    create.interval = BT_GAP_SCAN_FAST_INTERVAL;
    // A window equal to the interval makes the controller listen without pauses while it looks for
    // the peer.
    create.window = BT_GAP_SCAN_FAST_INTERVAL;
    create.timeout = timeout_units(timeout);
    // Intervals are in 1.25 ms units and the supervision time-out in 10 ms units: 30 to 50 ms, no
    // latency, 4 s.
    bt_le_conn_param conn_param = {24, 40, 0, 400};
    bt_addr_le_t peer = {};
    // The host tells only public from random here; which kind of random it is follows from the
    // address bits.
    peer.type = address->type == BLEIO_ADDRESS_TYPE_PUBLIC ? BT_ADDR_LE_PUBLIC : BT_ADDR_LE_RANDOM;
    memcpy(peer.a.val, address->bytes, BT_ADDR_SIZE);
    bt_conn* conn = nullptr;
    raise_zephyr_error(bt_conn_le_create(&peer, &create, &conn_param, &conn));
    wait_for_link(conn);
    bleio_connection_internal_t* slot = bleio_connection_track(conn);
    // The reference from bt_conn_le_create is given back whether or not a slot was found; from
    // here on only the slot is used.
    bt_conn_unref(conn);
    if (slot == nullptr) {
        qx_raise_bleio_BluetoothError(QX_ERROR_TEXT("Failed to connect: internal error"));
    }
    // Marks the link as the program's, so bleio_user_reset disconnects it.
    slot->user_owned = true;
    bleio_adapter_connections_changed();
    return bleio_connection_new_from_internal(slot);
}

// --- bonds ---------------------------------------------------------------------

bool common_hal_bleio_adapter_is_bonded_to_central(bleio_adapter_obj_t*) {
    // Starts the host if need be, because stored bonds are known only once its settings are
    // loaded. A host that will not start counts as not bonded.
    if (ensure_stack_ready() != 0) {
        return false;
    }
    size_t count = 0;
    bt_foreach_bond(BT_ID_DEFAULT, count_bond, &count);
    return count != 0;
}

void common_hal_bleio_adapter_erase_bonding(bleio_adapter_obj_t*) {
    if (ensure_stack_ready() != 0) {
        return;
    }
    bt_addr_le_t bonds[max_bonds] = {};
    // The bonds are gathered first and removed afterwards, so the host's list does not change
    // while it is being walked.
    bt_foreach_bond(BT_ID_DEFAULT, collect_bond, bonds);
    for (const bt_addr_le_t& bond : bonds) {
        if (!address_is_unset(&bond)) {
            bt_unpair(BT_ID_DEFAULT, &bond);
        }
    }
    bleio_connection_reset_pairing_all();
}
