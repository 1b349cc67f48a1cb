// Formatted printing. qx_print_strn is the one place that pads and aligns: the
// pad is written in chunks cut from constant patterns, and zero padding with a
// digit-group separator starts at the phase that keeps the separators every 3
// or 4 digits from the right end of the field. qx_vprintf is the small format
// language of native code; compressed formats expand into a stack buffer first.
#include "py/print.h"

#include <cstring>

#include "py/qstr.h"
#include "supervisor/shared/translate/translate.h"

namespace {

constexpr char pad_spaces[] = "                ";
// One array serves three uses: 16 plain zeros from index 0, the underscore pattern from 12 and the
// comma pattern from 17. The tail needs no further characters because choose_pad never starts on a
// separator: the last underscore chunk is indices 15 to 19, "0_000", and the last comma chunk is
// 19 to 22, "0,00".
constexpr char pad_common[] = "0000000000000000_000,00";
constexpr int PAD_CHUNK = 16;
constexpr int UNDERSCORE_AT = 12;  // "0000_" repeats from here, period 5
constexpr int COMMA_AT = 17;       // "000," repeats from here, period 4
constexpr size_t EXPANDED_MAX = 256;

// Pairs a pattern with the length that may be repeated. For separator patterns chunk must equal
// the period, so that each further chunk starts at the same phase; text points into the constant
// arrays, so it outlives the call that chose it.
struct pad_source {
    const char* text;
    int chunk;  // 0: the fill character one at a time
};

void write(const qx_print_t* print, const char* s, size_t len) {
    // An empty piece never reaches the sink, so callers need not test for one.
    if (len > 0) {
        print->print_strn(print->data, s, len);
    }
}

void write_pad(const qx_print_t* print, const pad_source& src, char fill, int n) {
    if (src.chunk == 0) {
        for (; n > 0; n--) {
            write(print, &fill, 1);
        }
        return;
    }
    // The last chunk is a prefix of the pattern: 20 spaces go out as 16 and then 4. A count of
    // zero or less writes nothing.
    for (; n > 0; n -= src.chunk) {
        write(print, src.text, static_cast<size_t>(n < src.chunk ? n : src.chunk));
    }
}

// Picks the pattern for the fill; a separator pattern may widen the field by
// one so that the padded text never starts with a separator.
pad_source choose_pad(unsigned flags, char fill, int* width, int* pad) {
    // A fill of '\0' counts as a space, so callers can pass 0 for the default.
    if (fill == ' ' || fill == '\0') {
        return {pad_spaces, PAD_CHUNK};
    }
    if (fill != '0') {
        return {nullptr, 0};
    }
    unsigned sep = qx_pf_separator(flags);
    // Separators belong among leading zeros only: zeros after or around the
    // digits are fill, and separators there would misplace the digit groups.
    if (sep == 0 || (flags & (QX_PF_FLAG_LEFT_ADJUST | QX_PF_FLAG_CENTER_ADJUST))) {
        return {pad_common, PAD_CHUNK};
    }
    // Any separator other than '_' takes the comma pattern, with groups of three.
    int period = sep == '_' ? 5 : 4;
    int start = sep == '_' ? UNDERSCORE_AT : COMMA_AT;
    // At a multiple of the period the leftmost character would be a separator. "1,234" in width 8
    // therefore grows to 9 and prints as "0,001,234". Both width and pad must grow, since the
    // phase comes from one and the number of characters written from the other.
    if (*width % period == 0) {
        ++*width;
        ++*pad;
    }
    // Counts back from the right end of the field, so width must cover only digits and separators.
    // Width 7 with commas gives phase 0, and "1,234" gets "00" in front: "001,234".
    int phase = (period - 1) - (*width % period);
    return {pad_common + start + phase, period};
}

// Digits of v in base (10 or 16) into the end of buf; returns the first.
char* format_unsigned(char* end, uint32_t v, unsigned base, char letter) {
    char* p = end;
    // The test comes after the first digit so that 0 still prints as "0". The text is not
    // NUL-terminated; callers take its length from end - p.
    do {
        unsigned d = v % base;
        *--p = static_cast<char>(d < 10 ? '0' + d : letter + d - 10);
        v /= base;
    } while (v != 0);
    return p;
}

int print_int(const qx_print_t* print, uint32_t magnitude, char sign, unsigned base, char letter, unsigned flags,
              char fill, int width) {
    // The longest content is 11 bytes: the ten digits of 4294967295 and a sign.
    char buf[16];
    char* end = buf + sizeof(buf);
    char* p = format_unsigned(end, magnitude, base, letter);
    if (sign == 0) {
        return qx_print_strn(print, p, static_cast<size_t>(end - p), flags, fill, width);
    }
    // The sign has to precede the zeros, so it is written alone and the rest is padded to one
    // column less: -5 in width 4 becomes "-" and then "005". With other fills the sign joins the
    // digits and the padding goes around both.
    if (fill == '0') {
        write(print, &sign, 1);
        return 1 + qx_print_strn(print, p, static_cast<size_t>(end - p), flags, fill, width - 1);
    }
    *--p = sign;
    return qx_print_strn(print, p, static_cast<size_t>(end - p), flags, fill, width);
}

char sign_char(bool negative, unsigned flags) {
    if (negative) {
        return '-';
    }
    if (flags & QX_PF_FLAG_SHOW_SIGN) {
        return '+';
    }
    return (flags & QX_PF_FLAG_SPACE_SIGN) ? ' ' : '\0';
}

size_t cut(size_t len, int prec) {
    // A negative prec means no limit. The test must come before the cast, which would turn -1 into
    // a huge size.
    return prec >= 0 && static_cast<size_t>(prec) < len ? static_cast<size_t>(prec) : len;
}

int parse_decimal(const char** fmt) {
    int n = 0;
    while (**fmt >= '0' && **fmt <= '9') {
        n = n * 10 + (*(*fmt)++ - '0');
    }
    return n;
}

struct conversion {
    unsigned flags = 0;
    char fill = ' ';
    int width = 0;
    // -1 marks a precision that was not given, which differs from an explicit 0: text conversions
    // then print in full.
    int prec = -1;
};

// Flags, width and precision after a '%'; fmt ends at the conversion character.
conversion parse_spec(const char** fmt, va_list* args) {
    conversion c;
    // A '0' is taken as a flag only here, before the width, so "%08d" gives fill '0' and width 8,
    // while the zero in "%10d" belongs to the number.
    for (;; ++*fmt) {
        char ch = **fmt;
        if (ch == '-') {
            c.flags |= QX_PF_FLAG_LEFT_ADJUST;
        } else if (ch == '+') {
            c.flags |= QX_PF_FLAG_SHOW_SIGN;
        } else if (ch == ' ') {
            c.flags |= QX_PF_FLAG_SPACE_SIGN;
        } else if (ch == '0') {
            c.flags |= QX_PF_FLAG_PAD_AFTER_SIGN;
            c.fill = '0';
        } else {
            break;
        }
    }
    // Zeros after a left-justified number would read as more digits.
    if (c.flags & QX_PF_FLAG_LEFT_ADJUST) {
        c.fill = ' ';
    }
    c.width = parse_decimal(fmt);
    if (**fmt == '.') {
        ++*fmt;
        if (**fmt == '*') {
            ++*fmt;
            // Taken through the pointer so that the conversion's own argument is the next one
            // read. A negative value becomes 0 below, not "no precision", so "%.*s" with -1 prints
            // no text.
            c.prec = va_arg(*args, int);
        } else {
            c.prec = parse_decimal(fmt);
        }
        if (c.prec < 0) {
            c.prec = 0;
        }
    }
    // One 'l' is skipped without effect: the integer conversions still read an int or unsigned, so
    // callers rely on long having the same size.
    if (**fmt == 'l') {
        ++*fmt;
    }
    return c;
}

int print_text(const qx_print_t* print, const char* s, size_t len, const conversion& c) {
    return qx_print_strn(print, s, cut(len, c.prec), c.flags, c.fill, c.width);
}

int print_conversion(const qx_print_t* print, char kind, const conversion& c, va_list* args) {
    switch (kind) {
        case '%':
            write(print, "%", 1);
            return 1;
        case 'c': {
            char ch = static_cast<char>(va_arg(*args, int));
            return qx_print_strn(print, &ch, 1, c.flags, c.fill, c.width);
        }
        case 's': {
            const char* s = va_arg(*args, const char*);
            // The precision is applied after strlen, so even "%.3s" needs a NUL-terminated string.
            return s ? print_text(print, s, strlen(s), c) : print_text(print, "(null)", 6, c);
        }
        case 'q': {
            size_t len;
            const uint8_t* s = qstr_data(va_arg(*args, qstr), &len);
            return print_text(print, reinterpret_cast<const char*>(s), len, c);
        }
        case 'S': {
            char buf[EXPANDED_MAX];
            auto msg = va_arg(*args, qx_rom_error_text_t);
            return print_text(print, decompress(msg, buf), msg->length, c);
        }
        case 'b':
            return va_arg(*args, int) ? print_text(print, "true", 4, c) : print_text(print, "false", 5, c);
        case 'd': {
            int v = va_arg(*args, int);
            // Negating in unsigned arithmetic avoids signed overflow for the lowest int:
            // -2147483648 gives magnitude 2147483648.
            uint32_t mag = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
            return print_int(print, mag, sign_char(v < 0, c.flags), 10, 'a', c.flags, c.fill, c.width);
        }
        case 'u':
            return print_int(print, va_arg(*args, unsigned), 0, 10, 'a', c.flags, c.fill, c.width);
        case 'x':
        case 'X':
            // Keeps the case of the conversion character: 'x' - 'X' + 'A' is 'a', and 'X' gives
            // 'A'.
            return print_int(print, va_arg(*args, unsigned), 0, 16, kind - 'X' + 'A', c.flags, c.fill, c.width);
        case 'p':
        case 'P': {
            auto v = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(va_arg(*args, void*)));
            int n = qx_print_strn(print, "0x", 2, c.flags, c.fill, c.width);
            return n + print_int(print, v, 0, 16, kind == 'p' ? 'a' : 'A', c.flags, c.fill, c.width);
        }
        case 'e':
        case 'f':
        case 'g':
        case 'E':
        case 'F':
        case 'G':
            return qx_print_float(print, static_cast<float>(va_arg(*args, double)), kind, c.flags, c.fill, c.width,
                                  c.prec);
        default:
            // Not part of the format language: shown as written rather than lost.
            write(print, "%", 1);
            write(print, &kind, 1);
            return 2;
    }
}

}  // namespace

