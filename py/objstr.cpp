/*
 * str and bytes: creation (with the interned-word rule), the constructors,
 * data access, hashing, equality, printing with repr escapes, indexing and
 * slicing (by character for str, walking UTF-8), iteration, the buffer, and
 * the operators every sequence of bytes shares. Interned words reach the
 * slots of qx_type_str too, so every slot reads its operand through
 * qx_obj_str_get_data_no_check. Decoding and encoding share the source's data
 * and hash instead of copying.
 */
#include "py/objstr.h"

#include "py/objstr_impl.h"

#include <cstring>

#include "py/argcheck.h"
#include "py/misc.h"
#include "py/objarray.h"
#include "py/objdeps.h"
#include "py/objint.h"
#include "py/objpolyiter.h"
#include "py/objslice.h"
#include "py/objtype.h"
#include "py/objexcept.h"
#include "py/qstr.h"
#include "py/runtime.h"
#include "py/sequence.h"
#include "py/unicode.h"
#include "py/vstr.h"
#include "supervisor/shared/translate/translate.h"

namespace {

void uni_print(const qx_print_t* print, qx_obj_t self_in, qx_print_kind_t kind);
void str_print(const qx_print_t* print, qx_obj_t self_in, qx_print_kind_t kind);
qx_obj_t uni_unary_op(qx_unary_op_t op, qx_obj_t self_in);

// Gives one view of an interned word and a string object alike. The pointer is borrowed and the
// operand's type is not checked, so callers make sure it is str or bytes first.
const uint8_t* str_bytes(qx_obj_t o, size_t* len) {
    return reinterpret_cast<const uint8_t*>(qx_obj_str_get_data_no_check(o, len));
}

// Wraps a heap buffer of len + 1 bytes (NUL written here) as a value of type;
// a str whose bytes are interned becomes that word and the buffer goes back.
qx_obj_t str_take_buffer(const qx_obj_type_t* type, uint8_t* buf, size_t len) {
    // The buffer must be a heap block of its own with room for the NUL, since it is either freed
    // below or kept by the new object; the caller must not touch it after this call.
    buf[len] = 0;
    uint32_t hash;
    if (type == &qx_type_str) {
        // The lookup also yields the hash of the bytes, so a miss does not have to hash them a
        // second time.
        qstr q = qstr_find_strn_hashed(reinterpret_cast<const char*>(buf), len, &hash);
        if (q != QX_QSTRnull) {
            m_free(buf);
            return QX_OBJ_NEW_QSTR(q);
        }
    } else {
        // Only str values turn into interned words, so any other type just needs its hash
        // computed.
        hash = qstr_compute_hash_word(buf, len);
    }
    auto* o = qx_obj_malloc<qx_obj_str_t>(type);
    o->len = len;
    o->data = buf;
    o->hash = hash;
    return o;
}

// A new object of type holding a copy of data, whose hash is already known.
qx_obj_t copy_with_hash(const qx_obj_type_t* type, const uint8_t* data, size_t len, uint32_t hash) {
    // Passing null data asks only for the object with its length set. Passing the real data here
    // would call straight back into this function.
    auto* o = static_cast<qx_obj_str_t*>(qx_obj_new_str_copy(type, nullptr, len));
    uint8_t* buf = str_new_data(len);
    memcpy(buf, data, len);
    o->data = buf;
    o->hash = hash;
    return o;
}

// Picks double quotes only when the text holds a single quote and no double one: it's prints as
// "it's". With both kinds present the single quote stays the delimiter and print_common_escape
// puts a backslash before each one inside.
char choose_quote(const uint8_t* data, size_t len) {
    if (len == 0) {
        return '\'';  // an empty bytearray may have no block at all
    }
    bool has_single = memchr(data, '\'', len) != nullptr;
    bool has_double = memchr(data, '"', len) != nullptr;
    return has_single && !has_double ? '"' : '\'';
}

// The escapes bytes and str share; false when c is not one of them.
bool print_common_escape(const qx_print_t* print, unichar c, char quote) {
    // Only the quote in use as delimiter is escaped; the other kind passes through as an ordinary
    // character.
    if (c == static_cast<unichar>(quote) || c == '\\') {
        qx_printf(print, "\\%c", static_cast<int>(c));
    } else if (c == '\n') {
        qx_print_str(print, "\\n");
    } else if (c == '\r') {
        qx_print_str(print, "\\r");
    } else if (c == '\t') {
        qx_print_str(print, "\\t");
    } else {
        return false;
    }
    return true;
}

// Characters that would be invisible or break the line when printed: the spaces and direction
// marks from 0x2000, the line and paragraph separators, the surrogates, and 0xffff.
bool needs_u_escape(unichar c) {
    return (c >= 0x2000 && c <= 0x200f) || c == 0x2028 || c == 0x2029 || (c >= 0xd800 && c <= 0xdfff) ||
           c == 0xffff;
}

// Prints one decoded character, where p to next are its own bytes. Those bytes go out unchanged
// when no escape applies, so nothing is encoded again.
void print_str_char(const qx_print_t* print, unichar c, const uint8_t* p, const uint8_t* next) {
    // Newline, return and tab never get here from print_quoted_str, because print_common_escape
    // has taken them. 0xa0 prints as \xa0, while 0xe9 lies outside these ranges and is written as
    // it is.
    if (c < 0x20 || (c >= 0x7f && c <= 0xa0) || c == 0xad) {
        qx_printf(print, "\\x%02x", static_cast<unsigned>(c));
    } else if (needs_u_escape(c)) {
        qx_printf(print, "\\u%04x", static_cast<unsigned>(c));
    } else if (c == 0x1ffff || c >= 0x110000) {
        qx_printf(print, "\\U%08x", static_cast<unsigned>(c));
    } else {
        print->print_strn(print->data, reinterpret_cast<const char*>(p), static_cast<size_t>(next - p));
    }
}

// Walks whole characters rather than bytes, so the escapes are chosen by code point. The UTF-8
// helpers are not told where the data ends, so the data must stop at a character boundary.
void print_quoted_str(const qx_print_t* print, const uint8_t* data, size_t len) {
    char quote = choose_quote(data, len);
    qx_printf(print, "%c", quote);
    const uint8_t* end = data + len;
    for (const uint8_t* p = data; p < end;) {
        const uint8_t* next = utf8_next_char(p);
        unichar c = utf8_get_char(p);
        if (!print_common_escape(print, c, quote)) {
            print_str_char(print, c, p, next);
        }
        p = next;
    }
    qx_printf(print, "%c", quote);
}

// PRINT_STR writes the bare text and PRINT_JSON the JSON form; every other kind falls through to
// the quoted repr.
void uni_print(const qx_print_t* print, qx_obj_t self_in, qx_print_kind_t kind) {
    size_t len;
    const uint8_t* data = str_bytes(self_in, &len);
    if (kind == PRINT_STR) {
        print->print_strn(print->data, reinterpret_cast<const char*>(data), len);
    } else if (kind == PRINT_JSON) {
        qx_str_print_json(print, data, len);
    } else {
        print_quoted_str(print, data, len);
    }
}

// Only PRINT_RAW writes the bare bytes. Unlike str, a bytes value shows its b prefix and quotes
// even for PRINT_STR.
void str_print(const qx_print_t* print, qx_obj_t self_in, qx_print_kind_t kind) {
    size_t len;
    const uint8_t* data = str_bytes(self_in, &len);
    if (kind == PRINT_RAW) {
        print->print_strn(print->data, reinterpret_cast<const char*>(data), len);
        return;
    }
    qx_print_str(print, "b");
    qx_str_print_quoted(print, data, len, true);
}

// Operators other than truth and length are answered with null, meaning not handled here. Truth
// needs only the byte length, as text with any byte has a character.
qx_obj_t uni_unary_op(qx_unary_op_t op, qx_obj_t self_in) {
    size_t len;
    const uint8_t* data = str_bytes(self_in, &len);
    switch (op) {
        case QX_UNARY_OP_BOOL:
            return qx_obj_new_bool(len != 0);
        case QX_UNARY_OP_LEN:
            // The length counts characters: a lone 0xe9 takes two bytes in UTF-8 but has length 1.
            // For ASCII text the two counts agree and utf8_charlen is skipped.
            return QX_OBJ_NEW_SMALL_INT(
                static_cast<qx_int_t>(qx_obj_str_is_ascii(self_in) ? len : utf8_charlen(data, len)));
        default:
            return QX_OBJ_NULL;
    }
}

// An empty operand lets the other object be returned as it is, with no allocation. Otherwise both
// parts are copied into one new buffer, and a str sum that matches an interned word comes back as
// that word.
qx_obj_t concatenate(qx_obj_t lhs, const uint8_t* l, size_t llen, qx_obj_t rhs, const uint8_t* r, size_t rlen) {
    // Only a right operand of the left's own type can stand for the result:
    // b'' + bytearray(...) must not hand back the mutable bytearray itself.
    if (llen == 0 && qx_obj_get_type(rhs) == qx_obj_get_type(lhs)) {
        return rhs;
    }
    if (rlen == 0) {
        return lhs;
    }
    size_t len = llen + rlen;  // both are in memory: no overflow
    uint8_t* buf = str_new_data(len);
    memcpy(buf, l, llen);
    memcpy(buf + llen, r, rlen);
    // The result takes the left operand's type, so bytes plus bytearray gives bytes. Two str
    // operands are each valid UTF-8, so their sum needs no check.
    return str_take_buffer(qx_obj_get_type(lhs), buf, len);
}

// A count that is not an integer gives null, the same answer the binary operator gives for
// operands it does not handle.
qx_obj_t repeat(qx_obj_t self, qx_obj_t times) {
    qx_int_t n;
    if (!qx_obj_get_int_maybe(times, &n)) {
        return QX_OBJ_NULL;
    }
    size_t len;
    const uint8_t* data = str_bytes(self, &len);
    const qx_obj_type_t* type = qx_obj_get_type(self);
    // Zero and negative counts give the empty value. This must come before the casts to size_t
    // below, which would turn -1 into a huge count.
    if (n < 1 || len == 0) {
        return type == &qx_type_str ? QX_OBJ_NEW_QSTR(QX_QSTR_) : QX_OBJ_FROM_PTR(&qx_const_empty_bytes_obj);
    }
    size_t total = qx_seq_multiply_len(len, static_cast<size_t>(n));
    uint8_t* buf = str_new_data(total);
    qx_seq_multiply(data, 1, len, static_cast<size_t>(n), buf);
    return str_take_buffer(type, buf, total);
}


// Counts a bytearray as bytes, so that str_check_arg_type lets the two stand in for each other.
const qx_obj_type_t* base_type_of(qx_obj_t o) {
    const qx_obj_type_t* t = qx_obj_get_type(o);
    return t == &qx_type_bytearray ? &qx_type_bytes : t;
}

// The encoding argument: UTF-8 (0) or ASCII (1).
int parse_encoding_arg(qx_obj_t arg) {
    // The argument must be a str, or this raises TypeError. The name is then compared by interned
    // id, so only the exact spellings listed match, with no folding of case.
    qstr e = qx_obj_str_get_qstr(arg);
    if (e == QX_QSTR_utf_dash_8 || e == QX_QSTR_UTF_dash_8 || e == QX_QSTR_utf8) {
        return 0;
    }
    if (e == QX_QSTR_ascii) {
        return 1;
    }
    qx_raise_msg_varg(&qx_type_LookupError, QX_ERROR_TEXT("unknown encoding: %q"), e);
}

// Raises UnicodeError, without a message, when the data does not fit the encoding; returning at
// all means that it does.
void check_encoding(int encoding, const uint8_t* data, size_t len) {
    if (!unicode_encoding_check(encoding, data, len)) {
        qx_raise_msg(&qx_type_UnicodeError, nullptr);
    }
}

// A new object of type over the source's data and hash: decoding and encoding copy nothing.
qx_obj_t share_data(const qx_obj_type_t* type, qx_obj_t source) {
    size_t len;
    const uint8_t* data = str_bytes(source, &len);
    // Only a str result may be an interned word; for bytes the lookup is skipped and an object is
    // always made.
    qstr q = type == &qx_type_str ? qstr_find_strn(reinterpret_cast<const char*>(data), len) : QX_QSTRnull;
    if (q != QX_QSTRnull) {
        return QX_OBJ_NEW_QSTR(q);
    }
    // An interned word has no qx_obj_str_t behind it, and so no stored hash word to take over; its
    // bytes are copied into an object instead.
    if (qx_obj_is_qstr(source)) {
        return qx_obj_new_str_copy(type, data, len);
    }
    auto* o = static_cast<qx_obj_str_t*>(qx_obj_new_str_copy(type, nullptr, len));
    // From here on two objects point at one block, so neither may change, resize or free it. The
    // hash depends on the bytes alone and carries over from one type to the other.
    o->data = data;
    o->hash = qx_obj_str_hash_word(source);
    return o;
}

// Expects args[1] to be present: str_make_new comes here only with two or more arguments, and
// with_encoding fills in a default. An unknown encoding is reported before the source is looked
// at.
qx_obj_t str_decode_args(size_t n_args, const qx_obj_t* args) {
    int encoding = parse_encoding_arg(args[1]);
    size_t len;
    const uint8_t* data;
    if (qx_obj_is_type(args[0], &qx_type_bytes)) {
        data = str_bytes(args[0], &len);
    } else {
        qx_buffer_info_t info;
        qx_get_buffer_raise(args[0], &info, QX_BUFFER_READ);
        data = static_cast<const uint8_t*>(info.buf);
        len = info.len;
    }
    (void)n_args;  // errors is accepted and ignored
    check_encoding(encoding, data, len);
    // Only a bytes object is immutable, so only its data can be shared. A bytearray or another
    // buffer may change later, so its contents are copied.
    if (qx_obj_is_type(args[0], &qx_type_bytes)) {
        return share_data(&qx_type_str, args[0]);
    }
    return qx_obj_new_str(reinterpret_cast<const char*>(data), len);
}

// With no argument the result is the empty word, and with an encoding the source is decoded. One
// argument alone is converted by printing it.
qx_obj_t str_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    if (n_kw != 0) {
        qx_arg_error_unimpl_kw();
    }
    qx_arg_check_num(n_args, n_kw, 0, 3, false);
    if (n_args == 0) {
        return QX_OBJ_NEW_QSTR(QX_QSTR_);
    }
    if (n_args > 1) {
        return str_decode_args(n_args, args);
    }
    vstr_t vstr;
    qx_print_t print;
    // The text is collected by printing the argument with PRINT_STR, so str(x) and print share one
    // path. Sixteen is only the first size of the buffer, which then becomes the string's own
    // data.
    vstr_init_print(&vstr, 16, &print);
    qx_obj_print_helper(&print, args[0], PRINT_STR);
    return qx_obj_new_str_type_from_vstr(type, &vstr);
}

