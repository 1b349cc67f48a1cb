/*
 * The BLE workflow. At boot a one-second window (blue blink) decides whether
 * it runs: a press of the boot button that follows a release, or a reset
 * during the window (seen at the next boot through the saved word), asks for
 * discovery: bonds are erased and the board advertises publicly for the whole
 * boot. Otherwise the workflow runs only when a bond exists, and then
 * advertises privately for the bonded central. Once USB is up the adapter is
 * enabled and the file-transfer, serial and guard services are registered
 * once; every workflow step afterwards restarts advertising when no central is
 * connected, or runs the file-transfer step when one is.
 *
 * A step runs on the main thread and, for a new link, on the Bluetooth
 * receive work queue; the flags it shares across the two are atomics.
 */
#include "supervisor/shared/bluetooth/bluetooth.h"

#include <atomic>
#include <cstring>

#include "board/build_settings.h"
#include "ports/zephyr-tn/common-hal/_bleio/Connection.h"
#include "py/objlist.h"
#include "shared-bindings/_bleio/Adapter.h"
#include "shared-bindings/_bleio/Characteristic.h"
#include "shared-bindings/_bleio/Service.h"
#include "shared-bindings/microcontroller/Processor.h"
#include "supervisor/port.h"
#include "supervisor/shared/bluetooth/file_transfer.h"
#include "supervisor/shared/bluetooth/serial.h"
#include "supervisor/shared/serial.h"
#include "supervisor/shared/settings.h"
#include "supervisor/shared/status_bar.h"
#include "supervisor/shared/status_leds.h"
#include "supervisor/shared/tick.h"
#include "supervisor/shared/translate/translate.h"

