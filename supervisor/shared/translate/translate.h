// Compressed message texts. Every user-visible message is written in the source
// as QX_ERROR_TEXT(<string literal>) and becomes, at compile time, a pointer to its
// compressed form made by tools/gen_messages.py; it is expanded only when
// printed or formatted, into a buffer of decompress_length bytes.
#pragma once

#include <cstdint>

#include "supervisor/shared/translate/compressed_string.h"
#include "tn_messages.h"

#define QX_ERROR_TEXT(text) (tn_messages::lookup(text))

// The buffer size an expansion needs: the text and its NUL.
inline uint16_t decompress_length(qx_rom_error_text_t c) {
    return static_cast<uint16_t>(c->length + 1);
}

// Expands c into buf and returns buf, NUL-terminated.
char* decompress(qx_rom_error_text_t c, char* buf);

// Prints a message on the standard output printer (LF goes out as CR LF).
void serial_write_compressed(qx_rom_error_text_t c);
