/*
 * The simulated USB host: what a computer does with the board's USB port.
 * It plugs the board in (VBUS), enumerates it (reset, descriptors, selects
 * configuration 1) and parses what it read, drives each CDC port (line
 * coding, DTR/RTS, bytes both ways), speaks SCSI to the drive and exchanges
 * HID reports. Everything here goes over the simulated bus (sim/rtos/
 * sim_usb.h); calls are thread-safe and may block while the firmware answers.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sim/rtos/sim_usb.h"

namespace tn_usb_host {

using bytes = std::vector<uint8_t>;
using tn_sim_usb::line_coding;
using tn_sim_usb::scsi_result;

struct endpoint {
    uint8_t address;
    uint8_t attributes;
    uint16_t max_packet;
    uint8_t interval;
};

struct interface {
    uint8_t number;
    uint8_t cls, subclass, protocol;
    std::vector<bytes> class_descriptors;  // between the interface and its endpoints
    std::vector<endpoint> endpoints;
};

struct association {
    uint8_t first_interface, count;
    uint8_t cls, subclass, protocol;
};

struct device_info {
    bytes device_descriptor;
    bytes configuration_descriptor;
    uint16_t vid, pid, bcd_usb;
    uint8_t cls, subclass, protocol, max_packet0, configurations;
    std::string manufacturer, product, serial;
    uint16_t language;
    uint8_t attributes, max_power, configuration_value;
    std::vector<association> associations;
    std::vector<interface> interfaces;
};

// A configuration descriptor as a host reads it; nullopt when its lengths
// do not add up.
std::optional<device_info> parse(const bytes& device_descriptor, const bytes& configuration_descriptor);

void attach();
void detach();
// Waits up to `timeout_ms` for the device to appear, then resets it, reads
// and parses its descriptors and selects configuration 1.
std::optional<device_info> enumerate(int timeout_ms = 2000);
// As a terminal program opens a CDC port on a device just plugged in: an
// enumeration, then DTR and RTS raised, with no other request in between.
bool open_port(unsigned port, int timeout_ms);
void suspend();
void resume();
bool configured();

// CDC ports: 0 the console function, 1 the data function.
bool cdc_present(unsigned port);
bool set_line_coding(unsigned port, const line_coding& coding);
std::optional<line_coding> get_line_coding(unsigned port);
bool set_control_lines(unsigned port, bool dtr, bool rts);
bool cdc_write(unsigned port, const bytes& data);
bool cdc_write(unsigned port, const std::string& text);
// What the device sent and nobody took yet (at most `max` bytes).
bytes cdc_read(unsigned port, size_t max = SIZE_MAX);
// Reads until `text` has arrived or `timeout_ms` passed; everything read.
std::string cdc_read_until(unsigned port, const std::string& text, int timeout_ms);
void cdc_on_receive(unsigned port, std::function<void(const uint8_t*, size_t)> receiver);

// SCSI to the drive.
std::optional<scsi_result> scsi(const bytes& cdb, const bytes& data_out = {});
struct inquiry_data {
    uint8_t device_type;
    bool removable;
    std::string vendor, product, revision;
};
std::optional<inquiry_data> inquiry();
std::optional<scsi_result> test_unit_ready();
// Sector count and size.
std::optional<std::pair<uint32_t, uint32_t>> read_capacity();
std::optional<bytes> read10(uint32_t lba, uint16_t count);
std::optional<scsi_result> write10(uint32_t lba, const bytes& data);
std::optional<scsi_result> prevent_removal(bool prevent);
std::optional<bool> write_protected();
std::optional<scsi_result> eject();
std::optional<scsi_result> load();

// HID.
std::optional<bytes> hid_report_descriptor();
using tn_sim_usb::hid_input_report;
std::vector<hid_input_report> hid_input_reports();
// SET_REPORT and GET_REPORT with the report type of the request (1 input,
// 2 output, 3 feature); the device's answer, nullopt when it has no HID.
std::optional<int> hid_set_report(uint8_t type, uint8_t id, const bytes& data);
std::optional<bytes> hid_get_report(uint8_t type, uint8_t id, uint16_t len);
bool hid_set_protocol(uint8_t protocol);

}  // namespace tn_usb_host
