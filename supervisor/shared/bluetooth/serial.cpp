/*
 * The BLE serial service. A central writes keystrokes to RX and takes the
 * console's output as notifications of TX. Everything lives in static
 * storage for the whole boot, because the workflow runs between programs
 * when no collected heap exists; only the host's attribute array and the
 * characteristics' values are in the port heap.
 *
 * RX feeds a character buffer that watches for the interrupt character, so
 * Ctrl-C reaches a running program even while it never reads the console,
 * and empties what was typed ahead. TX goes through a packet buffer: output
 * is cut at its outgoing packet length (the link's MTU - 3, at most 512), and
 * pieces written while a notification is in flight join the next one.
 */
#include "supervisor/shared/bluetooth/serial.h"

#include "py/objlist.h"
#include "shared-bindings/_bleio/Characteristic.h"
#include "shared-bindings/_bleio/CharacteristicBuffer.h"
#include "shared-bindings/_bleio/PacketBuffer.h"
#include "shared-bindings/_bleio/Service.h"
#include "supervisor/shared/bluetooth/bluetooth.h"
#include "supervisor/shared/serial.h"
#include "supervisor/shared/version.h"

namespace {

constexpr uint16_t service_uuid16 = 0x0001;
constexpr uint16_t rx_uuid16 = 0x0002;
constexpr uint16_t tx_uuid16 = 0x0003;
constexpr uint16_t version_uuid16 = 0x0100;

constexpr size_t version_len = sizeof supervisor_firmware_version - 1;
static_assert(version_len == 13);

constexpr size_t value_max = 512;
constexpr size_t incoming_size = 256;
constexpr float rx_timeout_s = 0.1f;

constinit bleio_uuid_obj_t service_uuid = {};
constinit bleio_uuid_obj_t rx_uuid = {};
constinit bleio_uuid_obj_t tx_uuid = {};
constinit bleio_uuid_obj_t version_uuid = {};

constinit qx_obj_t characteristic_items[3] = {};
constinit qx_obj_list_t characteristic_list = {{&qx_type_list}, 3, 0, characteristic_items};

constinit bleio_service_obj_t supervisor_ble_tindral_service = {};
constinit bleio_characteristic_obj_t rx_characteristic = {};
constinit bleio_characteristic_obj_t tx_characteristic = {};
constinit bleio_characteristic_obj_t version_characteristic = {};

constinit uint8_t _incoming[incoming_size] = {};
constinit uint8_t _outgoing[2][value_max] = {};
constinit bleio_characteristic_buffer_obj_t _rx_buffer = {};
constinit bleio_packet_buffer_obj_t _tx_packet_buffer = {};

// Set once both buffers exist; read by the console fan-out only (main thread).
bool _enabled = false;

bleio_uuid_obj_t* product_uuid(bleio_uuid_obj_t* uuid, uint16_t uuid16) {
    uuid->base.type = &bleio_uuid_type;
    common_hal_bleio_uuid_construct(uuid, uuid16, supervisor_ble_product_base_uuid);
    return uuid;
}

void add_characteristic(bleio_characteristic_obj_t* characteristic, uint16_t uuid16, bleio_uuid_obj_t* uuid,
                        uint8_t props, bleio_attribute_security_mode_t read_perm,
                        bleio_attribute_security_mode_t write_perm, const char* initial_value,
                        size_t initial_len) {
    characteristic->base.type = &bleio_characteristic_type;
    common_hal_bleio_characteristic_construct(characteristic, &supervisor_ble_tindral_service, 0,
                                              product_uuid(uuid, uuid16), props, read_perm, write_perm,
                                              initial_value == nullptr ? value_max : initial_len,
                                              initial_value != nullptr,
                                              reinterpret_cast<const uint8_t*>(initial_value), initial_len,
                                              qx_const_none);
    // A list made while a program ran would die with its heap; these live for the whole boot.
    characteristic->descriptor_list = QX_OBJ_NULL;
}

void make_service() {
    supervisor_ble_tindral_service.base.type = &bleio_service_type;
    _common_hal_bleio_service_construct(&supervisor_ble_tindral_service, product_uuid(&service_uuid, service_uuid16),
                                        false, QX_OBJ_FROM_PTR(&characteristic_list));
    add_characteristic(&rx_characteristic, rx_uuid16, &rx_uuid,
                       BLEIO_CHAR_PROP_WRITE | BLEIO_CHAR_PROP_WRITE_NO_RESPONSE, SECURITY_MODE_NO_ACCESS,
                       SECURITY_MODE_ENC_NO_MITM, nullptr, 0);
    add_characteristic(&tx_characteristic, tx_uuid16, &tx_uuid, BLEIO_CHAR_PROP_NOTIFY, SECURITY_MODE_ENC_NO_MITM,
                       SECURITY_MODE_NO_ACCESS, nullptr, 0);
    add_characteristic(&version_characteristic, version_uuid16, &version_uuid, BLEIO_CHAR_PROP_READ,
                       SECURITY_MODE_OPEN, SECURITY_MODE_NO_ACCESS, supervisor_firmware_version, version_len);
}

bool rx_ready() {
    return _enabled && !common_hal_bleio_characteristic_buffer_deinited(&_rx_buffer);
}

bool tx_ready() {
    return _enabled && !common_hal_bleio_packet_buffer_deinited(&_tx_packet_buffer);
}

uint8_t channel_read() {
    return static_cast<uint8_t>(ble_serial_read_char());
}

uint32_t channel_write(const char* text, uint32_t len) {
    ble_serial_write(text, len);
    return len;
}

constexpr serial_channel_t ble_channel = {ble_serial_connected, ble_serial_available, channel_read, channel_write,
                                          nullptr};

}  // namespace