namespace {

enum workflow_state_t : uint8_t { WORKFLOW_UNDECIDED = 0, WORKFLOW_ENABLED = 1, WORKFLOW_DISABLED = 2 };

// The saved word is the workflow's own when its outer bytes are BB; the
// middle bytes then carry a discovery request.
constexpr uint32_t own_word_mask = 0xFF0000FF;
constexpr uint32_t own_word_tag = 0xBB0000BB;
constexpr uint32_t window_word = 0xBB0001BB;

constexpr uint64_t window_ms = 1000;
constexpr uint64_t blink_period_ms = 150;
constexpr uint64_t blink_on_ms = 51;
constexpr uint32_t window_blue = 0x0000FF;

constexpr uint8_t lo(uint32_t v) {
    return static_cast<uint8_t>(v & 0xFF);
}
constexpr uint8_t byte_of(uint32_t v, int n) {
    return lo(v >> (8 * n));
}

constexpr uint8_t public_advertising_data[] = {
    0x02, 0x01, 0x06,  // flags: LE general discoverable, no BR/EDR
    0x02, 0x0A, 0xEC,  // TX power -20 dBm
    0x03, 0x02, lo(tn_board_ble_file_service_uuid16), byte_of(tn_board_ble_file_service_uuid16, 1),
    0x0E, 0xFF, lo(tn_board_ble_company_id), byte_of(tn_board_ble_company_id, 1), 0x0A, 0x04, 0x00,
    lo(tn_board_usb_vid), byte_of(tn_board_usb_vid, 1), 0x00, 0x00,
    lo(tn_board_usb_pid), byte_of(tn_board_usb_pid, 1), 0x00, 0x00,
    0x05, 0x08, 'Z', 'I', 'N', 'N',  // shortened local name
};
static_assert(sizeof(public_advertising_data) == 31);

constexpr uint8_t private_advertising_data[] = {0x02, 0x01, 0x06, 0x02, 0x0A, 0x00};

constexpr size_t scan_response_name_max = 29;
uint8_t tindral_scan_response_data[31];
size_t scan_response_len;

bool ble_workflow_setting = true;
uint8_t workflow_state = WORKFLOW_UNDECIDED;
std::atomic<bool> boot_in_discovery_mode{false};
bool ble_started = false;
std::atomic<bool> advertising{false};
std::atomic<bool> _private_advertising{false};
std::atomic<bool> was_connected{false};
std::atomic<bool> _last_advertising{false};
std::atomic<bool> _last_connected{false};

// The guard: one characteristic that only an encrypted link may read, so a
// central that reads it has to pair.
bleio_uuid_obj_t guard_service_uuid;
bleio_uuid_obj_t guard_characteristic_uuid;
qx_obj_t guard_items[1];
qx_obj_list_t guard_list = {{&qx_type_list}, 1, 0, guard_items};
bleio_service_obj_t guard_service;
bleio_characteristic_obj_t guard_characteristic;

// Bits 8-23 of the workflow's own saved word, else 0.
uint32_t discovery_request(uint32_t word) {
    return (word & own_word_mask) == own_word_tag ? (word >> 8) & 0xFFFF : 0;
}

bool reset_rules_out_workflow(mcu_reset_reason_t reason) {
    return reason == MCU_RESET_REASON_BROWNOUT || reason == MCU_RESET_REASON_WATCHDOG ||
           reason == MCU_RESET_REASON_RESCUE_DEBUG;
}

workflow_state_t state_for_bonds(bool bonded) {
    return boot_in_discovery_mode || bonded ? WORKFLOW_ENABLED : WORKFLOW_DISABLED;
}

// A stored request selects discovery and is used up; otherwise the word is
// armed so that a reset during the window asks for discovery at the next
// boot. Returns the word to put back after the window.
uint32_t take_discovery_request() {
    uint32_t saved = port_get_saved_word();
    if (discovery_request(saved) != 0) {
        boot_in_discovery_mode = true;
        return 0;
    }
    port_set_saved_word(window_word);
    return saved;
}

// Blinks blue until the window ends; a press after a release selects
// discovery (solid blue) and restarts the window.
void run_window() {
    uint64_t start = supervisor_ticks_ms64();
    bool released = false;
    for (uint64_t now = start; now - start < window_ms; now = supervisor_ticks_ms64()) {
        bool on = boot_in_discovery_mode || (now - start) % blink_period_ms < blink_on_ms;
        new_status_color(on ? window_blue : STATUS_COLOR_OFF);
        if (!port_boot_button_pressed()) {
            released = true;
        } else if (released && !boot_in_discovery_mode) {
            boot_in_discovery_mode = true;
            start = supervisor_ticks_ms64();
        }
    }
}

void build_scan_response() {
    char* name = reinterpret_cast<char*>(tindral_scan_response_data + 2);
    size_t len = bleio_adapter_get_name(name, scan_response_name_max);
    if (len <= scan_response_name_max) {
        tindral_scan_response_data[0] = static_cast<uint8_t>(len + 1);
        tindral_scan_response_data[1] = 0x09;  // complete local name
        scan_response_len = len + 2;
        return;
    }
    tindral_scan_response_data[0] = 30;
    tindral_scan_response_data[1] = 0x08;  // shortened local name
    scan_response_len = sizeof(tindral_scan_response_data);
}

void build_guard_service() {
    common_hal_bleio_uuid_construct(&guard_service_uuid, 0x0004, supervisor_ble_product_base_uuid);
    common_hal_bleio_uuid_construct(&guard_characteristic_uuid, 0x0005, supervisor_ble_product_base_uuid);
    guard_service.base.type = &bleio_service_type;
    _common_hal_bleio_service_construct(&guard_service, &guard_service_uuid, false, &guard_list);
    guard_characteristic.base.type = &bleio_characteristic_type;
    common_hal_bleio_characteristic_construct(&guard_characteristic, &guard_service, 0, &guard_characteristic_uuid,
                                              BLEIO_CHAR_PROP_READ, SECURITY_MODE_ENC_NO_MITM,
                                              SECURITY_MODE_NO_ACCESS, 1, true, nullptr, 0, qx_const_none);
}

// Starting while the workflow's own advertisement still runs (a program's
// start and end) answers busy: the radio advertises, so the flag says so.
bool advertising_started(int err) {
    constexpr int busy = 16;
    return err == 0 || (err == busy && common_hal_bleio_adapter_get_advertising(&common_hal_bleio_adapter_obj) &&
                        bleio_adapter_advertising_was_internal());
}

void start_workflow_advertising() {
    bool bonded = common_hal_bleio_adapter_is_bonded_to_central(&common_hal_bleio_adapter_obj);
    bleio_advertising_args_t args = {true, bonded, 0, static_cast<qx_float_t>(0.1), private_advertising_data,
                                     sizeof(private_advertising_data), nullptr, 0, 0, nullptr};
    if (!bonded) {
        if (!boot_in_discovery_mode) {
            return;
        }
        build_scan_response();
        args.data = public_advertising_data;
        args.data_len = sizeof(public_advertising_data);
        args.scan_response = tindral_scan_response_data;
        args.scan_response_len = scan_response_len;
        args.tx_power = -20;
    }
    _private_advertising = bonded;
    bool started = advertising_started(_common_hal_bleio_adapter_start_advertising(&args));
    if (started != advertising) {
        advertising = started;
        supervisor_status_bar_request_update(false);
    }
}

}  // namespace

