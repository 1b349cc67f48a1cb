/*
 * Converts bytes to base64 and back, and picks a request's byte payload from plain text or encoded
 * data. Both directions share one alphabet string, where a character's position is its six-bit
 * value. Decoding is strict: a wrong length, a foreign character or misplaced padding throws
 * control_error, so no partial result is returned.
 */
#include "sim/host/request_fields.h"

#include <cstring>

namespace {

constexpr char b64_chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int b64_value(char c) {
    const char* p = strchr(b64_chars, c);
    // strchr also finds the terminating NUL, which would otherwise count as value 64.
    return c != 0 && p != nullptr ? static_cast<int>(p - b64_chars) : -1;
}

}  // namespace

std::string control_base64(const std::vector<uint8_t>& in) {
    std::string out;
    for (size_t i = 0; i < in.size(); i += 3) {
        uint32_t n = uint32_t(in[i]) << 16;
        if (i + 1 < in.size()) {
            n |= uint32_t(in[i + 1]) << 8;
        }
        if (i + 2 < in.size()) {
            n |= in[i + 2];
        }
        // A lone byte 0x4D splits into 19 and 16, giving "TQ==".
        out += b64_chars[(n >> 18) & 63];
        out += b64_chars[(n >> 12) & 63];
        out += i + 1 < in.size() ? b64_chars[(n >> 6) & 63] : '=';
        out += i + 2 < in.size() ? b64_chars[n & 63] : '=';
    }
    return out;
}

std::vector<uint8_t> control_from_base64(const std::string& in) {
    if (in.size() % 4 != 0) {
        throw control_error("data is not base64");
    }
    std::vector<uint8_t> out;
    for (size_t i = 0; i < in.size(); i += 4) {
        uint32_t n = 0;
        int pad = 0;
        for (size_t k = 0; k < 4; k++) {
            char c = in[i + k];
            // Padding counts only in the last two places of the final group, adding zero bits;
            // elsewhere '=' gets -1 and is refused.
            int v = c == '=' && k >= 2 && i + 4 == in.size() ? (pad++, 0) : b64_value(c);
            if (v < 0 || (pad > 0 && c != '=')) {
                throw control_error("data is not base64");
            }
            n = n << 6 | uint32_t(v);
        }
        out.push_back(static_cast<uint8_t>(n >> 16));
        if (pad < 2) {
            out.push_back(static_cast<uint8_t>(n >> 8));
        }
        if (pad < 1) {
            out.push_back(static_cast<uint8_t>(n));
        }
    }
    return out;
}

std::vector<uint8_t> control_data(const control_json& req) {
    // "text" wins when both fields are present, and a mistyped one throws instead of falling back
    // to "data".
    if (req.contains("text")) {
        std::string text = control_field<std::string>(req, "text");
        return std::vector<uint8_t>(text.begin(), text.end());
    }
    return control_from_base64(control_field<std::string>(req, "data"));
}
