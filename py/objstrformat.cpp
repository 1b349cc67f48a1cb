/*
 * Text formatting: the `%` operator of str and bytes, and str.format with its
 * field grammar. Both write into one growable string that becomes the result
 * only at the end, so an error drops the partial output. Numbers go to the int
 * and float printers; text is padded here, by characters in str patterns, and
 * a precision on text cuts whole characters. Widths and precisions read from
 * digits that do not fit the machine int fail with MemoryError.
 */
#include <climits>
#include <cstring>

#include "py/misc.h"
#include "py/nlr.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objint.h"
#include "py/objstr.h"
#include "py/objstr_impl.h"
#include "py/objtuple.h"
#include "py/qstr.h"
#include "py/runtime.h"
#include "py/unicode.h"
#include "py/vstr.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// Bools count as integers here, so a format such as '{:d}' applied to True goes to the int printer
// and gives 1.
bool arg_looks_integer(qx_obj_t x) {
    return x == qx_const_true || x == qx_const_false || qx_obj_is_small_int(x) || qx_obj_is_type(x, &qx_type_int);
}

bool arg_looks_numeric(qx_obj_t x) {
    return arg_looks_integer(x) || qx_obj_is_float(x);
}

// Decimal digits from p; n is left as it is when there are none. Too many digits for an int is a size no
// memory can meet.
const char* str_to_int(const char* p, const char* end, int* n) {
    if (p >= end || *p < '0' || *p > '9') {
        return p;
    }
    // The limit is tested after each digit, so v never exceeds INT_MAX * 10 + 9 and the long long
    // cannot overflow, however long the digit run is.
    long long v = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + (*p - '0');
        if (v > INT_MAX) {
            m_malloc_fail(SIZE_MAX);
        }
    }
    *n = static_cast<int>(v);
    return p;
}

// Text cut to prec characters (whole characters in str) and padded to width characters.
void print_text(const qx_print_t* print, const char* data, size_t len, bool chars, int prec, unsigned flags,
                char fill, int width) {
    const auto* d = reinterpret_cast<const uint8_t*>(data);
    if (prec >= 0) {
        // For str, prec counts characters, so the cut point has to be found by walking the UTF-8
        // data. For bytes it is a plain offset, capped at len.
        const uint8_t* cut = chars ? str_index_to_ptr(d, len, prec, true) : d + QX_MIN(len, static_cast<size_t>(prec));
        len = static_cast<size_t>(cut - d);
    }
    size_t count = chars ? utf8_charlen(d, len) : len;
    if (width > 0 && static_cast<size_t>(width) > count) {
        // qx_print_strn pads by bytes: add the bytes a character takes beyond one.
        size_t w = static_cast<size_t>(width) + (len - count);
        if (w > INT_MAX) {
            m_malloc_fail(SIZE_MAX);
        }
        width = static_cast<int>(w);
    } else {
        // This also takes in the -1 that print_spec_text passes when the spec gave no width.
        width = 0;
    }
    qx_print_strn(print, data, len, flags, fill, width);
}

// An object's printed length is not known beforehand, so it is printed into a temporary buffer,
// then cut and padded as ordinary text.
void print_obj_text(const qx_print_t* print, qx_obj_t arg, qx_print_kind_t kind, bool chars, int prec,
                    unsigned flags, char fill, int width) {
    vstr_t vstr;
    qx_print_t tmp;
    vstr_init_print(&vstr, 16, &tmp);
    qx_obj_print_helper(&tmp, arg, kind);
    print_text(print, vstr.buf, vstr.len, chars, prec, flags, fill, width);
    vstr_clear(&vstr);
}

