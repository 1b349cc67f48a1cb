// The simulated USB bus between the device stack stand-in (what the firmware
// calls) and the simulated host (sim/host/usb_host.h). Everything here is the
// wire seen from the host's side: VBUS, bus reset and suspend, standard
// requests, the CDC ACM class requests and bulk data, SCSI commands carried
// by the mass-storage class, and HID reports. Calls are thread-safe; the
// firmware hears of them on its own contexts (messages and UART callbacks on
// the system work queue, disk operations on the mass-storage thread, HID
// callbacks on the USB device thread), as on the board.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tn_sim_usb {

using bytes = std::vector<uint8_t>;

// VBUS on the connector; the device's pull-up (usbd_enable) decides whether a
// host sees it.
void set_vbus(bool present);
bool vbus_present();
bool device_visible();
// Standard requests; nullopt (a stall) while the device is not visible.
void bus_reset();
void suspend();
void resume();
std::optional<bytes> device_descriptor();
std::optional<bytes> configuration_descriptor();
std::optional<bytes> string_descriptor(uint8_t index, uint16_t lang);
bool set_configuration(uint8_t value);
uint8_t configuration();

// CDC ACM ports by class instance: 0 is "cdc_acm_0", 1 is "cdc_acm_1".
struct line_coding {
    uint32_t baud;
    uint8_t stop_bits;  // 0: 1, 1: 1.5, 2: 2
    uint8_t parity;     // 0 none, 1 odd, 2 even, 3 mark, 4 space
    uint8_t data_bits;
};
bool cdc_present(unsigned port);
bool cdc_set_line_coding(unsigned port, const line_coding& coding);
std::optional<line_coding> cdc_get_line_coding(unsigned port);
bool cdc_set_control_lines(unsigned port, bool dtr, bool rts);
// Bulk OUT: the bytes queue behind the port's receive FIFO.
bool cdc_send(unsigned port, const uint8_t* data, size_t len);
// Bulk IN: bytes the device has sent and the host has not taken yet.
bytes cdc_take(unsigned port, size_t max);
// With a receiver set, every byte the device sends goes straight to it (on
// the sending context) and nothing queues; an empty function clears it.
void cdc_set_receiver(unsigned port, std::function<void(const uint8_t*, size_t)> receiver);

// SCSI over the mass-storage class: one command block and its data phase.
struct scsi_result {
    uint8_t status;  // 0 good, 2 check condition
    bytes data;      // data-in phase
    uint8_t sense_key, asc, ascq;
};
std::optional<scsi_result> msc_command(const bytes& cdb, const bytes& data_out);

// HID: the report descriptor, the input reports the device sent (oldest
// first, taken), and the class requests.
std::optional<bytes> hid_report_descriptor();
// The interrupt IN endpoint is polled once per interval: a report is taken
// at the first poll after the previous one's, and stamped with its time.
struct hid_input_report {
    bytes data;
    int64_t board_ns;
};
std::vector<hid_input_report> hid_take_input_reports();
std::optional<int> hid_set_report(uint8_t type, uint8_t id, const bytes& data);
std::optional<bytes> hid_get_report(uint8_t type, uint8_t id, uint16_t len);
bool hid_set_protocol(uint8_t protocol);

}  // namespace tn_sim_usb