// n_args counts the string itself, so 2 means an encoding was given and 3 adds the errors
// argument, which is not read.
qx_obj_t bytes_from_str(size_t n_args, const qx_obj_t* args) {
    if (n_args < 2 || n_args > 3) {
        qx_raise_TypeError(QX_ERROR_TEXT("string argument without an encoding"));
    }
    int encoding = parse_encoding_arg(args[1]);
    size_t len;
    const uint8_t* data = str_bytes(args[0], &len);
    // A str already holds UTF-8, so only ASCII can fail: encoding text with any byte of 0x80 or
    // more as ASCII raises UnicodeError.
    if (encoding != 0) {
        check_encoding(encoding, data, len);
    }
    return len == 0 ? QX_OBJ_FROM_PTR(&qx_const_empty_bytes_obj) : share_data(&qx_type_bytes, args[0]);
}

// Each item must be an integer from 0 to 255; one outside raises ValueError and the bytes gathered
// so far are dropped.
qx_obj_t bytes_from_iterable(qx_obj_t arg) {
    qx_obj_t len_in = qx_obj_len_maybe(arg);
    vstr_t vstr;
    // The reported length only sets the first size of the buffer, with 16 when there is none. The
    // loop runs until the iterator ends, whatever length was claimed.
    vstr_init(&vstr, len_in == QX_OBJ_NULL ? 16 : static_cast<size_t>(QX_OBJ_SMALL_INT_VALUE(len_in)));
    qx_obj_iter_buf_t buf;
    qx_obj_t iter = qx_getiter(arg, &buf);
    for (qx_obj_t item; (item = qx_iternext(iter)) != QX_OBJ_NULL;) {
        qx_int_t v = qx_obj_get_int(item);
        if (v < 0 || v > 255) {
            qx_raise_ValueError(QX_ERROR_TEXT("bytes value out of range"));
        }
        vstr_add_byte(&vstr, static_cast<uint8_t>(v));
    }
    return qx_obj_new_bytes_from_vstr(&vstr);
}