void supervisor_start_bluetooth_serial() {
    if (_enabled) {
        return;
    }
    make_service();
    _rx_buffer.base.type = &bleio_characteristic_buffer_type;
    _common_hal_bleio_characteristic_buffer_construct(&_rx_buffer, &rx_characteristic, _incoming, incoming_size,
                                                      rx_timeout_s, nullptr, true);
    _tx_packet_buffer.base.type = &bleio_packet_buffer_type;
    _common_hal_bleio_packet_buffer_construct(&_tx_packet_buffer, &tx_characteristic, nullptr, 0, _outgoing[0],
                                              _outgoing[1], value_max);
    _enabled = true;
    serial_channel_set(serial_slot_t::ble, &ble_channel);
}

bool ble_serial_connected() {
    return tx_ready() && common_hal_bleio_packet_buffer_connected(&_tx_packet_buffer);
}

uint32_t ble_serial_available() {
    return rx_ready() ? common_hal_bleio_characteristic_buffer_rx_characters_available(&_rx_buffer) : 0;
}

char ble_serial_read_char() {
    uint8_t c = 0;
    int err = 0;
    if (!rx_ready() || common_hal_bleio_characteristic_buffer_read(&_rx_buffer, &c, 1, &err) != 1) {
        return static_cast<char>(0xFF);
    }
    return static_cast<char>(c);
}

// A negative count ends the text: no subscribed central, the link gone, or an interrupt pending.
void ble_serial_write(const char* text, size_t len) {
    if (!tx_ready()) {
        return;
    }
    const auto* data = reinterpret_cast<const uint8_t*>(text);
    while (len > 0) {
        qx_int_t room = common_hal_bleio_packet_buffer_get_outgoing_packet_length(&_tx_packet_buffer);
        if (room <= 0) {
            return;
        }
        size_t piece = len < static_cast<size_t>(room) ? len : static_cast<size_t>(room);
        qx_int_t sent = common_hal_bleio_packet_buffer_write(&_tx_packet_buffer, data, piece, nullptr, 0);
        if (sent <= 0) {
            return;
        }
        data += sent;
        len -= static_cast<size_t>(sent);
    }
}