// The int printer turns a '0' fill into a digit count; the sign and the prefix
// take their places in the width first, so the field keeps the width asked for.
void print_int(const qx_print_t* print, qx_obj_t arg, int base, int base_char, unsigned flags, char fill, int width,
               int prec) {
    // The sign test below reads an int's representation: bools and other
    // convertible values become ints first (and the rest raise here).
    if (!qx_obj_is_int(arg)) {
        arg = qx_obj_new_int(qx_obj_get_int(arg));
    }
    // '%+05d' of 42 starts with width 5; the sign takes one, leaving four digits, and the result
    // is +0042. '%#06x' of 255 gives up two places to the prefix and prints 0x00ff. Left and
    // centre adjustment keep the full width, since there the fill is not turned into digits.
    if (fill == '0' && (flags & (QX_PF_FLAG_LEFT_ADJUST | QX_PF_FLAG_CENTER_ADJUST)) == 0) {
        bool sign = (flags & (QX_PF_FLAG_SHOW_SIGN | QX_PF_FLAG_SPACE_SIGN)) != 0 || qx_obj_int_sign(arg) < 0;
        // Base 10 has no prefix, and base 8 has the two-character one only when the octal letter
        // flag is set, as both callers do for octal.
        bool prefix = (flags & QX_PF_FLAG_SHOW_PREFIX) != 0 &&
                      (base == 2 || base == 16 || (base == 8 && (flags & QX_PF_FLAG_SHOW_OCTAL_LETTER)));
        width -= (sign ? 1 : 0) + (prefix ? 2 : 0);
    }
    qx_print_qx_int(print, arg, base, base_char, static_cast<int>(flags), fill, width, prec);
}

// The state of one `%` operation. It is passed by pointer through the parsing steps, because a '*'
// size and a converted value draw on the same sequence of arguments.
struct pct_args_t {
    // Borrowed: points either into the right-hand tuple or at the single right-hand value, which
    // then counts as a sequence of one.
    const qx_obj_t* items;
    size_t n;
    // Index of the next unused item. After the whole pattern it must equal n, unless the
    // right-hand side is a dict.
    size_t next;
    // Set only when the right-hand side is a dict; otherwise QX_OBJ_NULL, which makes a '%(key)'
    // conversion fail.
    qx_obj_t dict;
};

qx_obj_t next_arg(pct_args_t* a) {
    if (a->next >= a->n) {
        qx_raise_TypeError(QX_ERROR_TEXT("format string needs more arguments"));
    }
    return a->items[a->next++];
}

[[noreturn]] void raise_incomplete() {
    qx_raise_ValueError(QX_ERROR_TEXT("incomplete format"));
}

// Guards a read of *p: the pattern is bounded by end, so each step that expects another character
// passes through here first. It returns p so that the check can sit inside the expression.
const char* need(const char* p, const char* end) {
    if (p >= end) {
        raise_incomplete();
    }
    return p;
}

// A width or precision: '*' (the next argument) or digits.
const char* read_size(const char* p, const char* end, pct_args_t* a, int* n) {
    if (*need(p, end) == '*') {
        qx_int_t v = qx_obj_get_int(next_arg(a));
        // The lower limit is -INT_MAX and not INT_MIN, because read_pct_spec negates a negative
        // width and -INT_MIN would not fit in an int.
        if (v > INT_MAX || v < -INT_MAX) {
            m_malloc_fail(SIZE_MAX);
        }
        *n = static_cast<int>(v);
        return p + 1;
    }
    return str_to_int(p, end, n);
}

// A code point as its character, padded by characters like any text.
void print_code_point(const qx_print_t* print, qx_obj_t code, unsigned flags, char fill, int width) {
    // The character is encoded into a buffer first because padding needs its byte length: '€'
    // takes three bytes but fills one place of the width.
    vstr_t vstr;
    qx_print_t tmp;
    vstr_init_print(&vstr, 8, &tmp);
    qx_print_char(&tmp, code);
    print_text(print, vstr.buf, vstr.len, true, -1, flags, fill, width);
    vstr_clear(&vstr);
}

void print_pct_char(const qx_print_t* print, qx_obj_t arg, unsigned flags, int width) {
    if (qx_obj_is_str(arg)) {
        size_t len;
        const char* s = qx_obj_str_get_data(arg, &len);
        if (len != 1) {
            qx_raise_TypeError(QX_ERROR_TEXT("%%c needs int or char"));
        }
        qx_print_strn(print, s, 1, flags, ' ', width);
        return;
    }
    // Floats are refused here, before the code point is read, while bools pass as 0 and 1.
    if (!arg_looks_integer(arg)) {
        qx_raise_TypeError(QX_ERROR_TEXT("%%c needs int or char"));
    }
    print_code_point(print, arg, flags, ' ', width);
}