int qx_print_str(const qx_print_t* print, const char* str) {
    size_t len = strlen(str);
    write(print, str, len);
    return static_cast<int>(len);
}

int qx_print_strn(const qx_print_t* print, const char* str, size_t len, unsigned flags, char fill, int width) {
    int pad = width - static_cast<int>(len);
    // Text longer than the field is never cut; width is only a minimum.
    if (pad <= 0) {
        write(print, str, len);
        return static_cast<int>(len);
    }
    // May raise width and pad by one, so the split below and the returned count must use pad as it
    // stands after this call.
    pad_source src = choose_pad(flags, fill, &width, &pad);
    int left = 0;
    if (flags & QX_PF_FLAG_CENTER_ADJUST) {
        // An odd pad leaves the extra character on the right: 5 splits into 2 and 3. Centring wins
        // if the left-adjust flag is set too.
        left = pad / 2;
    } else if (!(flags & QX_PF_FLAG_LEFT_ADJUST)) {
        left = pad;
    }
    write_pad(print, src, fill, left);
    write(print, str, len);
    write_pad(print, src, fill, pad - left);
    return static_cast<int>(len) + pad;
}

int qx_print_float(const qx_print_t* print, float f, char fmt, unsigned flags, char fill, int width, int prec) {
    char buf[33];
    char sign = sign_char(false, flags);
    // The three bytes held back are for the ".0" and "%" appended below: 29 characters of text
    // grow to 32, and the NUL takes the last byte of buf. The sign passed is the one for
    // non-negative values; a '-' is looked for in the finished text.
    int len = qx_format_float(buf, sizeof(buf) - 3, fmt, prec, f, sign);
    // Text with a point, an exponent or the 'n' of "inf" and "nan" stays as it is; "3" becomes
    // "3.0". This overwrites the NUL, which is stored again once all suffixes are in place.
    if ((flags & QX_PF_FLAG_ALWAYS_DECIMAL) && !strpbrk(buf, ".en")) {
        buf[len++] = '.';
        buf[len++] = '0';
    }
    if (flags & QX_PF_FLAG_ADD_PERCENT) {
        buf[len++] = '%';
    }
    buf[len] = '\0';
    bool leading_sign = buf[0] == '-' || buf[0] == '+' || buf[0] == ' ';
    // Puts zeros between sign and digits: "-1.5" in width 7 with fill '0' prints as "-0001.5".
    // Taking the sign out of the width also keeps digit-group separators in phase.
    if ((flags & QX_PF_FLAG_PAD_AFTER_SIGN) && leading_sign) {
        write(print, buf, 1);
        return 1 + qx_print_strn(print, buf + 1, static_cast<size_t>(len - 1), flags, fill, width - 1);
    }
    return qx_print_strn(print, buf, static_cast<size_t>(len), flags, fill, width);
}