// Tries the exact types first and the general protocols last: bytes, str, a count, __bytes__, a
// buffer, then any iterable. The order decides the result for values that fit several of them.
qx_obj_t bytes_make_new(const qx_obj_type_t*, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    if (n_kw != 0) {
        qx_arg_error_unimpl_kw();
    }
    if (n_args == 0) {
        return QX_OBJ_FROM_PTR(&qx_const_empty_bytes_obj);
    }
    if (qx_obj_is_type(args[0], &qx_type_bytes)) {
        return args[0];
    }
    if (qx_obj_is_str(args[0])) {
        return bytes_from_str(n_args, args);
    }
    if (n_args > 1) {
        qx_raise_TypeError(QX_ERROR_TEXT("wrong number of arguments"));
    }
    // A small int is a length, not a value: bytes(3) is three zero bytes. A negative length raises
    // ValueError.
    if (qx_obj_is_small_int(args[0])) {
        qx_int_t n = QX_OBJ_SMALL_INT_VALUE(args[0]);
        if (n < 0) {
            qx_raise_msg(&qx_type_ValueError, nullptr);
        }
        return qx_obj_new_bytes_of_zeros(static_cast<size_t>(n));
    }
    qx_obj_t dest[2];
    // A __bytes__ method is asked before the buffer, so a class can choose its own bytes form even
    // if it also offers a buffer.
    qx_load_method_maybe(args[0], QX_QSTR___bytes__, dest);
    if (dest[0] != QX_OBJ_NULL) {
        return qx_call_method_n_kw(0, 0, dest);
    }
    qx_buffer_info_t info;
    if (qx_get_buffer(args[0], &info, QX_BUFFER_READ)) {
        // The buffer's owner may change it later, so the contents are copied.
        return qx_obj_new_bytes(static_cast<const uint8_t*>(info.buf), info.len);
    }
    return bytes_from_iterable(args[0]);
}