// The parsed form of one `%` conversion. The width is never negative once read_pct_spec is done,
// and prec is -1 when the pattern has no '.', which print_text takes as no cut.
struct pct_spec_t {
    unsigned flags;
    char fill;
    int width;
    int prec;
};

void print_pct_conversion(const qx_print_t* print, char c, qx_obj_t arg, const pct_spec_t& s, bool is_bytes,
                          size_t index) {
    switch (c) {
        case 'c':
            print_pct_char(print, arg, s.flags, s.width);
            return;
        case 'd':
        case 'i':
        case 'u':
            // A float is turned into an int object first, so '%d' of 2.7 prints 2. The other
            // integer conversions have no such step.
            if (qx_obj_is_float(arg)) {
                arg = qx_obj_new_int_from_float(qx_obj_float_get(arg));
            }
            print_int(print, arg, 10, 'a', s.flags, s.fill, s.width, s.prec);
            return;
        case 'o':
            print_int(print, arg, 8, 'a', s.flags | QX_PF_FLAG_SHOW_OCTAL_LETTER, s.fill, s.width, s.prec);
            return;
        case 'x':
        case 'X':
            // The subtraction moves the letter from 'x' to 'a' or from 'X' to 'A', which gives the
            // int printer the first digit letter in the right case.
            print_int(print, arg, 16, c - ('x' - 'a'), s.flags, s.fill, s.width, s.prec);
            return;
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
            qx_print_float(print, qx_obj_get_float(arg), c, s.flags, s.fill, s.width, s.prec);
            return;
        case 'r':
        case 's': {
            qx_print_kind_t kind = c == 'r' ? PRINT_REPR : PRINT_STR;
            // Within a bytes pattern a bytes argument is copied raw, so b'%s' % b'ab' gives b'ab'.
            // The str form would put the quotes and the b prefix into the result.
            if (c == 's' && is_bytes && qx_obj_is_type(arg, &qx_type_bytes)) {
                kind = PRINT_RAW;
            }
            // The fill is a space whatever the spec holds, so '%05s' pads text with spaces and not
            // with zeros.
            print_obj_text(print, arg, kind, !is_bytes, s.prec, s.flags, ' ', s.width);
            return;
        }
        default:
            qx_raise_ValueError_varg(QX_ERROR_TEXT("unsupported format character '%c' (0x%x) at index %d"), c,
                                     static_cast<unsigned>(static_cast<uint8_t>(c)), static_cast<int>(index));
    }
}

// Flags, width and precision of one conversion; p is past the '%' (and any key).
const char* read_pct_spec(const char* p, const char* end, pct_args_t* a, pct_spec_t* s) {
    *s = {0, ' ', 0, -1};
    // Flags may come in any order and be repeated. Leading zeros are consumed here as flags, so
    // the width that follows starts at a nonzero digit: '%05d' gives fill '0' and width 5.
    for (;; ++p) {
        char c = *need(p, end);
        if (c == '-') {
            s->flags |= QX_PF_FLAG_LEFT_ADJUST;
        } else if (c == '+') {
            s->flags |= QX_PF_FLAG_SHOW_SIGN;
        } else if (c == ' ') {
            s->flags |= QX_PF_FLAG_SPACE_SIGN;
        } else if (c == '#') {
            s->flags |= QX_PF_FLAG_SHOW_PREFIX;
        } else if (c == '0') {
            s->flags |= QX_PF_FLAG_PAD_AFTER_SIGN;
            s->fill = '0';
        } else {
            break;
        }
    }
    p = read_size(p, end, a, &s->width);
    // A negative width can only come from '*', as a '-' in the pattern was already taken as a
    // flag. '%*d' with -5 and 42 therefore acts like '%-5d'. This has to come before the
    // zero-padding test below, which looks at the left-adjust flag.
    if (s->width < 0) {
        s->flags |= QX_PF_FLAG_LEFT_ADJUST;
        s->width = -s->width;
    }
    // Left adjustment wins over zero padding: zeros after the digits would change the number.
    if (s->flags & QX_PF_FLAG_LEFT_ADJUST) {
        s->flags &= ~QX_PF_FLAG_PAD_AFTER_SIGN;
        s->fill = ' ';
    }
    if (*need(p, end) == '.') {
        // Set before reading, because read_size leaves the value alone when no digits follow:
        // '%.f' then means precision 0 and not the default.
        s->prec = 0;
        p = read_size(p + 1, end, a, &s->prec);
        s->prec = QX_MAX(s->prec, 0);  // a negative '*' precision is none at all, not the default
    }
    // The returned pointer stands on the conversion character, which the caller reads without a
    // further check.
    return need(p, end);
}

