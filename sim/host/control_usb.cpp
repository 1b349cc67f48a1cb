/*
 * Control-socket commands for the simulated USB host. Block and byte data
 * travel as base64 ("data"); console text may be given as "text" instead.
 * Every command answers {"ok": false, "error": ...} when the device does
 * not answer (not plugged in, not configured, function absent) instead of
 * pretending success.
 *
 *   usb_attach, usb_detach, usb_suspend, usb_resume
 *   usb_enumerate {timeout_ms?} -> device fields, interfaces, raw descriptors (hex)
 *   cdc_line_coding {port, baud?, stop_bits?, parity?, data_bits?} -> the coding in force
 *   cdc_control_lines {port, dtr, rts}
 *   cdc_write {port, data | text}, cdc_read {port, max?} -> {data, text}
 *   msc_inquiry, msc_test_unit_ready, msc_capacity, msc_write_protected
 *   msc_read {lba, count} -> {data}, msc_write {lba, data} -> scsi status
 *   msc_prevent {prevent}, msc_eject, msc_load, msc_scsi {cdb (hex), data?}
 *   hid_report_descriptor, hid_input_reports -> {reports: [{data, t_ms}]} (taken),
 *   hid_set_report {id, data, type?: output | feature} -> {result: the device's code},
 *   hid_get_report {id, length, type?: input | feature}, hid_set_protocol {protocol: 0 boot, 1 report}
 */
#include <cstring>
#include <string>

#include "sim/host/control.h"
#include "sim/host/request_fields.h"
#include "sim/host/usb_host.h"

namespace {

namespace host = tn_usb_host;
using bytes = std::vector<uint8_t>;

// Two lower-case digits for each byte, high nibble first, with no separators: the bytes 0x12, 0x01
// become "1201". Empty input gives an empty string.
std::string to_hex(const bytes& in) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : in) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Inverse of to_hex, throwing control_error instead of returning a partial result. The odd-length
// test has to come first, because the loop reads in[i + 1] without another bounds check. The error
// texts name the cdb because cmd_scsi is the caller.
bytes from_hex(const std::string& in) {
    if (in.size() % 2 != 0) {
        throw control_error("cdb is not hex");
    }
    auto digit = [](char c) {
        // Setting bit 0x20 folds upper case to lower: 'A' (0x41) becomes 'a' (0x61), found at
        // index 10. The digits '0' to '9' already have that bit and stay as they are.
        const char* p = strchr("0123456789abcdef", c | 0x20);
        if (c == 0 || p == nullptr) {
            throw control_error("cdb is not hex");
        }
        return static_cast<uint8_t>(p - "0123456789abcdef");
    };
    bytes out;
    for (size_t i = 0; i < in.size(); i += 2) {
        // The first digit of a pair is the high nibble: "2A" gives 2 << 4 | 10 = 42.
        out.push_back(static_cast<uint8_t>(digit(in[i]) << 4 | digit(in[i + 1])));
    }
    return out;
}

// A request without "port" means port 0. The range is checked here, so the CDC commands reject
// port 2 or above before any host call is made.
unsigned port_of(const control_json& req) {
    unsigned port = control_field_or<unsigned>(req, "port", 0);
    if (port > 1) {
        throw control_error("port must be 0 or 1");
    }
    return port;
}

// Marks a reply as successful. The reply is taken by value, so a handler can pass its fields as a
// temporary; with no argument the answer is just {"ok": true}.
control_json ok(control_json reply = control_json::object()) {
    reply["ok"] = true;
    return reply;
}

// Turns a missing answer into a control_error such as "HID: no answer from the device". Handlers
// that hold an optional must call this before dereferencing it.
void require(bool answered, const char* what) {
    if (!answered) {
        throw control_error(std::string(what) + ": no answer from the device");
    }
}

// Common reply of the commands that hand back a SCSI result. "ok" says only that the device
// answered: a command it refused still has "ok" true, and the caller must look at status and the
// sense fields to see the failure.
control_json scsi_reply(const std::optional<host::scsi_result>& r) {
    require(r.has_value(), "mass storage");
    return ok({{"status", r->status},
               {"sense_key", r->sense_key},
               {"asc", r->asc},
               {"ascq", r->ascq},
               {"data", control_base64(r->data)}});
}

// Like detach, suspend and resume below, this looks for no answer from the device: "ok" means that
// the host call returned. usb_enumerate is the command that shows whether a device is there.
control_json cmd_attach(const control_json&) {
    host::attach();
    return ok();
}

control_json cmd_detach(const control_json&) {
    host::detach();
    return ok();
}

control_json cmd_suspend(const control_json&) {
    host::suspend();
    return ok();
}

control_json cmd_resume(const control_json&) {
    host::resume();
    return ok();
}