void supervisor_bluetooth_init() {
    ble_workflow_setting = true;
    settings_get_bool("ZINNWORTH_BLE_WORKFLOW", &ble_workflow_setting);
    if (!ble_workflow_setting) {
        return;
    }
    boot_in_discovery_mode = false;
    mcu_reset_reason_t reason = common_hal_mcu_processor_get_reset_reason();
    if (reset_rules_out_workflow(reason)) {
        return;
    }
    common_hal_bleio_init();
    uint32_t restore = take_discovery_request();
    status_led_init();
    bool bonded = common_hal_bleio_adapter_is_bonded_to_central(&common_hal_bleio_adapter_obj);
    // A wake from deep sleep has no one at the button: no window, no erase.
    if (reason != MCU_RESET_REASON_DEEP_SLEEP_ALARM) {
        run_window();
        if (boot_in_discovery_mode) {
            common_hal_bleio_adapter_erase_bonding(&common_hal_bleio_adapter_obj);
        }
    }
    workflow_state = state_for_bonds(bonded);
    new_status_color(STATUS_COLOR_OFF);
    status_led_deinit();
    port_set_saved_word(restore);
}

void supervisor_start_bluetooth() {
    if (workflow_state != WORKFLOW_ENABLED) {
        return;
    }
    if (ble_started) {
        supervisor_bluetooth_background();
        return;
    }
    common_hal_bleio_adapter_set_enabled(&common_hal_bleio_adapter_obj, true);
    supervisor_start_bluetooth_file_transfer();
    supervisor_start_bluetooth_serial();
    build_guard_service();
    ble_started = true;
    supervisor_bluetooth_background();
    supervisor_status_bar_request_update(false);
}

void supervisor_bluetooth_background() {
    if (!ble_started) {
        return;
    }
    bool connected = common_hal_bleio_adapter_get_connected(&common_hal_bleio_adapter_obj);
    if (was_connected && connected) {
        advertising = false;
        supervisor_bluetooth_file_transfer_background();
        return;
    }
    if (was_connected) {
        supervisor_bluetooth_file_transfer_disconnected();
    }
    if (connected != was_connected) {
        supervisor_status_bar_request_update(false);
    }
    was_connected = connected;
    if (connected) {
        advertising = false;
        supervisor_bluetooth_file_transfer_background();
        return;
    }
    if (workflow_state != WORKFLOW_ENABLED || common_hal_bleio_adapter_get_connected(&common_hal_bleio_adapter_obj)) {
        return;
    }
    start_workflow_advertising();
}

bool supervisor_bluetooth_discovery_mode() {
    return boot_in_discovery_mode;
}

void supervisor_bluetooth_enable_workflow() {
    if (ble_workflow_setting && workflow_state != WORKFLOW_DISABLED) {
        workflow_state = WORKFLOW_ENABLED;
    }
}

void supervisor_bluetooth_disable_workflow() {
    workflow_state = WORKFLOW_DISABLED;
}

bool supervisor_bluetooth_workflow_is_enabled() {
    return workflow_state == WORKFLOW_ENABLED;
}

void supervisor_bluetooth_status() {
    serial_write("BLE:");
    if (advertising && _private_advertising) {
        serial_write_compressed(QX_ERROR_TEXT("Reconnecting"));
    } else if (advertising) {
        serial_write_substring(reinterpret_cast<const char*>(tindral_scan_response_data + 2),
                               static_cast<uint32_t>(scan_response_len - 2));
    } else if (was_connected) {
        serial_write_compressed(QX_ERROR_TEXT("Ok"));
    } else {
        serial_write_compressed(QX_ERROR_TEXT("Off"));
    }
    _last_connected = was_connected.load();
    _last_advertising = advertising.load();
}

bool supervisor_bluetooth_status_dirty() {
    return advertising != _last_advertising || was_connected != _last_connected;
}
