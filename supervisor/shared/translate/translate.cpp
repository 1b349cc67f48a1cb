// Expansion of compressed message texts. Each symbol is decoded with the
// canonical Huffman table that the class of the last produced byte selects;
// words expand recursively (their bytes are symbols again) and the escape
// symbol brings in the text of a static interned string. The output goes into
// a fixed vstr over the caller's buffer, so it can never run past it.
#include "supervisor/shared/translate/translate.h"

#include "py/print.h"
#include "py/qstr.h"
#include "py/vstr.h"
#include "supervisor/shared/translate/translate_tables.h"
#include "tn_messages_tables.h"

namespace {

constexpr uint8_t class_map[7] = {0, 1, 1, 2, 2, 2, 1};
constexpr unsigned ESCAPE_SYMBOL = 1;
constexpr unsigned QSTR_BITS = 11;
constexpr unsigned WORD_FIRST = 0x80;
constexpr unsigned WORD_END = 0xED;
constexpr unsigned WORD_MIN_LEN = 2;

unsigned char_class(int b) {
    if (b < 0 || b == ' ') {
        return 0;
    }
    if (b >= 'a' && b <= 'z') {
        return 1;
    }
    if (b >= 'A' && b <= 'Z') {
        return 2;
    }
    if (b >= '0' && b <= '9') {
        return 3;
    }
    if (b < 0x80) {
        return b == '%' ? 5 : 4;
    }
    return 6;
}

struct bit_reader {
    const uint8_t* byte;
    uint8_t mask;

    unsigned next() {
        unsigned bit = (*byte & mask) != 0;
        mask >>= 1;
        if (mask == 0) {
            mask = 0x80;
            byte++;
        }
        return bit;
    }
};

unsigned decode_symbol(const tn_message_tables_t& t, unsigned table, bit_reader* bits) {
    const uint8_t* lengths = t.lengths[table];
    int code = 0;
    int first = lengths[0];
    int seen = first;
    for (unsigned k = 1;; k++) {
        code = code * 2 + static_cast<int>(bits->next());
        if (code < first) {
            break;
        }
        first = first * 2 + lengths[k];
        seen += lengths[k];
    }
    return t.values[t.values_offset[table] + seen - first + code];
}

void put_utf8(const tn_message_tables_t& t, vstr_t* out, unsigned symbol) {
    if (symbol < WORD_FIRST || symbol >= WORD_END) {
        vstr_add_char(out, symbol);
        return;
    }
    unsigned n = symbol - WORD_FIRST;
    const uint8_t* word = t.words;
    unsigned len = WORD_MIN_LEN;
    for (unsigned i = 0; n >= t.wlencount[i]; i++, len++) {
        n -= t.wlencount[i];
        word += t.wlencount[i] * len;
    }
    word += n * len;
    for (unsigned i = 0; i < len; i++) {
        put_utf8(t, out, word[i]);
    }
}

}  // namespace

char* tn_decompress_with(const tn_message_tables_t& t, qx_rom_error_text_t c, char* buf) {
    vstr_t out;
    vstr_init_fixed_buf(&out, c->length + 1u, buf);
    bit_reader bits{c->data, 0x80};
    while (out.len < c->length) {
        int last = out.len ? static_cast<uint8_t>(buf[out.len - 1]) : -1;
        unsigned symbol = decode_symbol(t, class_map[char_class(last)], &bits);
        if (symbol != ESCAPE_SYMBOL) {
            put_utf8(t, &out, symbol);
            continue;
        }
        unsigned q = 0;
        for (unsigned i = 0; i < QSTR_BITS; i++) {
            q = q * 2 + bits.next();
        }
        size_t len;
        const uint8_t* text = qstr_data(q, &len);
        vstr_add_strn(&out, reinterpret_cast<const char*>(text), len);
    }
    vstr_null_terminated_str(&out);
    return buf;
}

char* decompress(qx_rom_error_text_t c, char* buf) {
    return tn_decompress_with(tn_messages::tables, c, buf);
}

void serial_write_compressed(qx_rom_error_text_t c) {
    qx_printf(&qx_sys_stdout_print, "%S", c);
}