// Returns the character at p as an interned word, so equal characters are one and the same object.
// A character outside ASCII is added to the interned words when it is new. p must be at the start
// of a character.
qx_obj_t one_char(const uint8_t* p) {
    if (*p < 0x80) {
        return QX_OBJ_NEW_QSTR(qstr_from_ascii_char(*p));
    }
    const uint8_t* next = utf8_next_char(p);
    return QX_OBJ_NEW_QSTR(qstr_from_strn(reinterpret_cast<const char*>(p), static_cast<size_t>(next - p)));
}

[[noreturn]] void raise_step_not_one() {
    qx_raise_NotImplementedError(QX_ERROR_TEXT("only slices with step=1 (aka None) are supported"));
}

// Where character i of self's data starts; all-ASCII text needs no walk.
const uint8_t* char_ptr(qx_obj_t self, const uint8_t* data, size_t len, qx_int_t i, bool clamp) {
    if (!qx_obj_str_is_ascii(self)) {
        return str_index_to_ptr(data, len, i, clamp);
    }
    size_t n = len;
    // Widened to 64 bits before negating, as the lowest machine int has no positive counterpart in
    // its own width. With i = -2 and n = 5 the result is data + 3.
    if (i < 0 && static_cast<size_t>(-static_cast<int64_t>(i)) <= n) {
        return data + (n - static_cast<size_t>(-static_cast<int64_t>(i)));
    }
    // With clamp an index equal to n is allowed too, since a slice may stop one past the last
    // character. Without it n is out of range.
    if (i >= 0 && static_cast<size_t>(i) < n + (clamp ? 1 : 0)) {
        return data + i;
    }
    if (!clamp) {
        qx_raise_IndexError(QX_ERROR_TEXT("string index out of range"));
    }
    // Reached only when clamping: with five characters, index -9 gives the start and index 9 the
    // end.
    return i < 0 ? data : data + n;
}

// A slice bound of self's data: None is the given end, anything else a clamped character index.
const uint8_t* slice_bound(qx_obj_t self, const uint8_t* data, size_t len, qx_obj_t bound, const uint8_t* none) {
    return bound == qx_const_none ? none : char_ptr(self, data, len, qx_obj_slice_machine_int(bound), true);
}

// self[index] for a slice index; a piece of a str cut at character boundaries is UTF-8 already.
qx_obj_t str_slice(qx_obj_t self, const uint8_t* data, size_t len, qx_obj_t index) {
    qx_obj_t start;
    qx_obj_t stop;
    qx_obj_t step;
    qx_obj_slice_get(index, &start, &stop, &step);
    // Only None and the small int 1 pass; any other step, such as 2 or -1, raises
    // NotImplementedError.
    if (step != qx_const_none && step != QX_OBJ_NEW_SMALL_INT(1)) {
        raise_step_not_one();
    }
    const uint8_t* from = slice_bound(self, data, len, start, data);
    const uint8_t* to = slice_bound(self, data, len, stop, data + len);
    // Crossed or equal bounds select nothing, as in s[3:1]. Returning here also keeps the
    // difference below from going negative.
    if (to <= from) {
        return QX_OBJ_NEW_QSTR(QX_QSTR_);
    }
    return str_new_utf8(from, static_cast<size_t>(to - from));
}

// Any value but the sentinel asks for a store or a delete, which an immutable str refuses by
// returning null.
qx_obj_t str_subscr(qx_obj_t self_in, qx_obj_t index, qx_obj_t value) {
    if (value != QX_OBJ_SENTINEL) {
        return QX_OBJ_NULL;
    }
    // An instance of a derived class is swapped for the native string inside it, because str_bytes
    // reads its operand as a plain string object.
    if (!qx_obj_is_str(self_in)) {
        self_in = str_native_self(self_in);
    }
    size_t len;
    const uint8_t* data = str_bytes(self_in, &len);
    qx_int_t i;
    if (qx_obj_is_small_int(index)) {
        i = QX_OBJ_SMALL_INT_VALUE(index);
    } else if (qx_obj_is_slice(index)) {
        return str_slice(self_in, data, len, index);
    } else if (!qx_obj_get_int_maybe(index, &i)) {
        qx_raise_TypeError_varg(QX_ERROR_TEXT("string indices must be integers, not %s"),
                                qx_obj_get_type_str(index));
    }
    // The index counts characters, and one out of range raises IndexError because clamping is off.
    return one_char(char_ptr(self_in, data, len, i, false));
}

// Indexing gives the byte as an int, while a slice gives a new object of the operand's own type.
// Positions are bytes throughout, so no UTF-8 walk is needed.
qx_obj_t bytes_subscr(qx_obj_t self_in, qx_obj_t index, qx_obj_t value) {
    if (value != QX_OBJ_SENTINEL) {
        return QX_OBJ_NULL;
    }
    self_in = str_native_self(self_in);
    size_t len;
    const uint8_t* data = str_bytes(self_in, &len);
    if (qx_obj_is_slice(index)) {
        qx_bound_slice_t s;
        if (!qx_seq_get_fast_slice_indexes(len, index, &s)) {
            raise_step_not_one();
        }
        // Bounds may cross, as in b[3:1]; taking that as length 0 avoids casting a negative
        // difference to a huge size.
        size_t n = s.stop > s.start ? static_cast<size_t>(s.stop - s.start) : 0;
        return qx_obj_new_str_of_type(qx_obj_get_type(self_in), data + s.start, n);
    }
    size_t i = qx_get_index(qx_obj_get_type(self_in), len, index, false);
    return QX_OBJ_NEW_SMALL_INT(data[i]);
}

