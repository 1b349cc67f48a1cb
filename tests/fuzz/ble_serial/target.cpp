// The BLE serial service fed by a hostile central on one link, with the
// console reading and writing in between. The first byte sets the link's
// security (bits 0-1), its keys (bit 2) and whether Ctrl-C is armed (bit 3),
// as while a program runs. Then records: a byte below 0x80 is the length of
// an ATT PDU that follows, sent to the board; 0x80-0xBF writes that many x 8
// bytes of console output; 0xC0-0xFF reads that many console bytes. The ring
// never holds more than its 256 bytes, an armed Ctrl-C never reaches the
// console as a byte, and the link's checks abort on a notification that
// does not fit its MTU.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ports/zephyr-tn/common-hal/_bleio/bleio.h"
#include "py/state.h"
#include "shared/runtime/interrupt_char.h"
#include "sim/rtos/bluetooth/gatt_internal.h"
#include "supervisor/shared/bluetooth/serial.h"
#include "supervisor/shared/serial.h"
#include "tests/fuzz/att_server/fuzz_link.h"
#include "tests/fuzz/support.h"

namespace {

constexpr uint32_t ring_size = 256;

void check_available() {
    if (ble_serial_available() > ring_size || serial_bytes_available() != ble_serial_available()) {
        abort();
    }
}

void read_console(size_t count, bool armed) {
    for (size_t i = 0; i < count && ble_serial_available() > 0; i++) {
        if (static_cast<uint8_t>(serial_read()) == 0x03 && armed) {
            abort();
        }
    }
}

void write_console(size_t len) {
    std::vector<char> text(len);
    for (size_t i = 0; i < len; i++) {
        text[i] = static_cast<char>('a' + i % 26);
    }
    serial_write_substring(text.data(), static_cast<uint32_t>(len));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tn_fuzz_start();
    tn_bt_att_reset();
    fuzz_link_reset(1, false);
    tn_bt_att_link_up(&fuzz_link);
    // The link counts as a connection of the board's, so console output is notified on it.
    bleio_connections[0].conn = fuzz_link.conn;
    supervisor_start_bluetooth_serial();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    fuzz_link.security = uint8_t(1 + (data[0] & 3));
    fuzz_link.has_keys = (data[0] & 4) != 0;
    tn_bt_att_security_changed(&fuzz_link);
    bool armed = (data[0] & 8) != 0;
    qx_hal_set_interrupt_char(armed ? 3 : -1);
    for (size_t i = 1; i < size;) {
        uint8_t op = data[i++];
        if (op < 0x80) {
            size_t len = op < size - i ? op : size - i;
            tn_bt_att_receive(&fuzz_link, data + i, uint16_t(len));
            i += len;
        } else if (op < 0xC0) {
            write_console(size_t(op & 0x3F) * 8);
        } else {
            read_console(op & 0x3F, armed);
        }
        check_available();
    }
    read_console(ring_size, armed);
    if (ble_serial_available() != 0) {
        abort();
    }
    qx_hal_set_interrupt_char(-1);
    QX_STATE_THREAD(qx_pending_exception) = nullptr;
    return 0;
}
