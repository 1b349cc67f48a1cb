// The stored form of a message text and the compile-time look-up from a
// literal to it. The generated header lists every (text, compressed form) pair
// sorted by bytes; tn_message_find runs only during compilation, so the texts
// themselves never reach the firmware image.
#pragma once

#include <cstddef>
#include <cstdint>

// The expanded length without the NUL, and the code bits, MSB first.
struct compressed_string {
    uint8_t length;
    const uint8_t* data;
};
typedef const compressed_string* qx_rom_error_text_t;

struct tn_message_entry_t {
    const char* text;
    qx_rom_error_text_t message;
};

// Deliberately not constexpr: calling it in a constant evaluation names the
// problem in the compiler's error (the message generator has not seen the text).
void tn_message_text_not_generated();

consteval int tn_message_compare(const char* entry, const char* text, size_t len) {
    for (size_t i = 0; i < len; i++) {
        auto a = static_cast<unsigned char>(entry[i]);
        auto b = static_cast<unsigned char>(text[i]);
        if (a != b) {
            return a == 0 || a < b ? -1 : 1;
        }
    }
    return entry[len] == 0 ? 0 : 1;
}

consteval qx_rom_error_text_t tn_message_find(const tn_message_entry_t* all, size_t n, const char* text, size_t len) {
    size_t lo = 0;
    size_t hi = n;
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        int c = tn_message_compare(all[mid].text, text, len);
        if (c == 0) {
            return all[mid].message;
        }
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    tn_message_text_not_generated();
    return nullptr;
}