// cur is a byte offset, not a character index. For one ASCII letter followed by a two-byte
// character it goes 0, 1, 3, so each step starts at a character and never walks from the
// beginning.
qx_obj_t str_it_iternext(qx_obj_t self_in) {
    auto* it = static_cast<qx_obj_polymorph_iter_t*>(self_in);
    size_t len;
    const uint8_t* data = str_bytes(it->obj, &len);
    if (it->cur >= len) {
        return QX_OBJ_NULL;
    }
    const uint8_t* p = data + it->cur;
    it->cur = static_cast<size_t>(utf8_next_char(p) - data);
    return one_char(p);
}

qx_obj_t bytes_it_iternext(qx_obj_t self_in) {
    auto* it = static_cast<qx_obj_polymorph_iter_t*>(self_in);
    size_t len;
    const uint8_t* data = str_bytes(it->obj, &len);
    return it->cur < len ? QX_OBJ_NEW_SMALL_INT(data[it->cur++]) : QX_OBJ_NULL;
}

// The right operand's bytes for a binary operator, or null when the operator is not ours.
const uint8_t* rhs_bytes(const qx_obj_type_t* ltype, qx_obj_t rhs, size_t* len) {
    // The types must match exactly on this path, which also covers interned words.
    if (qx_obj_is_str_or_bytes(rhs) && qx_obj_get_type(rhs) == ltype) {
        return str_bytes(rhs, len);
    }
    qx_buffer_info_t info;
    // A str on the left never accepts a buffer, so text and bytes do not mix by accident. Any
    // other left operand takes whatever offers a readable buffer.
    if (ltype != &qx_type_str && qx_get_buffer(rhs, &info, QX_BUFFER_READ)) {
        *len = info.len;
        return static_cast<const uint8_t*>(info.buf);
    }
    return nullptr;
}

}  // namespace

// str has a unary operator slot of its own because its length counts characters; bytes sets none.
// The binary operator and buffer slots are the same functions for both types.
QX_DEFINE_CONST_OBJ_TYPE(qx_type_str, QX_QSTR_str, QX_TYPE_FLAG_PRINT_JSON, QX_SLOT(make_new, str_make_new),
                         QX_SLOT(print, uni_print), QX_SLOT(unary_op, uni_unary_op),
                         QX_SLOT(binary_op, qx_obj_str_binary_op), QX_SLOT(subscr, str_subscr),
                         QX_SLOT_ITER_GETITER(qx_obj_new_str_iterator), QX_SLOT(buffer, qx_obj_str_get_buffer),
                         QX_SLOT(locals_dict, &qx_obj_str_locals_dict));
QX_DEFINE_CONST_OBJ_TYPE(qx_type_bytes, QX_QSTR_bytes, 0, QX_SLOT(make_new, bytes_make_new), QX_SLOT(print, str_print),
                         QX_SLOT(binary_op, qx_obj_str_binary_op), QX_SLOT(subscr, bytes_subscr),
                         QX_SLOT_ITER_GETITER(qx_obj_new_bytes_iterator), QX_SLOT(buffer, qx_obj_str_get_buffer),
                         QX_SLOT(locals_dict, &qx_obj_bytes_locals_dict));

// Read-only data takes no hash stored later: this one carries its own.
static const uint8_t empty_data[1] = {0};
constinit const qx_obj_str_t qx_const_empty_bytes_obj = {{&qx_type_bytes}, qstr_hash_word_of(QSTR_HASH_SEED, true), 0,
                                                         empty_data};

// With null data only the object and its length are set up, and the caller must fill in data and
// hash. No interned word is looked up here, so share_data does that itself before it asks for a
// str.
qx_obj_t qx_obj_new_str_copy(const qx_obj_type_t* type, const uint8_t* data, size_t len) {
    if (data != nullptr) {
        return copy_with_hash(type, data, len, qstr_compute_hash_word(data, len));
    }
    auto* o = qx_obj_malloc<qx_obj_str_t>(type);
    o->len = len;
    return o;
}

// The data must already be valid UTF-8, as nothing is checked here. An interned word is reused
// when one exists, but new text is not interned; it becomes an object with the hash the lookup
// worked out.
qx_obj_t str_new_utf8(const uint8_t* data, size_t len) {
    uint32_t hash;
    qstr q = qstr_find_strn_hashed(reinterpret_cast<const char*>(data), len, &hash);
    if (q != QX_QSTRnull) {
        return QX_OBJ_NEW_QSTR(q);
    }
    return copy_with_hash(&qx_type_str, data, len, hash);
}

// The checked way in for bytes of unknown origin: invalid UTF-8 raises UnicodeError before any
// object is made.
qx_obj_t qx_obj_new_str(const char* data, size_t len) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(data);
    if (!unicode_encoding_check(0, bytes, len)) {
        qx_raise_msg(&qx_type_UnicodeError, nullptr);
    }
    return str_new_utf8(bytes, len);
}

qx_obj_t qx_obj_new_str_from_cstr(const char* str) {
    return qx_obj_new_str(str, strlen(str));
}

// Always interns, adding the text when it is new, whereas str_new_utf8 only reuses words that
// exist. It makes no UTF-8 check.
qx_obj_t qx_obj_new_str_via_qstr(const char* data, size_t len) {
    return QX_OBJ_NEW_QSTR(qstr_from_strn(data, len));
}