// Enters with p on the '(' and returns the position after the ')'. The key ends at the first ')',
// so it cannot contain one itself.
const char* read_pct_key(const char* p, const char* end, pct_args_t* a, qx_obj_t* arg) {
    if (a->dict == QX_OBJ_NULL) {
        qx_raise_TypeError(QX_ERROR_TEXT("format needs a dict"));
    }
    const char* key = ++p;
    while (p < end && *p != ')') {
        ++p;
    }
    if (p >= end) {
        qx_raise_ValueError(QX_ERROR_TEXT("incomplete format key"));
    }
    qx_obj_t k = qx_obj_new_str_via_qstr(key, static_cast<size_t>(p - key));
    *arg = qx_obj_dict_get(a->dict, k);
    // With a dict n is 1, so this marks the dict as used. A later conversion without a key, or a
    // '*' size in this one, then fails in next_arg; '%(a)s %s' raises for that reason.
    a->next = 1;
    return p + 1;
}

// Walks the pattern once, alternating between literal runs and conversions. For each conversion
// the order is key, then flags and sizes, then the value, so '%*d' with (5, 42) takes 5 as the
// width before 42 as the number.
void pct_format(const qx_print_t* print, const char* pattern, size_t len, pct_args_t* a, bool is_bytes) {
    const char* end = pattern + len;
    for (const char* p = pattern; p < end;) {
        if (*p != '%') {
            const char* run = p;
            while (p < end && *p != '%') {
                ++p;
            }
            print->print_strn(print->data, run, static_cast<size_t>(p - run));
            continue;
        }
        // '%%' uses up no argument. A '%' that ends the pattern falls through to read_pct_spec,
        // where the bounds check raises.
        if (++p < end && *p == '%') {
            print->print_strn(print->data, "%", 1);
            ++p;
            continue;
        }
        qx_obj_t arg = QX_OBJ_NULL;
        if (p < end && *p == '(') {
            p = read_pct_key(p, end, a, &arg);
        }
        pct_spec_t spec;
        p = read_pct_spec(p, end, a, &spec);
        // Still null means there was no '(key)', so the value is the next positional one.
        if (arg == QX_OBJ_NULL) {
            arg = next_arg(a);
        }
        print_pct_conversion(print, *p, arg, spec, is_bytes, static_cast<size_t>(p - pattern));
        ++p;
    }
}

// str.format.

struct fmt_args_t {
    // Counts the positional arguments only; the format string itself has been left out.
    size_t n_args;
    const qx_obj_t* args;
    // May be null, in which case any named field raises KeyError.
    qx_map_t* kwargs;
    // A pointer, so that fields nested in a format spec go on with the same numbering as the outer
    // ones.
    int* counter;  // -1 once manual numbering is used
};

[[noreturn]] void raise_unmatched(char brace) {
    qx_raise_ValueError_varg(QX_ERROR_TEXT("unmatched '%c' in format"), brace);
}

[[noreturn]] void raise_tuple_index() {
    qx_raise_IndexError_varg(QX_ERROR_TEXT("%q index out of range"), QX_QSTR_tuple);
}

qx_obj_t positional(const fmt_args_t& f, size_t index) {
    if (index >= f.n_args) {
        raise_tuple_index();
    }
    return f.args[index];
}