int qx_vprintf(const qx_print_t* print, const char* fmt, va_list args) {
    va_list ap;
    // The helpers advance one shared list through a va_list pointer. Where va_list is an array
    // type, a parameter of that type decays and its address has the wrong type, so a local copy is
    // needed.
    va_copy(ap, args);
    int chrs = 0;
    for (;;) {
        const char* start = fmt;
        while (*fmt != '\0' && *fmt != '%') {
            fmt++;
        }
        write(print, start, static_cast<size_t>(fmt - start));
        chrs += static_cast<int>(fmt - start);
        if (*fmt == '\0') {
            break;
        }
        fmt++;
        conversion c = parse_spec(&fmt, &ap);
        // A format that ends inside a conversion, such as "50%", stops here with nothing printed
        // for the unfinished part; the break still reaches va_end.
        if (*fmt == '\0') {
            break;
        }
        chrs += print_conversion(print, *fmt++, c, &ap);
    }
    va_end(ap);
    return chrs;
}

int qx_printf(const qx_print_t* print, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = qx_vprintf(print, fmt, ap);
    va_end(ap);
    return n;
}

int qx_vcprintf(const qx_print_t* print, qx_rom_error_text_t fmt, va_list args) {
    // Must live until qx_vprintf returns, as the format is read from it throughout. While an 'S'
    // conversion runs, a second buffer of this size is on the stack.
    char buf[EXPANDED_MAX];
    return qx_vprintf(print, decompress(fmt, buf), args);
}

int qx_cprintf(const qx_print_t* print, qx_rom_error_text_t fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = qx_vcprintf(print, fmt, ap);
    va_end(ap);
    return n;
}