control_json cmd_enumerate(const control_json& req) {
    auto d = host::enumerate(control_field_or<int>(req, "timeout_ms", 2000));
    require(d.has_value(), "enumeration");
    control_json interfaces = control_json::array();
    for (const auto& i : d->interfaces) {
        interfaces.push_back(
            {{"number", i.number}, {"class", i.cls}, {"subclass", i.subclass}, {"protocol", i.protocol}});
    }
    // "class" at the device level is an array of class, subclass and protocol, while each entry of
    // "interfaces" has them under separate keys.
    return ok({{"vid", d->vid},
               {"pid", d->pid},
               {"class", {d->cls, d->subclass, d->protocol}},
               {"manufacturer", d->manufacturer},
               {"product", d->product},
               {"serial", d->serial},
               {"attributes", d->attributes},
               {"max_power", d->max_power},
               {"interfaces", interfaces},
               {"device_descriptor", to_hex(d->device_descriptor)},
               {"configuration_descriptor", to_hex(d->configuration_descriptor)}});
}

// A set answers with the coding the device accepted, not with a second read:
// the device may act on the coding at once (the 1200-baud touch leaves the
// bus), and a read after that would report the accepted set as unanswered.
host::line_coding line_coding_of(const control_json& req) {
    unsigned port = port_of(req);
    // "baud" decides between reading and setting. Without it the request is a read, and any
    // stop_bits, parity or data_bits in it are ignored.
    if (!req.contains("baud")) {
        auto now = host::get_line_coding(port);
        require(now.has_value(), "line coding");
        return *now;
    }
    // Fields left out take fixed defaults, not the values in force: a request with only "baud"
    // sets 8 data bits even if the port was using 7.
    host::line_coding coding{control_field<uint32_t>(req, "baud"), control_field_or<uint8_t>(req, "stop_bits", 0),
                             control_field_or<uint8_t>(req, "parity", 0), control_field_or<uint8_t>(req, "data_bits", 8)};
    require(host::set_line_coding(port, coding), "line coding");
    return coding;
}

control_json cmd_line_coding(const control_json& req) {
    host::line_coding now = line_coding_of(req);
    return ok({{"baud", now.baud}, {"stop_bits", now.stop_bits}, {"parity", now.parity}, {"data_bits", now.data_bits}});
}

control_json cmd_control_lines(const control_json& req) {
    // Both lines go out in one call and neither has a default here, so a caller that changes one
    // states the other again.
    require(host::set_control_lines(port_of(req), control_field<bool>(req, "dtr"), control_field<bool>(req, "rts")), "control lines");
    return ok();
}

control_json cmd_cdc_write(const control_json& req) {
    require(host::cdc_write(port_of(req), control_data(req)), "CDC port");
    return ok();
}

control_json cmd_cdc_read(const control_json& req) {
    // Without "max" the read has no limit. An empty result is a normal answer, with empty "data"
    // and "text".
    bytes got = host::cdc_read(port_of(req), control_field_or<size_t>(req, "max", SIZE_MAX));
    return ok({{"data", control_base64(got)}, {"text", std::string(got.begin(), got.end())}});
}

control_json cmd_inquiry(const control_json&) {
    auto id = host::inquiry();
    require(id.has_value(), "mass storage");
    return ok({{"vendor", id->vendor}, {"product", id->product}, {"revision", id->revision}, {"removable", id->removable}});
}

control_json cmd_test_unit_ready(const control_json&) {
    return scsi_reply(host::test_unit_ready());
}

control_json cmd_capacity(const control_json&) {
    auto cap = host::read_capacity();
    require(cap.has_value(), "mass storage");
    return ok({{"blocks", cap->first}, {"block_size", cap->second}});
}

control_json cmd_write_protected(const control_json&) {
    auto wp = host::write_protected();
    // The optional tells whether the device answered, the bool inside it whether the medium is
    // protected. Testing *wp here would report a writable medium as no answer.
    require(wp.has_value(), "mass storage");
    return ok({{"write_protected", *wp}});
}

control_json cmd_msc_read(const control_json& req) {
    // Read as 32 bits so that a count too large for READ(10)'s 16-bit length is refused; cast
    // straight away, 65536 would become 0.
    uint32_t count = control_field<uint32_t>(req, "count");
    if (count > 0xFFFF) {
        throw control_error("count must be at most 65535");
    }
    auto data = host::read10(control_field<uint32_t>(req, "lba"), static_cast<uint16_t>(count));
    require(data.has_value(), "mass storage");
    return ok({{"data", control_base64(*data)}});
}