// An empty name takes the next automatic index, a leading digit means an explicit index, and
// anything else is a keyword. Named fields leave the counter alone, so they mix freely with either
// kind of numbering.
qx_obj_t choose_arg(const fmt_args_t& f, const char* name, const char* name_end) {
    if (name == name_end) {
        if (*f.counter < 0) {
            qx_raise_ValueError(
                QX_ERROR_TEXT("can't switch from manual field specification to automatic field numbering"));
        }
        return positional(f, static_cast<size_t>((*f.counter)++));
    }
    const char* rest;
    qx_obj_t arg;
    if (*name >= '0' && *name <= '9') {
        // Zero means no automatic field has been used yet, so an explicit index is still allowed.
        // '{}{0}' arrives here with the counter at 1 and raises; '{0}{}' fails in the branch above
        // because the counter is then -1.
        if (*f.counter > 0) {
            qx_raise_ValueError(
                QX_ERROR_TEXT("can't switch from automatic field numbering to manual field specification"));
        }
        int index = 0;
        rest = str_to_int(name, name_end, &index);
        arg = positional(f, static_cast<size_t>(index));
        *f.counter = -1;
    } else {
        rest = name;
        while (rest < name_end && *rest != '.' && *rest != '[') {
            ++rest;
        }
        qx_obj_t key = qx_obj_new_str_via_qstr(name, static_cast<size_t>(rest - name));
        qx_map_elem_t* e = f.kwargs == nullptr ? nullptr : qx_map_lookup(f.kwargs, key, QX_MAP_LOOKUP);
        if (e == nullptr) {
            qx_raise_type_arg(&qx_type_KeyError, key);
        }
        arg = e->value;
    }
    // Whatever follows the index or the keyword, such as '.b' in '{a.b}' or '[1]' in '{0[1]}',
    // raises here and is not dropped silently.
    if (rest < name_end) {
        qx_raise_NotImplementedError(QX_ERROR_TEXT("attributes not supported"));
    }
    return arg;
}

// Declared early because the two are mutually recursive: a field may have a spec that itself
// contains fields.
void format_helper(vstr_t* out, const char* p, const char* end, const fmt_args_t& f);

// The parsed form of one format spec. Zero in align, sign, sep or type means that part was absent,
// and so does -1 in width or prec.
struct fmt_spec_t {
    char fill;
    char align;
    char sign;
    bool alt;
    // Kept apart from fill so that a '0' before the width does not replace a fill character that
    // was written out: '*<05' still pads with '*'.
    bool fill_given;
    int width;
    unsigned sep;
    int prec;
    char type;
};

bool is_align(char c) {
    return c == '<' || c == '>' || c == '=' || c == '^';
}

[[noreturn]] void raise_invalid_spec() {
    qx_raise_ValueError(QX_ERROR_TEXT("invalid format specifier"));
}

// Reads the parts in their fixed order, each one optional, and then requires that nothing is left
// over. The argument matters only for the meaning of a leading '0'.
fmt_spec_t parse_spec(const char* s, const char* end, qx_obj_t arg) {
    fmt_spec_t r{' ', 0, 0, false, false, -1, 0, -1, 0};
    // The two-character form has to be tried first, because the fill may itself be an alignment
    // character. In '<<5' the first '<' is the fill; read as the alignment, it would leave a
    // second '<' that fits no later part.
    if (end - s >= 2 && is_align(s[1])) {
        r.fill = s[0];
        r.fill_given = true;
        r.align = s[1];
        s += 2;
    } else if (s < end && is_align(*s)) {
        r.align = *s++;
    }
    if (s < end && (*s == '+' || *s == ' ' || *s == '-')) {
        r.sign = *s++;
    }
    if (s < end && *s == '#') {
        r.alt = true;
        ++s;
    }
    if (s < end && *s == '0') {
        // For a number, '05' means zeros between the sign and the digits, so -42 gives -0042. Text
        // gets no alignment here, since '=' is an error for it, and later takes the default of
        // '<'.
        if (r.align == 0 && arg_looks_numeric(arg)) {
            r.align = '=';
        }
        if (!r.fill_given) {
            r.fill = '0';
        }
        ++s;
    }
    s = str_to_int(s, end, &r.width);
    if (s < end && (*s == ',' || *s == '_')) {
        r.sep = static_cast<unsigned char>(*s++);
    }
    if (s < end && *s == '.') {
        r.prec = 0;
        s = str_to_int(s + 1, end, &r.prec);
    }
    if (s < end && strchr("bcdeEfFgGnosxX%", *s) != nullptr) {
        r.type = *s++;
    }
    // Unknown letters, repeated parts and parts out of order all end up here, because the steps
    // above simply pass over what they do not recognise.
    if (s != end) {
        raise_invalid_spec();
    }
    return r;
}