// Uses up the vstr: its heap block becomes the string's data where possible, and the vstr is
// cleared in every case.
qx_obj_t qx_obj_new_str_type_from_vstr(const qx_obj_type_t* type, vstr_t* vstr) {
    size_t len = vstr->len;
    // A bytearray is a different kind of object and empty bytes is a shared constant, so neither
    // can adopt the block. The contents are copied before the vstr is cleared.
    if (type == &qx_type_bytearray || (type == &qx_type_bytes && len == 0)) {
        qx_obj_t o = qx_obj_new_str_of_type(type, reinterpret_cast<const uint8_t*>(vstr->buf), len);
        vstr_clear(vstr);
        return o;
    }
    uint8_t* buf;
    // A fixed buffer belongs to whoever set it up, so it cannot become the string's data and is
    // copied.
    if (vstr->fixed_buf) {
        buf = str_new_data(len);
        memcpy(buf, vstr->buf, len);
    } else {
        buf = reinterpret_cast<uint8_t*>(vstr->buf);
        // Sized to the text plus the NUL that str_take_buffer writes at buf[len]: three characters
        // in a block of 16 are cut down to 4 bytes, and a block that is exactly full grows by one.
        if (vstr->alloc != len + 1) {
            buf = static_cast<uint8_t*>(m_realloc(buf, len + 1));
        }
        // Detaches the block so that vstr_clear leaves it alone; the string owns it now.
        vstr->buf = nullptr;
    }
    vstr_clear(vstr);
    return str_take_buffer(type, buf, len);
}

// The check comes before the buffer is taken over, so on UnicodeError the vstr still holds its
// text.
qx_obj_t qx_obj_new_str_from_vstr(vstr_t* vstr) {
    if (!unicode_encoding_check(0, reinterpret_cast<const uint8_t*>(vstr->buf), vstr->len)) {
        qx_raise_msg(&qx_type_UnicodeError, nullptr);
    }
    return qx_obj_new_str_type_from_vstr(&qx_type_str, vstr);
}

// Skips the check, so the caller must know that the contents are valid UTF-8.
qx_obj_t qx_obj_new_str_from_utf8_vstr(vstr_t* vstr) {
    return qx_obj_new_str_type_from_vstr(&qx_type_str, vstr);
}

qx_obj_t qx_obj_new_bytes_from_vstr(vstr_t* vstr) {
    return qx_obj_new_str_type_from_vstr(&qx_type_bytes, vstr);
}

// Length 0 never looks at data, so a null pointer is fine there.
qx_obj_t qx_obj_new_bytes(const uint8_t* data, size_t len) {
    if (len == 0) {
        return QX_OBJ_FROM_PTR(&qx_const_empty_bytes_obj);
    }
    return qx_obj_new_str_copy(&qx_type_bytes, data, len);
}

// Anything that is not an interned word is read as a qx_obj_str_t without a check. Instances of
// derived classes must go through str_native_self first.
const char* qx_obj_str_get_data_no_check(qx_obj_t self_in, size_t* len) {
    if (qx_obj_is_qstr(self_in)) {
        return reinterpret_cast<const char*>(qstr_data(QX_OBJ_QSTR_VALUE(self_in), len));
    }
    auto* s = static_cast<const qx_obj_str_t*>(self_in);
    *len = s->len;
    return reinterpret_cast<const char*>(s->data);
}

const char* qx_obj_str_get_data(qx_obj_t self_in, size_t* len) {
    if (!qx_obj_is_str_or_bytes(self_in)) {
        bad_implicit_conversion(self_in);
    }
    return qx_obj_str_get_data_no_check(self_in, len);
}

const char* qx_obj_str_get_str(qx_obj_t self_in) {
    size_t len;
    return qx_obj_str_get_data(self_in, &len);
}

// Accepts only str and raises TypeError for anything else, bytes included. Text held in an object
// is interned by this call.
qstr qx_obj_str_get_qstr(qx_obj_t self_in) {
    if (qx_obj_is_qstr(self_in)) {
        return QX_OBJ_QSTR_VALUE(self_in);
    }
    if (!qx_obj_is_type(self_in, &qx_type_str)) {
        bad_implicit_conversion(self_in);
    }
    auto* s = static_cast<const qx_obj_str_t*>(self_in);
    return qstr_from_strn(reinterpret_cast<const char*>(s->data), s->len);
}

qx_obj_t qx_obj_str_intern_checked(qx_obj_t self_in) {
    size_t len;
    const char* data = qx_obj_str_get_data(self_in, &len);
    return QX_OBJ_NEW_QSTR(qstr_from_strn(data, len));
}

// A stored hash of 0 means not yet computed; it is filled in on first use. The argument must be a
// string object and never an interned word, which has no such field.
size_t qx_obj_str_hash_word(qx_obj_t self_in) {
    auto* s = static_cast<qx_obj_str_t*>(self_in);
    if (s->hash == 0) {
        s->hash = qstr_compute_hash_word(s->data, s->len);
    }
    return s->hash;
}

// An interned word and an object with the same text must hash alike to find each other in a dict
// or set, so the object's whole word is cut down to the form interned words keep.
size_t qx_obj_str_get_hash(qx_obj_t self_in) {
    if (qx_obj_is_qstr(self_in)) {
        return qstr_hash(QX_OBJ_QSTR_VALUE(self_in));
    }
    return qstr_hash_of_word(qx_obj_str_hash_word(self_in));
}

// An object has the answer as a flag in its hash word. An interned word keeps no such flag, so its
// bytes are combined with OR: a single byte of 0x80 or more leaves the top bit set. Bytes 0xc3 and
// 0xa9 give 0xeb, so not ASCII. Empty text counts as ASCII.
bool qx_obj_str_is_ascii(qx_obj_t self_in) {
    if (!qx_obj_is_qstr(self_in)) {
        return (qx_obj_str_hash_word(self_in) & QSTR_HASH_WORD_ASCII) != 0;
    }
    size_t len;
    const uint8_t* data = qstr_data(QX_OBJ_QSTR_VALUE(self_in), &len);
    uint8_t any = 0;
    for (size_t i = 0; i < len; ++i) {
        any |= data[i];
    }
    return any < 0x80;
}

