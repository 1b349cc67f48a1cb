// The settings reader. One pass over "/settings.toml" per lookup: lines are
// skipped until one starts (after blanks) with the key, optional blanks and
// "="; the search ends at the first table header ("[") or at a NUL, which
// counts as the end of the text. The value goes into a sink: a growable
// string, or a fixed buffer that keeps counting past its end, so a value too
// long for it gives an exact length error without being stored.
#include "supervisor/shared/settings.h"

#include <cmath>
#include <cstring>

#include "py/objint.h"
#include "py/objstr.h"
#include "py/parsenum.h"
#include "py/print.h"
#include "py/unicode.h"
#include "supervisor/shared/filesystem.h"
#include "supervisor/shared/translate/translate.h"

namespace {

constexpr int END = -1;
// Each of these sizes includes the terminating NUL, so an integer's text may have at most 15
// characters; "-2147483648" takes 11. Longer text ends in SETTINGS_ERR_LENGTH before any parsing.
constexpr size_t INT_TEXT_SIZE = 16;
constexpr size_t BOOL_TEXT_SIZE = 16;
constexpr size_t FLOAT_TEXT_SIZE = 48;
constexpr uint32_t MAX_CODE_POINT = 0x10FFFF;

// A forward-only cursor over the open file. The unread bytes are buf[pos] up to buf[len - 1]; pos
// == len asks peek for a refill unless done is set. Once done is set nothing more is read from the
// file, so the end is permanent.
struct reader_t {
    supervisor_vfs_file_t file;
    uint8_t buf[32];
    uint32_t pos;
    uint32_t len;
    bool done;
};

bool open_settings(reader_t* r) {
    fs_user_mount_t* v = filesystem_zinnworth();
    r->pos = r->len = 0;
    r->done = false;
    r->file = {};
    return v != nullptr &&
           supervisor_vfs_open_file(v, "/settings.toml", SUPERVISOR_VFS_FILE_READ, 0, &r->file) == FR_OK;
}

// The next byte without taking it; a read error ends the text like its end.
int peek(reader_t* r) {
    // Refills only when the buffer is used up, so a byte that was peeked at stays in place until
    // take moves past it. A failed read and a read of 0 bytes both leave the buffer empty.
    if (r->pos == r->len && !r->done) {
        uint32_t got = 0;
        r->done = supervisor_vfs_read_file(&r->file, r->buf, sizeof r->buf, &got) != FR_OK || got == 0;
        r->pos = 0;
        r->len = r->done ? 0 : got;
    }
    // A NUL is not stepped over: pos stays on it, so every later peek answers END again.
    if (r->pos == r->len || r->buf[r->pos] == 0) {
        r->done = true;
        return END;
    }
    return r->buf[r->pos];
}

// At the end it answers END without moving, so callers may call it again after the end.
int take(reader_t* r) {
    int c = peek(r);
    if (c != END) {
        r->pos++;
    }
    return c;
}

// The line feed is left out on purpose: skipping blanks must not run on into the next line. END is
// not a blank either, which ends skip_blanks at the end of the text.
bool is_blank(int c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

void skip_blanks(reader_t* r) {
    while (is_blank(peek(r))) {
        take(r);
    }
}

void skip_line(reader_t* r) {
    for (int c = take(r); c != END && c != '\n'; c = take(r)) {
    }
}

// Where the value readers put their bytes. len counts the bytes offered, whether or not they were
// stored, and read_bare may lower it to drop trailing blanks; the getters take the value's length
// from it.
struct sink_t {
    vstr_t* vstr;   // null: the fixed buffer
    char* buf;
    size_t cap;
    size_t len;     // counts on past cap

    void add(uint8_t b) {
        if (vstr != nullptr) {
            vstr_add_byte(vstr, b);
        } else if (len < cap) {
            buf[len] = static_cast<char>(b);
        }
        len++;
    }
};

// After the key's "=" on its line, or false when no line before the first table has it.
bool find_key(reader_t* r, const char* key) {
    // The first matching line wins, so a later duplicate of the key is not reached, even if the
    // first one's value turns out to be malformed.
    for (;;) {
        skip_blanks(r);
        int c = peek(r);
        if (c == END || c == '[') {
            return false;
        }
        const char* k = key;
        // Matching consumes the bytes it compares but stops on the first difference without taking
        // it. A line feed that ends a short line is therefore still there for skip_line, which
        // then does not swallow the following line.
        while (*k != 0 && peek(r) == static_cast<uint8_t>(*k)) {
            take(r);
            k++;
        }
        // The whole key matched, but it may be only the start of a longer name: looking up "AB" on
        // the line "ABC = 1" stops at "C", which is not "=", and the line is skipped.
        if (*k == 0) {
            skip_blanks(r);
            if (peek(r) == '=') {
                take(r);
                return true;
            }
        }
        skip_line(r);
    }
}

// Precondition: cp is at most 0x10FFFF, which read_code_point checks first. The lead byte takes
// the top bits and each following byte takes six more. For 0x20AC, extra is 2 and the bytes are
// 0xE0 | 0x2 = 0xE2, 0x80 | 0x02 = 0x82 and 0x80 | 0x2C = 0xAC.
void add_utf8(sink_t* s, uint32_t cp) {
    if (cp < 0x80) {
        s->add(static_cast<uint8_t>(cp));
        return;
    }
    int extra = cp < 0x800 ? 1 : cp < 0x10000 ? 2 : 3;
    constexpr uint8_t lead[] = {0, 0xC0, 0xE0, 0xF0};
    s->add(static_cast<uint8_t>(lead[extra] | (cp >> (6 * extra))));
    for (int i = extra - 1; i >= 0; --i) {
        s->add(static_cast<uint8_t>(0x80 | ((cp >> (6 * i)) & 0x3F)));
    }
}

int hex_value(int c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    // Setting bit 0x20 folds "A" to "F" onto "a" to "f". END is -1 and stays -1, so it is refused
    // like any other non-digit.
    c |= 0x20;
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Exactly the given number of digits is required. Eight hex digits fill the 32 bits of cp without
// overflow, so the range check after the loop sees the true value.
settings_err_t read_code_point(reader_t* r, sink_t* s, int digits) {
    uint32_t cp = 0;
    for (int i = 0; i < digits; ++i) {
        int d = hex_value(take(r));
        if (d < 0) {
            return SETTINGS_ERR_BAD_VALUE;
        }
        cp = cp << 4 | static_cast<uint32_t>(d);
    }
    if (cp > MAX_CODE_POINT) {
        return SETTINGS_ERR_UNICODE;
    }
    add_utf8(s, cp);
    return SETTINGS_OK;
}

settings_err_t read_escape(reader_t* r, sink_t* s) {
    // Pairs of an escape letter and the byte it stands for, walked two at a time. A character that
    // is not listed stands for itself, which is how an escaped quote or backslash gets through.
    static constexpr char simple[] = "b\bt\tn\nv\vf\fr\r";
    int c = take(r);
    if (c == END || c == '\n') {
        return SETTINGS_ERR_BAD_VALUE;
    }
    if (c == 'u' || c == 'U') {
        return read_code_point(r, s, c == 'u' ? 4 : 8);
    }
    for (const char* e = simple; *e != 0; e += 2) {
        if (*e == c) {
            c = e[1];
            break;
        }
    }
    s->add(static_cast<uint8_t>(c));
    return SETTINGS_OK;
}

// Expects the opening quote to be taken already. An escaped quote is consumed by read_escape, so
// it does not end the loop. The value must close on its own line.
settings_err_t read_quoted(reader_t* r, sink_t* s) {
    for (int c = take(r); c != '"'; c = take(r)) {
        if (c == END || c == '\n') {
            return SETTINGS_ERR_BAD_VALUE;
        }
        if (c != '\\') {
            s->add(static_cast<uint8_t>(c));
            continue;
        }
        settings_err_t e = read_escape(r, s);
        if (e != SETTINGS_OK) {
            return e;
        }
    }
    // After the closing quote only blanks and a comment may follow: "a" # note is accepted, "a" b
    // is a bad value.
    skip_blanks(r);
    int c = peek(r);
    return c == END || c == '\n' || c == '#' ? SETTINGS_OK : SETTINGS_ERR_BAD_VALUE;
}

// Up to the end of the line or a comment, trailing spaces, tabs and CRs cut.
settings_err_t read_bare(reader_t* r, sink_t* s) {
    // The sink's length just after the last byte that is not a trailing blank. Blanks inside the
    // value survive: for "a b  # c" five bytes are added, kept ends at 3 and the value is "a b".
    // If nothing but blanks was found, kept stays 0 and the value is refused.
    size_t kept = 0;
    for (int c = peek(r); c != END && c != '\n' && c != '#'; c = peek(r)) {
        s->add(static_cast<uint8_t>(take(r)));
        if (c != ' ' && c != '\t' && c != '\r') {
            kept = s->len;
        }
    }
    s->len = kept;
    return kept == 0 ? SETTINGS_ERR_BAD_VALUE : SETTINGS_OK;
}

// Writes *quoted only on success, and closes the file whatever the outcome once it has been
// opened. On an error the sink may hold part of a value, which the callers discard.
settings_err_t lookup(const char* key, sink_t* s, bool* quoted) {
    reader_t r;
    if (!open_settings(&r)) {
        return SETTINGS_ERR_OPEN;
    }
    settings_err_t e = SETTINGS_ERR_NOT_FOUND;
    // An empty key would match at the start of any line and so find one that begins with "=",
    // hence the check.
    if (*key != 0 && find_key(&r, key)) {
        skip_blanks(&r);
        bool q = peek(&r) == '"';
        if (q) {
            take(&r);
        }
        e = q ? read_quoted(&r, s) : read_bare(&r, s);
        if (e == SETTINGS_OK && quoted != nullptr) {
            *quoted = q;
        }
    }
    supervisor_vfs_close_file(&r.file);
    return e;
}

// An unquoted value's text in buf, for the typed getters.
settings_err_t get_bare(const char* key, char* buf, size_t len) {
    bool quoted = false;
    settings_err_t e = settings_get_buf_terminated(key, buf, len, &quoted);
    return e == SETTINGS_OK && quoted ? SETTINGS_ERR_BAD_VALUE : e;
}

int digit_value(char c, unsigned base) {
    int d = c >= '0' && c <= '9' ? c - '0' : hex_value(static_cast<uint8_t>(c));
    return d >= 0 && static_cast<unsigned>(d) < base ? d : -1;
}

// Optional sign, base prefix, digits with "_" after the first, white space.
settings_err_t parse_int(const char* t, int32_t* value) {
    // The sign is remembered rather than applied, because the negative range reaches one further
    // than the positive one.
    bool neg = *t == '-';
    if (*t == '+' || *t == '-') {
        t++;
    }
    unsigned base = 10;
    if (t[0] == '0') {
        char p = static_cast<char>(t[1] | 0x20);
        base = p == 'x' ? 16 : p == 'o' ? 8 : p == 'b' ? 2 : 10;
        if (base != 10) {
            t += 2;
        } else if (t[1] >= '0' && t[1] <= '9') {
            // A decimal number may not have a leading zero: "0" passes, "012" is refused.
            return SETTINGS_ERR_BAD_VALUE;
        }
    }
    const uint64_t limit = neg ? 2147483648u : 2147483647u;
    uint64_t magnitude = 0;
    bool any = false;
    for (;; ++t) {
        if (*t == '_' && any) {
            continue;
        }
        int d = digit_value(*t, base);
        if (d < 0) {
            break;
        }
        magnitude = magnitude * base + static_cast<unsigned>(d);
        any = true;
        // Checked after every digit, so magnitude stays far below the 64-bit limit however many
        // digits follow. "-2147483648" just fits; the same digits without the sign do not.
        if (magnitude > limit) {
            return SETTINGS_ERR_BAD_VALUE;
        }
    }
    while (is_blank(*t)) {
        t++;
    }
    // A prefix without digits, such as "0x", leaves any false; a digit too large for the base,
    // such as the 9 in "0o19", stops the loop and is left over here.
    if (!any || *t != 0) {
        return SETTINGS_ERR_BAD_VALUE;
    }
    *value = static_cast<int32_t>(neg ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude));
    return SETTINGS_OK;
}

settings_err_t parse_float(const char* t, qx_float_t* value) {
    bool neg = *t == '-';
    if (*t == '+' || *t == '-') {
        t++;
    }
    if (t[0] == '0' && t[1] >= '0' && t[1] <= '9') {
        return SETTINGS_ERR_BAD_VALUE;
    }
    float f = 0;
    if (strcmp(t, "inf") == 0) {
        f = INFINITY;
    } else if (strcmp(t, "nan") == 0) {
        f = NAN;
    } else {
        size_t len = strlen(t);
        const char* end = qx_parse_float_internal(t, len, &f);
        // The number must use up the whole text, so "1.5V" is refused instead of being read as
        // 1.5.
        if (end == nullptr || end == t || end != t + len) {
            return SETTINGS_ERR_BAD_VALUE;
        }
    }
    *value = neg ? -f : f;
    return SETTINGS_OK;
}

settings_err_t get_int_quiet(const char* key, int32_t* value) {
    char text[INT_TEXT_SIZE];
    settings_err_t e = get_bare(key, text, sizeof text);
    return e == SETTINGS_OK ? parse_int(text, value) : e;
}

settings_err_t get_bool_quiet(const char* key, bool* value) {
    char text[BOOL_TEXT_SIZE];
    settings_err_t e = get_bare(key, text, sizeof text);
    if (e != SETTINGS_OK) {
        return e;
    }
    bool t = strcmp(text, "true") == 0;
    if (!t && strcmp(text, "false") != 0) {
        return SETTINGS_ERR_BAD_VALUE;
    }
    *value = t;
    return SETTINGS_OK;
}

settings_err_t get_float_quiet(const char* key, qx_float_t* value) {
    char text[FLOAT_TEXT_SIZE];
    settings_err_t e = get_bare(key, text, sizeof text);
    return e == SETTINGS_OK ? parse_float(text, value) : e;
}

// Passes e through unchanged, printing a message only when the key was found but its value could
// not be used. A missing key or file stays silent, since callers then fall back on their own
// defaults.
settings_err_t reported(const char* key, settings_err_t e) {
    qx_rom_error_text_t reason = nullptr;
    switch (e) {
        case SETTINGS_ERR_UNICODE:
            reason = QX_ERROR_TEXT("Invalid unicode escape");
            break;
        case SETTINGS_ERR_BAD_VALUE:
            reason = QX_ERROR_TEXT("Invalid format");
            break;
        case SETTINGS_ERR_LENGTH:
            reason = QX_ERROR_TEXT("Internal error");
            break;
        default:
            return e;
    }
    qx_cprintf(&qx_sys_stdout_print, QX_ERROR_TEXT("An error occurred while retrieving '%s':\n"), key);
    serial_write_compressed(reason);
    qx_print_str(&qx_sys_stdout_print, "\n");
    return e;
}

}  // namespace

settings_err_t settings_get_vstr(const char* key, vstr_t* vstr, bool* quoted) {
    size_t start = vstr->len;
    sink_t s = {vstr, nullptr, 0, 0};
    settings_err_t e = lookup(key, &s, quoted);
    // Appends to what the string already holds. On success this also cuts the trailing blanks that
    // read_bare added and then discounted; on an error it removes the partial value.
    vstr->len = start + (e == SETTINGS_OK ? s.len : 0);
    return e;
}

settings_err_t settings_get_raw_vstr(const char* key, vstr_t* vstr) {
    return settings_get_vstr(key, vstr, nullptr);
}

settings_err_t settings_get_buf_terminated(const char* key, char* buf, size_t len, bool* quoted) {
    bool q = false;
    sink_t s = {nullptr, buf, len, 0};
    settings_err_t e = lookup(key, &s, &q);
    if (e != SETTINGS_OK) {
        return e;
    }
    // The sink counted past the buffer's end, so this catches every value that was not stored
    // whole. With len 8, seven bytes fit and the eighth place is the NUL's.
    if (s.len + 1 > len) {
        return SETTINGS_ERR_LENGTH;
    }
    buf[s.len] = 0;
    if (quoted != nullptr) {
        *quoted = q;
    }
    return SETTINGS_OK;
}

settings_err_t settings_get_str(const char* key, char* buf, size_t len) {
    bool quoted = false;
    settings_err_t e = settings_get_buf_terminated(key, buf, len, &quoted);
    return reported(key, e == SETTINGS_OK && !quoted ? SETTINGS_ERR_BAD_VALUE : e);
}

settings_err_t settings_get_int(const char* key, int32_t* value) {
    return reported(key, get_int_quiet(key, value));
}

settings_err_t settings_get_bool(const char* key, bool* value) {
    return reported(key, get_bool_quiet(key, value));
}

settings_err_t settings_get_float(const char* key, qx_float_t* value) {
    return reported(key, get_float_quiet(key, value));
}

// Reports nothing on the console, unlike the other typed getters. This first lookup settles
// whether the key exists and is quoted; an unquoted value is then looked up afresh by each typed
// attempt.
settings_err_t settings_get_obj(const char* key, qx_obj_t* value) {
    vstr_t text;
    vstr_init(&text, 16);
    bool quoted = false;
    settings_err_t e = settings_get_vstr(key, &text, &quoted);
    if (e != SETTINGS_OK) {
        return e;
    }
    if (quoted) {
        if (!unicode_encoding_check(0, reinterpret_cast<const uint8_t*>(text.buf), text.len)) {
            return SETTINGS_ERR_BAD_VALUE;
        }
        *value = qx_obj_new_str_from_utf8_vstr(&text);
        return SETTINGS_OK;
    }
    bool b = false;
    int32_t i = 0;
    qx_float_t f = 0;
    // The order decides the type: "1" would also parse as a float but becomes an integer. A
    // decimal integer beyond 32 bits, such as 3000000000, fails the integer attempt and comes out
    // as a float.
    if (get_bool_quiet(key, &b) == SETTINGS_OK) {
        *value = qx_obj_new_bool(b);
    } else if (get_int_quiet(key, &i) == SETTINGS_OK) {
        *value = qx_obj_new_int(i);
    } else if (get_float_quiet(key, &f) == SETTINGS_OK) {
        *value = qx_obj_new_float(f);
    } else {
        return SETTINGS_ERR_BAD_VALUE;
    }
    return SETTINGS_OK;
}