[[noreturn]] void raise_unknown_code(char type, qx_obj_t arg) {
    qx_raise_ValueError_varg(QX_ERROR_TEXT("unknown format code '%c' for object of type '%q'"), type,
                             static_cast<qstr>(qx_obj_get_type(arg)->name));
}

// Translates the spec into the flags the printers share. '>' and '-' set nothing, since right
// adjustment and a sign only on negatives are what the printers do without a flag.
unsigned spec_flags(const fmt_spec_t& s) {
    unsigned flags = s.sep << QX_PF_FLAG_SEP_POS;
    if (s.sign == '+') {
        flags |= QX_PF_FLAG_SHOW_SIGN;
    } else if (s.sign == ' ') {
        flags |= QX_PF_FLAG_SPACE_SIGN;
    }
    if (s.alt) {
        flags |= QX_PF_FLAG_SHOW_PREFIX;
    }
    if (s.align == '<') {
        flags |= QX_PF_FLAG_LEFT_ADJUST;
    } else if (s.align == '=') {
        flags |= QX_PF_FLAG_PAD_AFTER_SIGN;
    } else if (s.align == '^') {
        flags |= QX_PF_FLAG_CENTER_ADJUST;
    }
    return flags;
}

// True when an integer-looking argument was printed as an integer.
bool print_spec_int(const qx_print_t* print, qx_obj_t arg, const fmt_spec_t& s, unsigned flags) {
    int width = QX_MAX(s.width, 0);
    int base;
    switch (s.type) {
        case 'b':
            base = 2;
            break;
        case 'c':
            print_code_point(print, arg, flags, s.fill, width);
            return true;
        case 0:
        case 'd':
        case 'n':
            base = 10;
            break;
        case 'o':
            base = 8;
            flags |= QX_PF_FLAG_SHOW_OCTAL_LETTER;
            break;
        case 'x':
        case 'X':
            base = 16;
            break;
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case '%':
            return false;
        default:
            raise_unknown_code(s.type, arg);
    }
    print_int(print, arg, base, s.type == 'X' ? 'A' : 'a', flags, s.fill, width, 0);
    return true;
}

void print_spec_float(const qx_print_t* print, qx_obj_t arg, const fmt_spec_t& s, unsigned flags) {
    char type = s.type;
    qx_float_t v = qx_obj_get_float(arg);
    if (type == 0 || type == 'n') {
        type = 'g';
    } else if (type == '%') {
        // With '.1%', 0.25 is scaled to 25 and printed as 25.0, and the flag has the float printer
        // add the percent sign.
        v *= 100;
        type = 'f';
        flags |= QX_PF_FLAG_ADD_PERCENT;
    } else if (strchr("eEfFgG", type) == nullptr) {
        raise_unknown_code(type, arg);
    }
    qx_print_float(print, v, type, flags, s.fill, QX_MAX(s.width, 0), s.prec);
}

void print_spec_text(const qx_print_t* print, qx_obj_t arg, const fmt_spec_t& s, unsigned flags) {
    if (s.align == '=') {
        qx_raise_ValueError(QX_ERROR_TEXT("'=' alignment not allowed in string format specifier"));
    }
    if (s.type != 0 && s.type != 's') {
        raise_unknown_code(s.type, arg);
    }
    size_t len;
    const char* data = qx_obj_str_get_data(arg, &len);
    // Padding counts characters for str and bytes for any other argument, whose data need not be
    // UTF-8.
    print_text(print, data, len, qx_obj_is_str(arg), s.prec, flags, s.fill, s.width);
}

