// The settings file's records, written and checked.
#include "sim/rtos/bluetooth/settings_file.h"

#include <cstring>

#include "zephyr/bluetooth/bluetooth.h"
#include "zephyr/bluetooth/conn.h"

namespace {

// Turns the host's identity and bonds into the bytes of a settings file and back. Encoding frames
// each payload with put_record. Decoding walks the frames and checks length, then CRC, then
// values, so that read_record sees only payloads that are complete and match their check. The last
// byte here is the version, and a file with another one is refused.
constexpr uint8_t magic[5] = {'T', 'N', 'B', 'T', 1};
constexpr uint8_t rec_identity = 1;
constexpr uint8_t rec_bond = 2;
// Address, key, level and subscription count make 25 bytes; the subscriptions start right after
// them.
constexpr size_t bond_fixed = 7 + 16 + 1 + 1;

uint32_t crc32(const uint8_t* p, size_t n) {
    uint32_t c = 0xffffffff;
    for (size_t i = 0; i < n; i++) {
        c ^= p[i];
        for (int k = 0; k < 8; k++) {
            // 0 - 1 wraps to all ones and 0 - 0 is zero, so the polynomial is applied only when
            // the low bit is set, without a branch.
            c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1)));
        }
    }
    return ~c;
}

void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

uint16_t get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

void put_addr(std::vector<uint8_t>& out, const bt_addr_le_t& a) {
    out.push_back(a.type);
    out.insert(out.end(), a.a.val, a.a.val + 6);
}

bt_addr_le_t get_addr(const uint8_t* p) {
    bt_addr_le_t a{p[0], {}};
    memcpy(a.a.val, p + 1, 6);
    return a;
}

void put_record(std::vector<uint8_t>& out, uint8_t type, const std::vector<uint8_t>& payload) {
    size_t start = out.size();
    out.push_back(type);
    put16(out, static_cast<uint16_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    // The check covers type, length and payload from `start` on, so a damaged length is noticed
    // too. It is written low half first, which makes it little-endian.
    uint32_t c = crc32(out.data() + start, out.size() - start);
    put16(out, static_cast<uint16_t>(c));
    put16(out, static_cast<uint16_t>(c >> 16));
}

bool read_bond(const uint8_t* p, size_t len, tn_bt_settings_bond& b) {
    // Comes before any read, as the count itself is the last of the fixed bytes.
    if (len < bond_fixed) {
        return false;
    }
    b.addr = get_addr(p);
    memcpy(b.ltk, p + 7, 16);
    b.level = p[23];
    size_t n = p[24];
    // The length must fit the count exactly: with n = 2 it is 25 + 4 * 2 = 33, and 32 or 34 is
    // refused.
    if (b.addr.type > BT_ADDR_LE_RANDOM_ID || b.level < BT_SECURITY_L2 || b.level > BT_SECURITY_L4 ||
        n > TN_BT_BOND_CCC_MAX || len != bond_fixed + 4 * n) {
        return false;
    }
    for (size_t i = 0; i < n; i++) {
        const uint8_t* r = p + bond_fixed + 4 * i;
        b.ccc.push_back({get16(r), get16(r + 2)});
    }
    return true;
}

// One record's payload into `image`; false when it does not make sense.
bool read_record(uint8_t type, const uint8_t* p, size_t len, tn_bt_settings_image& image) {
    if (type == rec_identity) {
        if (len != 7 || p[0] > BT_ADDR_LE_RANDOM_ID) {
            return false;
        }
        image.has_identity = true;
        image.identity = get_addr(p);
        return true;
    }
    tn_bt_settings_bond b{};
    // One bond more than the host can hold counts as a fault, as does an unknown type. `b` may be
    // half filled when read_bond fails, so it reaches the image only after success.
    if (type != rec_bond || image.bonds.size() >= size_t(CONFIG_BT_MAX_PAIRED) || !read_bond(p, len, b)) {
        return false;
    }
    image.bonds.push_back(b);
    return true;
}

}  // namespace

std::vector<uint8_t> tn_bt_settings_encode(const tn_bt_settings_image& image) {
    std::vector<uint8_t> out(magic, magic + sizeof magic);
    if (image.has_identity) {
        std::vector<uint8_t> id;
        put_addr(id, image.identity);
        put_record(out, rec_identity, id);
    }
    for (const tn_bt_settings_bond& b : image.bonds) {
        std::vector<uint8_t> p;
        put_addr(p, b.addr);
        p.insert(p.end(), b.ltk, b.ltk + 16);
        p.push_back(b.level);
        p.push_back(static_cast<uint8_t>(b.ccc.size()));
        for (const tn_bt_ccc_record& r : b.ccc) {
            put16(p, r.handle);
            put16(p, r.value);
        }
        put_record(out, rec_bond, p);
    }
    return out;
}

bool tn_bt_settings_decode(const uint8_t* data, size_t len, tn_bt_settings_image& image, std::string& why) {
    // Cleared first, so that nothing the caller had in `image` outlives a failed read.
    image = tn_bt_settings_image{};
    if (len < sizeof magic || memcmp(data, magic, sizeof magic) != 0) {
        why = "not a settings file of this host";
        return false;
    }
    size_t at = sizeof magic;
    while (at < len) {
        // Type, length and CRC take 7 bytes. The first test makes sure that the length field can
        // be read and that the subtraction in the second cannot wrap. An identity record takes 7 +
        // 7 = 14 bytes.
        if (len - at < 7 || len - at - 7 < get16(data + at + 1)) {
            why = "a record is cut short";
            break;
        }
        size_t payload = get16(data + at + 1);
        const uint8_t* crc = data + at + 3 + payload;
        if (crc32(data + at, 3 + payload) != (uint32_t(get16(crc)) | uint32_t(get16(crc + 2)) << 16)) {
            why = "a record's check does not match";
            break;
        }
        if (!read_record(data[at], data + at + 3, payload, image)) {
            why = "a record holds values out of range";
            break;
        }
        at += 7 + payload;
    }
    // Each break leaves `at` short of `len`; only a file read to its last byte gets past this. A
    // file of just the 5 leading bytes succeeds with an empty image.
    if (at < len) {
        image.bonds.clear();
        return false;
    }
    return true;
}