control_json cmd_msc_write(const control_json& req) {
    bytes data = control_data(req);
    // The block count follows from the data: 1024 bytes are 2 blocks, 700 bytes are refused (188
    // left over). The upper bound is 65535 blocks, the most a 16-bit length can hold.
    if (data.empty() || data.size() % 512 != 0 || data.size() / 512 > 0xFFFF) {
        throw control_error("data must be whole 512-byte blocks");
    }
    return scsi_reply(host::write10(control_field<uint32_t>(req, "lba"), data));
}

control_json cmd_prevent(const control_json& req) {
    return scsi_reply(host::prevent_removal(control_field<bool>(req, "prevent")));
}

control_json cmd_eject(const control_json&) {
    return scsi_reply(host::eject());
}

control_json cmd_load(const control_json&) {
    return scsi_reply(host::load());
}

control_json cmd_scsi(const control_json& req) {
    bytes cdb = from_hex(control_field<std::string>(req, "cdb"));
    // Checked after decoding, so the limit is 32 hex digits. The length is not compared with what
    // the opcode calls for.
    if (cdb.empty() || cdb.size() > 16) {
        throw control_error("cdb must be 1 to 16 bytes");
    }
    // "data" is optional: without it the command goes out with an empty buffer.
    bytes data = req.contains("data") ? control_from_base64(control_field<std::string>(req, "data")) : bytes{};
    return scsi_reply(host::scsi(cdb, data));
}

control_json cmd_hid_descriptor(const control_json&) {
    auto d = host::hid_report_descriptor();
    require(d.has_value(), "HID");
    // Base64, unlike the descriptors of usb_enumerate, which are hex.
    return ok({{"data", control_base64(*d)}});
}

control_json cmd_hid_input(const control_json&) {
    control_json reports = control_json::array();
    for (const host::hid_input_report& r : host::hid_input_reports()) {
        // Converted to double before dividing, so fractions of a millisecond survive: 1500000 ns
        // gives 1.5.
        reports.push_back({{"data", control_base64(r.data)}, {"t_ms", double(r.board_ns) / 1e6}});
    }
    return ok({{"reports", reports}});
}

// The request's report type: its name, or the default.
uint8_t report_type(const control_json& req, const char* fallback) {
    std::string name = control_field_or<std::string>(req, "type", fallback);
    // The order matters: index plus one is the HID report type code, so "input" is 1, "output" 2
    // and "feature" 3.
    static const char* const names[] = {"input", "output", "feature"};
    for (uint8_t i = 0; i < 3; i++) {
        if (name == names[i]) {
            return static_cast<uint8_t>(i + 1);
        }
    }
    throw control_error("type must be input, output or feature");
}

control_json cmd_hid_set(const control_json& req) {
    auto r = host::hid_set_report(report_type(req, "output"), control_field<uint8_t>(req, "id"), control_data(req));
    require(r.has_value(), "HID");
    // The device's own code is passed on unjudged; a code that means refusal still comes with "ok"
    // true.
    return ok({{"result", *r}});
}

control_json cmd_hid_get(const control_json& req) {
    auto r = host::hid_get_report(report_type(req, "input"), control_field<uint8_t>(req, "id"),
                                  control_field<uint16_t>(req, "length"));
    require(r.has_value(), "HID");
    return ok({{"data", control_base64(*r)}});
}

control_json cmd_hid_protocol(const control_json& req) {
    require(host::hid_set_protocol(control_field<uint8_t>(req, "protocol")), "HID");
    return ok();
}

// Maps each command name to its handler. All handlers share one signature, which is why those
// without parameters still take the request, unnamed. A new command needs a row here as well as
// its function.
const control_registration registrations[] = {
    {"usb_attach", cmd_attach},
    {"usb_detach", cmd_detach},
    {"usb_suspend", cmd_suspend},
    {"usb_resume", cmd_resume},
    {"usb_enumerate", cmd_enumerate},
    {"cdc_line_coding", cmd_line_coding},
    {"cdc_control_lines", cmd_control_lines},
    {"cdc_write", cmd_cdc_write},
    {"cdc_read", cmd_cdc_read},
    {"msc_inquiry", cmd_inquiry},
    {"msc_test_unit_ready", cmd_test_unit_ready},
    {"msc_capacity", cmd_capacity},
    {"msc_write_protected", cmd_write_protected},
    {"msc_read", cmd_msc_read},
    {"msc_write", cmd_msc_write},
    {"msc_prevent", cmd_prevent},
    {"msc_eject", cmd_eject},
    {"msc_load", cmd_load},
    {"msc_scsi", cmd_scsi},
    {"hid_report_descriptor", cmd_hid_descriptor},
    {"hid_input_reports", cmd_hid_input},
    {"hid_set_report", cmd_hid_set},
    {"hid_get_report", cmd_hid_get},
    {"hid_set_protocol", cmd_hid_protocol},
};

}  // namespace