void format_with_spec(const qx_print_t* print, qx_obj_t arg, const char* spec, const char* spec_end,
                      const fmt_args_t& f) {
    // A format spec may hold fields of its own ({:{}}): expand them first.
    vstr_t expanded;
    vstr_init(&expanded, 16);
    format_helper(&expanded, spec, spec_end, f);
    // parse_spec returns plain values and keeps no pointer into the buffer, so the buffer can be
    // released straight afterwards.
    fmt_spec_t s = parse_spec(expanded.buf, expanded.buf + expanded.len, arg);
    vstr_clear(&expanded);
    // The default is filled in only after parsing, because parse_spec relies on align being 0 to
    // see that none was given.
    if (s.align == 0) {
        s.align = arg_looks_numeric(arg) ? '>' : '<';
    }
    if (s.sign != 0 && s.type == 's') {
        qx_raise_ValueError(QX_ERROR_TEXT("sign not allowed in string format specifier"));
    }
    if (s.sign != 0 && s.type == 'c') {
        qx_raise_ValueError(QX_ERROR_TEXT("sign not allowed with integer format specifier 'c'"));
    }
    unsigned flags = spec_flags(s);
    // The order matters: integers are tried first, and those with a float type such as 'e' or '%'
    // fall through to the numeric test, which accepts them as well.
    if (arg_looks_integer(arg) && print_spec_int(print, arg, s, flags)) {
        return;
    }
    if (arg_looks_numeric(arg)) {
        print_spec_float(print, arg, s, flags);
        return;
    }
    print_spec_text(print, arg, s, flags);
}

qx_obj_t convert(qx_obj_t arg, char conversion) {
    vstr_t vstr;
    qx_print_t tmp;
    vstr_init_print(&vstr, 16, &tmp);
    qx_obj_print_helper(&tmp, arg, conversion == 'r' ? PRINT_REPR : PRINT_STR);
    return qx_obj_new_str_from_utf8_vstr(&vstr);
}

// One replacement field from just after its '{'; returns the position after its '}'.
const char* format_field(vstr_t* out, const char* p, const char* end, const fmt_args_t& f) {
    const char* name = p;
    while (p < end && *p != '}' && *p != '!' && *p != ':') {
        ++p;
    }
    const char* name_end = p;
    char conversion = 0;
    if (p < end && *p == '!') {
        if (++p >= end || (*p != 'r' && *p != 's')) {
            qx_raise_ValueError(QX_ERROR_TEXT("bad conversion specifier"));
        }
        conversion = *p++;
    }
    const char* spec = nullptr;
    const char* spec_end = nullptr;
    if (p < end && *p == ':') {
        spec = ++p;
        // Nested braces are skipped by counting depth, so in '{:>{}}' the first '}' closes the
        // inner field and the second one ends the spec. Stopping at the first '}' would cut the
        // spec to '>{'.
        for (int depth = 0; p < end && (depth > 0 || *p != '}'); ++p) {
            depth += *p == '{' ? 1 : *p == '}' ? -1 : 0;
        }
        spec_end = p;
    }
    if (p >= end) {
        raise_unmatched('{');
    }
    // Only reachable after a conversion: '!r' must be followed by ':' or '}', so '{0!rs}' raises.
    if (*p != '}') {
        qx_raise_ValueError(QX_ERROR_TEXT("expected ':' after format specifier"));
    }
    // The value is chosen before the spec is expanded, so '{:>{}}'.format(7, 5) takes 7 as the
    // value and 5 as the width. The spec becomes '>5' and the result is four spaces and a 7.
    qx_obj_t arg = choose_arg(f, name, name_end);
    if (conversion == 0 && spec == spec_end) {
        conversion = 's';
    }
    // After a conversion the argument is text, so a spec that follows is applied to a str:
    // '{!r:>5}' of 12 pads the text '12', and '{!s:d}' raises.
    if (conversion != 0) {
        arg = convert(arg, conversion);
    }
    qx_print_t print = {out, vstr_print_strn};
    if (spec == spec_end) {
        qx_obj_print_helper(&print, arg, PRINT_STR);
    } else {
        format_with_spec(&print, arg, spec, spec_end, f);
    }
    return p + 1;
}

// Copies literal text and hands each '{' to format_field. Working by bytes is fine for UTF-8,
// because the brace values never occur inside a multi-byte character.
void format_helper(vstr_t* out, const char* p, const char* end, const fmt_args_t& f) {
    // Each level of nested spec comes back through here, so the depth is set by the format string,
    // and this check stops deep nesting from overrunning the C stack.
    qx_cstack_check();
    while (p < end) {
        char c = *p++;
        // format_field consumes the '}' of its own field, so one seen here is literal text and
        // must be doubled.
        if (c == '}') {
            if (p >= end || *p != '}') {
                raise_unmatched('}');
            }
            vstr_add_byte(out, '}');
            ++p;
        } else if (c == '{') {
            if (p >= end) {
                raise_unmatched('{');
            }
            if (*p == '{') {
                vstr_add_byte(out, '{');
                ++p;
            } else {
                p = format_field(out, p, end, f);
            }
        } else {
            vstr_add_byte(out, static_cast<uint8_t>(c));
        }
    }
}

}  // namespace