// Compares contents only, not types. Two interned words need no look at their bytes, since equal
// text always has the same word.
bool qx_obj_str_equal(qx_obj_t s1, qx_obj_t s2) {
    if (qx_obj_is_qstr(s1) && qx_obj_is_qstr(s2)) {
        return s1 == s2;
    }
    // Two objects' words are whole; an interned string has only its 8 bits.
    size_t h1 = qx_obj_is_qstr(s1) ? qstr_hash(QX_OBJ_QSTR_VALUE(s1)) : static_cast<qx_obj_str_t*>(s1)->hash;
    size_t h2 = qx_obj_is_qstr(s2) ? qstr_hash(QX_OBJ_QSTR_VALUE(s2)) : static_cast<qx_obj_str_t*>(s2)->hash;
    // Different hashes prove the strings unequal, but only when both are known and comparable. Two
    // objects can be told apart by their whole words; with one interned word both sides are first
    // cut to its short form. A hash of 0 is unknown and leaves the decision to the bytes.
    if (h1 != 0 && h2 != 0 && h1 != h2 &&
        (qstr_hash_of_word(h1) != qstr_hash_of_word(h2) || !(qx_obj_is_qstr(s1) || qx_obj_is_qstr(s2)))) {
        return false;
    }
    size_t l1;
    size_t l2;
    const char* d1 = qx_obj_str_get_data_no_check(s1, &l1);
    const char* d2 = qx_obj_str_get_data_no_check(s2, &l2);
    // Equal hashes prove nothing, so the bytes decide; the length test comes first so that memcmp
    // stays inside both blocks.
    return l1 == l2 && memcmp(d1, d2, l1) == 0;
}

// Works byte by byte without decoding. With is_bytes set, bytes from 0x80 up become \x escapes;
// otherwise they go out as they are, which keeps the UTF-8 in text whole.
void qx_str_print_quoted(const qx_print_t* print, const uint8_t* data, size_t len, bool is_bytes) {
    char quote = choose_quote(data, len);
    qx_printf(print, "%c", quote);
    for (size_t i = 0; i < len; ++i) {
        uint8_t b = data[i];
        if (print_common_escape(print, b, quote)) {
            continue;
        }
        if (b < 0x20 || b == 0x7f || (is_bytes && b >= 0x80)) {
            qx_printf(print, "\\x%02x", static_cast<unsigned>(b));
        } else {
            print->print_strn(print->data, reinterpret_cast<const char*>(&data[i]), 1);
        }
    }
    qx_printf(print, "%c", quote);
}

void qx_str_print_json(const qx_print_t* print, const uint8_t* data, size_t len) {
    qx_print_str(print, "\"");
    for (size_t i = 0; i < len; ++i) {
        uint8_t b = data[i];
        if (print_common_escape(print, b, '"')) {
            continue;
        }
        if (b < 0x20) {
            qx_printf(print, "\\u%04x", static_cast<unsigned>(b));
        } else {
            print->print_strn(print->data, reinterpret_cast<const char*>(&data[i]), 1);
        }
    }
    qx_print_str(print, "\"");
}

// Always raises TypeError. The message names the type that was wanted: bytes when a str was given,
// str for anything else.
void bad_implicit_conversion(qx_obj_t self_in) {
    qstr target = qx_obj_is_str(self_in) ? QX_QSTR_bytes : QX_QSTR_str;
    qx_raise_TypeError_varg(QX_ERROR_TEXT("can't convert '%q' object to %q implicitly"),
                            static_cast<qstr>(qx_obj_get_type(self_in)->name), target);
}

qx_obj_t qx_obj_str_binary_op(qx_binary_op_t op, qx_obj_t lhs, qx_obj_t rhs) {
    const qx_obj_type_t* ltype = qx_obj_get_type(lhs);
    // Formatting and repetition come before rhs_bytes, because their right operand is a set of
    // values or a count rather than text.
    if (op == QX_BINARY_OP_MODULO) {
        return qx_obj_str_modulo(lhs, rhs);
    }
    if (op == QX_BINARY_OP_MULTIPLY || op == QX_BINARY_OP_INPLACE_MULTIPLY) {
        return repeat(lhs, rhs);
    }
    size_t rlen;
    const uint8_t* r = rhs_bytes(ltype, rhs, &rlen);
    if (r == nullptr) {
        // Testing whether a non-str is in a str raises TypeError; other operators with an
        // unsuitable right operand return null.
        if (op == QX_BINARY_OP_CONTAINS && ltype == &qx_type_str) {
            bad_implicit_conversion(rhs);
        }
        return QX_OBJ_NULL;
    }
    size_t llen;
    const uint8_t* l = str_bytes(lhs, &llen);
    switch (op) {
        case QX_BINARY_OP_ADD:
        case QX_BINARY_OP_INPLACE_ADD:
            return concatenate(lhs, l, llen, rhs, r, rlen);
        case QX_BINARY_OP_CONTAINS:
            return qx_obj_new_bool(find_subbytes(l, llen, r, rlen, true) != nullptr);
        case QX_BINARY_OP_LESS:
        case QX_BINARY_OP_MORE:
        case QX_BINARY_OP_EQUAL:
        case QX_BINARY_OP_LESS_EQUAL:
        case QX_BINARY_OP_MORE_EQUAL:
            // Comparing bytes also orders str correctly, since UTF-8 sorts in the same order as
            // the code points.
            return qx_obj_new_bool(qx_seq_cmp_bytes(op, l, llen, r, rlen));
        default:
            return QX_OBJ_NULL;
    }
}

// The str case checks the data and may raise UnicodeError; bytearray and bytes take any bytes.
// Each type but the first two is treated as bytes.
qx_obj_t qx_obj_new_str_of_type(const qx_obj_type_t* type, const uint8_t* data, size_t len) {
    if (type == &qx_type_str) {
        return qx_obj_new_str(reinterpret_cast<const char*>(data), len);
    }
    if (type == &qx_type_bytearray) {
        return qx_obj_new_bytearray(len, data);
    }
    return qx_obj_new_bytes(data, len);
}

qx_obj_t qx_obj_new_bytes_of_zeros(size_t len) {
    if (len == 0) {
        return QX_OBJ_FROM_PTR(&qx_const_empty_bytes_obj);
    }
    uint8_t* buf = str_new_data(len);
    memset(buf, 0, len);
    return str_take_buffer(&qx_type_bytes, buf, len);
}

// The offset starts at 0 and counts bytes, as str_it_iternext expects.
qx_obj_t qx_obj_new_str_iterator(qx_obj_t str, qx_obj_iter_buf_t* iter_buf) {
    return qx_obj_polymorph_iter_init(iter_buf, str_it_iternext, str, 0);
}

