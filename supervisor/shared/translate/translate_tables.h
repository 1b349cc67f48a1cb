// The decoding tables of the message compressor: three canonical Huffman code
// tables (code counts per bit length 1..13 and their symbols in code order) and
// the dictionary of words (counts per length 2..11, then the words, grouped by
// length). The expander takes them as a parameter so that a second corpus can
// be decoded beside the firmware's own.
#pragma once

#include <cstdint>

#include "supervisor/shared/translate/compressed_string.h"

struct tn_message_tables_t {
    const uint8_t (*lengths)[13];
    const uint16_t* values_offset;
    const uint8_t* values;
    const uint8_t* wlencount;
    const uint8_t* words;
};

// Expands c into buf (decompress_length(c) bytes) with the given tables.
char* tn_decompress_with(const tn_message_tables_t& tables, qx_rom_error_text_t c, char* buf);