// Encodes one code point as UTF-8 and writes it in a single call. The range check limits the
// result to four bytes, the size of buf.
void qx_print_char(const qx_print_t* print, qx_obj_t code) {
    qx_int_t c = qx_obj_get_int(code);
    if (c < 0 || c > 0x10ffff) {
        qx_raise_msg(&qx_type_OverflowError, QX_ERROR_TEXT("char not in range(0x110000)"));
    }
    char buf[4];
    size_t n;
    auto u = static_cast<uint32_t>(c);
    if (u < 0x80) {
        buf[0] = static_cast<char>(u);
        n = 1;
    } else if (u < 0x800) {
        buf[0] = static_cast<char>(0xc0 | (u >> 6));
        buf[1] = static_cast<char>(0x80 | (u & 0x3f));
        n = 2;
    } else if (u < 0x10000) {
        // The sixteen bits are split four, six and six: 0x20ac becomes e2 82 ac.
        buf[0] = static_cast<char>(0xe0 | (u >> 12));
        buf[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3f));
        buf[2] = static_cast<char>(0x80 | (u & 0x3f));
        n = 3;
    } else {
        buf[0] = static_cast<char>(0xf0 | (u >> 18));
        buf[1] = static_cast<char>(0x80 | ((u >> 12) & 0x3f));
        buf[2] = static_cast<char>(0x80 | ((u >> 6) & 0x3f));
        buf[3] = static_cast<char>(0x80 | (u & 0x3f));
        n = 4;
    }
    print->print_strn(print->data, buf, n);
}

qx_obj_t qx_obj_str_modulo(qx_obj_t pattern, qx_obj_t rhs) {
    // Starts by treating rhs as a sequence of one, which serves any value that is not a tuple. The
    // pointer to the parameter stays valid because a is used only within this call.
    pct_args_t a{&rhs, 1, 0, QX_OBJ_NULL};
    const qx_obj_type_t* rtype = qx_obj_get_type(rhs);
    if (qx_obj_is_tuple_like(rhs)) {
        qx_obj_t* items;
        qx_obj_tuple_get(rhs, &a.n, &items);
        a.items = items;
    } else if (rtype == &qx_type_dict) {
        // items and n stay as set above, so a plain '%s' with a dict on the right prints the dict
        // itself.
        a.dict = rhs;
    }
    size_t len;
    const char* data = qx_obj_str_get_data(pattern, &len);
    bool is_bytes = qx_obj_is_type(pattern, &qx_type_bytes);
    vstr_t vstr;
    qx_print_t print;
    vstr_init_print(&vstr, len + 16, &print);
    pct_format(&print, data, len, &a, is_bytes);
    // '%d' % (1, 2) stops with next at 1 and n at 2, and raises. A dict is exempt, since a pattern
    // may use any number of its keys, or none.
    if (a.dict == QX_OBJ_NULL && a.next != a.n) {
        qx_raise_TypeError(QX_ERROR_TEXT("format string didn't convert all arguments"));
    }
    return qx_obj_new_str_type_from_vstr(is_bytes ? &qx_type_bytes : &qx_type_str, &vstr);
}

qx_obj_t qx_obj_str_format(size_t n_args, const qx_obj_t* args, qx_map_t* kwargs) {
    // args[0] is the format string itself, so the arguments that fields can refer to start at args
    // + 1 and number n_args - 1.
    qx_obj_t self = str_native_self(args[0]);
    size_t len;
    const char* data = reinterpret_cast<const char*>(str_self_data(self, &len));
    // Lives here for the whole call, because the outer fields and the nested ones advance it
    // through the pointer in f.
    int counter = 0;
    fmt_args_t f{n_args - 1, args + 1, kwargs, &counter};
    vstr_t vstr;
    vstr_init(&vstr, len + 16);
    format_helper(&vstr, data, data + len, f);
    return qx_obj_new_str_type_from_vstr(qx_obj_get_type(self), &vstr);
}
