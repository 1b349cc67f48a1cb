/*
 * The simulated USB host over the simulated bus. Enumeration parses the
 * descriptors strictly (every length checked against what remains), so a
 * malformed descriptor shows up as a failed enumeration, as a real host
 * would refuse the device. SCSI helpers build the command blocks a host OS
 * sends; their answers come back unchanged.
 *
 * The host is one USB stack shared by its users (the console's terminal and
 * the control socket's tools). An enumeration runs as a whole: the bus reset
 * drops the configuration until it is selected again, and a request coming
 * in between waits for it as a host queues requests behind an enumeration,
 * instead of finding the device gone.
 */
#include "sim/host/usb_host.h"

#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <thread>

namespace tn_usb_host {

namespace {

// Held exclusively by enumerate and open_port from the bus reset until the configuration is
// selected, and shared by whatever goes through request, so ordinary requests do not shut each
// other out.
std::shared_mutex& bus = *new std::shared_mutex;  // never destroyed: the console's thread outlives main

// A request to the configured device, never in the middle of an enumeration.
template <typename F>
auto request(F f) {
    // The guard lives until f has returned its result. f must not call enumerate, open_port or
    // another request helper, since this thread would then lock a mutex it already holds.
    std::shared_lock<std::shared_mutex> g(bus);
    return f();
}

// The caller guarantees that at + 1 is inside b. Bytes 09 04 give 0x0409.
uint16_t le16(const bytes& b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

uint32_t be32(const bytes& b, size_t at) {
    // Widened before shifting, because a byte promotes to int and 0x80 << 24 does not fit a signed
    // 32-bit int.
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

void put_be32(bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) {
        b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    }
}

std::string text_of(const std::optional<bytes>& d) {
    // A missing string, or a descriptor whose type is not 3 (string), becomes empty text, so it
    // does not fail the enumeration.
    if (!d || d->size() < 2 || (*d)[1] != 3) {
        return {};
    }
    std::string s;
    // The text is UTF-16LE after a two-byte header, and the low byte of each unit is kept: 06 03
    // 4F 00 4B 00 gives "OK". An odd last byte is ignored.
    for (size_t i = 2; i + 1 < d->size(); i += 2) {
        s += static_cast<char>((*d)[i]);
    }
    return s;
}

bool parse_configuration(const bytes& c, device_info& info) {
    // The size test comes first because the fixed header is read up to c[8]. The total length the
    // descriptor states must equal the bytes received, so a truncated read is refused.
    if (c.size() < 9 || c[0] != 9 || c[1] != 2 || le16(c, 2) != c.size()) {
        return false;
    }
    info.configuration_value = c[5];
    info.attributes = c[7];
    info.max_power = c[8];
    uint8_t interfaces = c[4];
    for (size_t at = 9; at < c.size();) {
        uint8_t len = c[at];
        // A length below 2 cannot hold the length and type bytes, and 0 would keep the walk on the
        // same spot for ever. With both tests passed, c[at + 1] is in range.
        if (len < 2 || at + len > c.size()) {
            return false;
        }
        uint8_t type = c[at + 1];
        if (type == 4 && len >= 9) {
            info.interfaces.push_back({c[at + 2], c[at + 5], c[at + 6], c[at + 7], {}, {}});
        } else if (type == 5 && len >= 7 && !info.interfaces.empty()) {
            // An endpoint belongs to the latest interface seen, so descriptor order matters. One
            // that comes before any interface is skipped.
            info.interfaces.back().endpoints.push_back({c[at + 2], c[at + 3], le16(c, at + 4), c[at + 6]});
        } else if (type == 0x0B && len >= 8) {
            info.associations.push_back({c[at + 2], c[at + 3], c[at + 4], c[at + 5], c[at + 6]});
        } else if (!info.interfaces.empty()) {
            // Other descriptors are kept whole, length and type bytes included, under the latest
            // interface. An interface, endpoint or association descriptor too short for its own
            // branch also lands here.
            info.interfaces.back().class_descriptors.emplace_back(c.begin() + at, c.begin() + at + len);
        }
        at += len;
    }
    // The walk ends exactly at c.size(), and the interface descriptors found must match the number
    // the header announced in c[4].
    return info.interfaces.size() == interfaces;
}

// Byte 2 starts the big-endian block address and bytes 7 and 8 hold the block count; the rest stay
// zero. Opcode 0x28, lba 0x1234 and count 8 give 28 00 00 00 12 34 00 00 08 00.
bytes cdb10(uint8_t op, uint32_t lba, uint16_t count) {
    bytes cdb(10, 0);
    cdb[0] = op;
    put_be32(cdb, 2, lba);
    cdb[7] = static_cast<uint8_t>(count >> 8);
    cdb[8] = static_cast<uint8_t>(count);
    return cdb;
}

// SCSI pads its text fields with spaces on the right. The caller checks that b reaches at + len; a
// field of spaces only becomes empty.
std::string trimmed(const bytes& b, size_t at, size_t len) {
    std::string s(b.begin() + at, b.begin() + at + len);
    while (!s.empty() && s.back() == ' ') {
        s.pop_back();
    }
    return s;
}

}  // namespace

std::optional<device_info> parse(const bytes& d, const bytes& c) {
    // The exact size is checked first, which makes the fixed offsets below valid, up to d[17].
    if (d.size() != 18 || d[0] != 18 || d[1] != 1) {
        return std::nullopt;
    }
    device_info info{};
    info.device_descriptor = d;
    info.configuration_descriptor = c;
    info.bcd_usb = le16(d, 2);
    info.cls = d[4];
    info.subclass = d[5];
    info.protocol = d[6];
    info.max_packet0 = d[7];
    info.vid = le16(d, 8);
    info.pid = le16(d, 10);
    info.configurations = d[17];
    if (!parse_configuration(c, info)) {
        return std::nullopt;
    }
    return info;
}

void attach() {
    tn_sim_usb::set_vbus(true);
}

void detach() {
    tn_sim_usb::set_vbus(false);
}

namespace {

bool wait_visible(int timeout_ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // Visibility is tested before the deadline, so a device already present succeeds even with a
    // timeout of 0.
    while (!tn_sim_usb::device_visible()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The bus lock held exclusively.
std::optional<device_info> enumerate_held() {
    tn_sim_usb::bus_reset();
    auto d = tn_sim_usb::device_descriptor();
    auto c = tn_sim_usb::configuration_descriptor();
    if (!d || !c) {
        return std::nullopt;
    }
    auto info = parse(*d, *c);
    if (!info) {
        return std::nullopt;
    }
    auto langs = tn_sim_usb::string_descriptor(0, 0);
    // String descriptor 0 lists language ids after its two-byte header. The first one is used for
    // the strings below, or 0 when the list is missing or too short.
    info->language = langs && langs->size() >= 4 ? le16(*langs, 2) : 0;
    const bytes& dd = info->device_descriptor;
    info->manufacturer = text_of(tn_sim_usb::string_descriptor(dd[14], info->language));
    info->product = text_of(tn_sim_usb::string_descriptor(dd[15], info->language));
    info->serial = text_of(tn_sim_usb::string_descriptor(dd[16], info->language));
    // Selected last, so a device whose descriptors were refused is not configured.
    if (!tn_sim_usb::set_configuration(1)) {
        return std::nullopt;
    }
    return info;
}

}  // namespace

std::optional<device_info> enumerate(int timeout_ms) {
    if (!wait_visible(timeout_ms)) {
        return std::nullopt;
    }
    // Taken only after the wait, so other requests are not held up for the whole timeout while the
    // device is absent.
    std::unique_lock<std::shared_mutex> g(bus);
    return enumerate_held();
}

bool open_port(unsigned port, int timeout_ms) {
    if (!wait_visible(timeout_ms)) {
        return false;
    }
    std::unique_lock<std::shared_mutex> g(bus);
    if (!enumerate_held()) {
        return false;
    }
    // Calls the bus directly: set_control_lines would ask for the shared lock while this thread
    // holds it exclusively.
    tn_sim_usb::cdc_set_control_lines(port, true, true);  // no port when boot.py turned it off
    return true;
}

void suspend() {
    request([] { tn_sim_usb::suspend(); });
}

void resume() {
    request([] { tn_sim_usb::resume(); });
}

bool configured() {
    return request([] { return tn_sim_usb::configuration() != 0; });
}

bool cdc_present(unsigned port) {
    return tn_sim_usb::cdc_present(port);
}

bool set_line_coding(unsigned port, const line_coding& coding) {
    return request([&] { return tn_sim_usb::cdc_set_line_coding(port, coding); });
}

std::optional<line_coding> get_line_coding(unsigned port) {
    return request([&] { return tn_sim_usb::cdc_get_line_coding(port); });
}

bool set_control_lines(unsigned port, bool dtr, bool rts) {
    return request([&] { return tn_sim_usb::cdc_set_control_lines(port, dtr, rts); });
}

bool cdc_write(unsigned port, const bytes& data) {
    return request([&] { return tn_sim_usb::cdc_send(port, data.data(), data.size()); });
}

bool cdc_write(unsigned port, const std::string& text) {
    return cdc_write(port, bytes(text.begin(), text.end()));
}

bytes cdc_read(unsigned port, size_t max) {
    // Takes no bus lock, so bytes already received can be collected while an enumeration runs.
    return tn_sim_usb::cdc_take(port, max);
}

std::string cdc_read_until(unsigned port, const std::string& text, int timeout_ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    std::string got;
    // Searches everything gathered so far, so a match split over two takes is found. Bytes after
    // the match are returned too, and a timeout returns what did arrive.
    while (got.find(text) == std::string::npos && std::chrono::steady_clock::now() < end) {
        bytes b = tn_sim_usb::cdc_take(port, SIZE_MAX);
        if (b.empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        got.append(b.begin(), b.end());
    }
    return got;
}

void cdc_on_receive(unsigned port, std::function<void(const uint8_t*, size_t)> receiver) {
    tn_sim_usb::cdc_set_receiver(port, std::move(receiver));
}

std::optional<scsi_result> scsi(const bytes& cdb, const bytes& data_out) {
    return request([&] { return tn_sim_usb::msc_command(cdb, data_out); });
}

std::optional<inquiry_data> inquiry() {
    auto r = scsi({0x12, 0, 0, 0, 36, 0});
    // The fields below reach up to byte 35, so a shorter answer is refused.
    if (!r || r->status != 0 || r->data.size() < 36) {
        return std::nullopt;
    }
    const bytes& d = r->data;
    return inquiry_data{static_cast<uint8_t>(d[0] & 0x1F), (d[1] & 0x80) != 0, trimmed(d, 8, 8), trimmed(d, 16, 16),
                        trimmed(d, 32, 4)};
}

std::optional<scsi_result> test_unit_ready() {
    return scsi(bytes(6, 0));
}

std::optional<std::pair<uint32_t, uint32_t>> read_capacity() {
    auto r = scsi(bytes{0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    if (!r || r->status != 0 || r->data.size() != 8) {
        return std::nullopt;
    }
    // The device reports the address of its last block, not the count: 0x3FFF means 16384 blocks.
    return std::pair<uint32_t, uint32_t>{be32(r->data, 0) + 1, be32(r->data, 4)};
}

std::optional<bytes> read10(uint32_t lba, uint16_t count) {
    auto r = scsi(cdb10(0x28, lba, count));
    if (!r || r->status != 0) {
        return std::nullopt;
    }
    return r->data;
}

std::optional<scsi_result> write10(uint32_t lba, const bytes& data) {
    // The count is in 512-byte blocks, so 4096 bytes give 8. Pass whole blocks, at most 65535 of
    // them, because the division drops a remainder and the count has 16 bits.
    return scsi(cdb10(0x2A, lba, static_cast<uint16_t>(data.size() / 512)), data);
}

std::optional<scsi_result> prevent_removal(bool prevent) {
    return scsi({0x1E, 0, 0, 0, static_cast<uint8_t>(prevent ? 1 : 0), 0});
}

std::optional<bool> write_protected() {
    // MODE SENSE(6) for all pages, limited to the 4-byte header, whose third byte carries write
    // protection in its top bit.
    auto r = scsi({0x1A, 0, 0x3F, 0, 4, 0});
    if (!r || r->status != 0 || r->data.size() < 4) {
        return std::nullopt;
    }
    return (r->data[2] & 0x80) != 0;
}

std::optional<scsi_result> eject() {
    // START STOP UNIT: in byte 4, bit 1 asks for load or eject and bit 0 picks which, so 0x02
    // ejects and 0x03 in load brings the medium back.
    return scsi({0x1B, 0, 0, 0, 0x02, 0});
}

std::optional<scsi_result> load() {
    return scsi({0x1B, 0, 0, 0, 0x03, 0});
}

std::optional<bytes> hid_report_descriptor() {
    return request([] { return tn_sim_usb::hid_report_descriptor(); });
}

std::vector<hid_input_report> hid_input_reports() {
    // Takes the queued reports without the bus lock, as cdc_read does for bytes.
    return tn_sim_usb::hid_take_input_reports();
}

std::optional<int> hid_set_report(uint8_t type, uint8_t id, const bytes& data) {
    return request([&] { return tn_sim_usb::hid_set_report(type, id, data); });
}

std::optional<bytes> hid_get_report(uint8_t type, uint8_t id, uint16_t len) {
    return request([&] { return tn_sim_usb::hid_get_report(type, id, len); });
}

bool hid_set_protocol(uint8_t protocol) {
    return request([&] { return tn_sim_usb::hid_set_protocol(protocol); });
}

}  // namespace tn_usb_host