qx_obj_t qx_obj_new_bytes_iterator(qx_obj_t str, qx_obj_iter_buf_t* iter_buf) {
    return qx_obj_polymorph_iter_init(iter_buf, bytes_it_iternext, str, 0);
}

// Returns 0 on success and 1 to refuse. Writing is refused because the data may be shared between
// objects or belong to an interned word.
int qx_obj_str_get_buffer(qx_obj_t self_in, qx_buffer_info_t* bufinfo, qx_uint_t flags) {
    if ((flags & QX_BUFFER_WRITE) != 0) {
        return 1;
    }
    size_t len;
    // The buffer record has room only for a non-const pointer; requests to write were turned away
    // above, so the cast serves readers alone.
    bufinfo->buf = const_cast<uint8_t*>(str_bytes(self_in, &len));
    bufinfo->len = len;
    bufinfo->typecode = 'B';
    return 0;
}

// Shared with the methods and the formatting.

qx_obj_t str_native_self(qx_obj_t self) {
    static const qx_obj_type_t* const text_types[] = {&qx_type_str, &qx_type_bytes, &qx_type_bytearray};
    if (!qx_obj_is_obj(self)) {
        return self;  // an interned word, or a value no text type derives from
    }
    const qx_obj_type_t* exact = static_cast<const qx_obj_base_t*>(self)->type;
    if (exact == &qx_type_str || exact == &qx_type_bytes || exact == &qx_type_bytearray) {
        return self;  // every method call starts here: skip the derived-class walk
    }
    // A derived instance holds its native value inside; each text type is tried in turn. If none
    // fits, the value comes back unchanged and the caller has to deal with its type.
    for (const qx_obj_type_t* type : text_types) {
        qx_obj_t native = qx_obj_cast_to_native_base(self, type);
        if (native != QX_OBJ_NULL) {
            return native;
        }
    }
    return self;
}

// Methods are shared with bytearray, which is not read as a string object, so its contents come
// through the buffer. A value without a readable buffer raises.
const uint8_t* str_self_data(qx_obj_t self, size_t* len) {
    if (qx_obj_is_str_or_bytes(self)) {
        return str_bytes(self, len);
    }
    qx_buffer_info_t info;
    qx_get_buffer_raise(self, &info, QX_BUFFER_READ);
    *len = info.len;
    return static_cast<const uint8_t*>(info.buf);
}

// For a str only str arguments pass; for bytes and bytearray either of the two does. A mismatch
// raises TypeError, so returning means the argument's type fits.
void str_check_arg_type(const qx_obj_type_t* self_type, qx_obj_t arg) {
    const qx_obj_type_t* want = self_type == &qx_type_bytearray ? &qx_type_bytes : self_type;
    if (base_type_of(arg) != want) {
        bad_implicit_conversion(arg);
    }
}

// A bytearray can be changed, so each call needs a new one; the empty str and bytes are immutable
// and shared.
qx_obj_t str_empty_of(const qx_obj_type_t* type) {
    if (type == &qx_type_str) {
        return QX_OBJ_NEW_QSTR(QX_QSTR_);
    }
    return type == &qx_type_bytearray ? qx_obj_new_bytearray(0, nullptr) : QX_OBJ_FROM_PTR(&qx_const_empty_bytes_obj);
}

// Walks characters from whichever end the sign of i names. For one ASCII letter and a two-byte
// character, index 1 and index -1 both reach byte offset 1.
const uint8_t* str_index_to_ptr(const uint8_t* data, size_t len, qx_int_t i, bool clamp) {
    const uint8_t* end = data + len;
    const uint8_t* p;
    if (i >= 0) {
        for (p = data; i > 0 && p < end; --i) {
            p = utf8_next_char(p);
        }
        // Stopping at the end means the index is one past the last character or further, which
        // only a clamped slice bound may be.
        if (p < end || clamp) {
            return p;
        }
    } else {
        for (p = end; i < 0 && p > data; ++i) {
            // Steps back over continuation bytes until the lead byte, so p always rests at the
            // start of a character.
            do {
                --p;
            } while (p > data && utf8_is_continuation(*p));
        }
        // i is back at 0 only if every step found a character. Otherwise the walk ran out at the
        // start, which clamping accepts as the bound.
        if (i == 0 || clamp) {
            return p;
        }
    }
    qx_raise_IndexError(QX_ERROR_TEXT("string index out of range"));
}

// Every block has one byte more than the text, for the NUL. A length of SIZE_MAX would wrap that
// sum round to 0, so it is reported as a failed allocation.
uint8_t* str_new_data(size_t len) {
    if (len == SIZE_MAX) {
        m_malloc_fail(len);
    }
    return static_cast<uint8_t*>(m_malloc_without_collect(len + 1));
}

// Self and its arguments, the encoding defaulting to UTF-8; answers the argument count.
static size_t with_encoding(size_t n_args, const qx_obj_t* args, qx_obj_t* all) {
    all[0] = str_native_self(args[0]);
    all[1] = QX_OBJ_NEW_QSTR(QX_QSTR_utf_dash_8);
    all[2] = QX_OBJ_NULL;
    // The limit of 3 keeps extra arguments from running past the caller's three slots; the count
    // returned still includes them.
    for (size_t i = 1; i < n_args && i < 3; ++i) {
        all[i] = args[i];
    }
    // The encoding is always filled in, so the count is at least 2, as str_decode_args and
    // bytes_from_str need.
    return n_args < 2 ? 2 : n_args;
}

qx_obj_t qx_obj_str_decode(size_t n_args, const qx_obj_t* args) {
    qx_obj_t all[3];
    size_t n = with_encoding(n_args, args, all);
    return str_decode_args(n, all);
}

// Goes through the same code as bytes(text, encoding), so an encoded word shares or copies its
// data by the same rules.
qx_obj_t qx_obj_str_encode(size_t n_args, const qx_obj_t* args) {
    qx_obj_t all[3];
    size_t n = with_encoding(n_args, args, all);
    return bytes_from_str(n, all);
}
