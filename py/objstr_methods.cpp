/*
 * The methods str, bytes and bytearray share, and their one table: each type's
 * locals map is a contiguous window of it. Self may be a str, a bytes or any
 * readable buffer (bytearray); results are of self's type. Bounds are found by
 * walking characters for str and by byte index otherwise, so a str result never
 * cuts a UTF-8 sequence. Sizes computed from user values never wrap: a width
 * that does not fit raises MemoryError, a negative one asks for nothing.
 */
#include <cstring>

#include "py/argcheck.h"
#include "py/misc.h"
#include "py/objarray.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/objstr_impl.h"
#include "py/objtuple.h"
#include "py/qstr.h"
#include "py/runtime.h"
#include "py/sequence.h"
#include "py/unicode.h"
#include "supervisor/shared/translate/translate.h"

// Whether the n bytes at p are the needle's; the first byte is compared in
// place, as most positions of a search differ there.
static bool bytes_at(const uint8_t* p, const uint8_t* needle, size_t n) {
    // The n == 0 test must come first: it keeps p[0] from being read past the end of the data and
    // n - 1 from wrapping round.
    return n == 0 || (p[0] == needle[0] && memcmp(p + 1, needle + 1, n - 1) == 0);
}

// The first place the needle (at least one byte) starts in [hay, hay + last]: memchr
// jumps between the places its first byte stands.
static const uint8_t* find_forward(const uint8_t* hay, size_t last, const uint8_t* needle, size_t nlen) {
    // last is itself a valid start, so the exclusive end is one past it. With 5 bytes of hay and a
    // needle of 2, last is 3 and memchr scans 4 positions.
    const uint8_t* end = hay + last + 1;
    for (const uint8_t* p = hay; p < end; ++p) {
        // The scan stops at the last possible start, so the memcmp below stays inside the
        // haystack. After a false hit the loop's ++p moves one byte on, which lets overlapping
        // candidates be tried.
        p = static_cast<const uint8_t*>(memchr(p, needle[0], static_cast<size_t>(end - p)));
        if (p == nullptr) {
            return nullptr;
        }
        if (memcmp(p + 1, needle + 1, nlen - 1) == 0) {
            return p;
        }
    }
    return nullptr;
}

// A plain byte search serves str as well: in valid UTF-8 a whole-character needle can only match
// where a character starts.
const uint8_t* find_subbytes(const uint8_t* hay, size_t hlen, const uint8_t* needle, size_t nlen, bool forward) {
    if (nlen > hlen) {
        return nullptr;
    }
    // The check above keeps this subtraction from wrapping; last is the highest offset at which
    // the needle still fits.
    size_t last = hlen - nlen;
    if (forward && nlen > 0) {
        return find_forward(hay, last, needle, nlen);
    }
    // Backward searches and empty needles come here. An empty needle matches at the first offset
    // tried: hay itself going forward, hay + hlen going backward.
    for (size_t k = 0; k <= last; ++k) {
        size_t i = forward ? k : last - k;
        if (bytes_at(hay + i, needle, nlen)) {
            return hay + i;
        }
    }
    return nullptr;
}

namespace {

// A borrowed view of an object's bytes. It owns nothing, so it holds only while the object lives
// and its buffer stays where it is.
struct text_t {
    const qx_obj_type_t* type;
    const uint8_t* data;
    size_t len;
    bool is_str() const { return type == &qx_type_str; }
    const uint8_t* end() const { return data + len; }
};

// The native part is taken before the type is read, so an instance of a class derived from str
// yields the str type itself and is_str(), which compares exactly, holds for it.
text_t self_text(qx_obj_t self) {
    self = str_native_self(self);
    text_t t{qx_obj_get_type(self), nullptr, 0};
    t.data = str_self_data(self, &t.len);
    return t;
}

// An argument of self's kind, type-checked.
text_t arg_text(const text_t& self, qx_obj_t arg) {
    // The view returned keeps the argument's own type, which may be bytearray while self is bytes
    // or the other way round; str_partitioner depends on seeing that difference.
    str_check_arg_type(self.type, arg);
    return self_text(arg);
}

// Every piece of a str handed here is cut at character boundaries, so it needs no UTF-8 check.
qx_obj_t new_of(const text_t& self, const uint8_t* p, size_t n) {
    // The type passed on is that of self's native part, so a method called on an instance of a
    // derived class gives a plain str, bytes or bytearray.
    return self.is_str() ? str_new_utf8(p, n) : qx_obj_new_str_of_type(self.type, p, n);
}

qx_obj_t new_from_vstr(const text_t& self, vstr_t* vstr) {
    return qx_obj_new_str_type_from_vstr(self.type, vstr);
}

bool is_ws(uint8_t c) {
    // The range covers the five codes 9 to 13: tab, newline, vertical tab, form feed and carriage
    // return. All are ASCII, so a match is never a byte inside a longer UTF-8 character.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// A start or end argument (None or absent meaning the given end) located in self.
const uint8_t* bound(const text_t& t, size_t n_args, const qx_obj_t* args, size_t i, const uint8_t* none) {
    if (i >= n_args || args[i] == qx_const_none) {
        return none;
    }
    // A str index counts characters, so it has to be walked to. In "éab" index 1 is data + 2, as
    // the first character takes two bytes.
    if (t.is_str()) {
        return str_index_to_ptr(t.data, t.len, qx_obj_get_int(args[i]), true);
    }
    return t.data + qx_get_index(t.type, t.len, args[i], true);
}

// The two ends are located independently, so from may lie after to, as with start 3 and end 1.
// Compare them before subtracting, or the size wraps.
struct range_t {
    const uint8_t* from;
    const uint8_t* to;
};

// args[first] is the start and args[first + 1] the end. Either may be absent, since bound checks
// n_args before it reads.
range_t bounds(const text_t& t, size_t n_args, const qx_obj_t* args, size_t first) {
    return {bound(t, n_args, args, first, t.data), bound(t, n_args, args, first + 1, t.end())};
}

// Turns a byte position back into the index the caller sees, the reverse of bound. In "éa" the "a"
// stands at byte 2 and gives 1.
size_t char_offset(const text_t& t, const uint8_t* p) {
    size_t n = static_cast<size_t>(p - t.data);
    return t.is_str() ? utf8_charlen(t.data, n) : n;
}

// The needle of a search: for bytes-like self an int is that one byte.
text_t needle_of(const text_t& self, qx_obj_t arg, uint8_t* byte) {
    // The view for an int points at the caller's byte, so that variable must outlive the view. str
    // takes the checked path below even for an int.
    if (!self.is_str() && qx_obj_is_small_int(arg)) {
        qx_int_t v = QX_OBJ_SMALL_INT_VALUE(arg);
        if (v < 0 || v > 255) {
            qx_raise_ValueError(QX_ERROR_TEXT("bytes value out of range"));
        }
        *byte = static_cast<uint8_t>(v);
        return {self.type, byte, 1};
    }
    return arg_text(self, arg);
}

// The common body of find, rfind, index and rindex: locate the range, search its bytes, then turn
// the hit into an index. The two flags choose the direction and whether a miss raises or gives -1.
qx_obj_t str_finder(size_t n_args, const qx_obj_t* args, bool forward, bool raise) {
    text_t self = self_text(args[0]);
    uint8_t byte;
    text_t sub = needle_of(self, args[1], &byte);
    range_t r = bounds(self, n_args, args, 2);
    const uint8_t* p = nullptr;
    // A reversed range is a miss, even for an empty needle; skipping the search also keeps the
    // size from wrapping.
    if (r.from <= r.to) {
        p = find_subbytes(r.from, static_cast<size_t>(r.to - r.from), sub.data, sub.len, forward);
    }
    if (p == nullptr) {
        if (raise) {
            qx_raise_ValueError(QX_ERROR_TEXT("substring not found"));
        }
        return QX_OBJ_NEW_SMALL_INT(-1);
    }
    // The offset is measured from the start of self, not of the range: "abcabc".find("a", 1) gives
    // 3.
    return qx_obj_new_int_fit(static_cast<long long>(char_offset(self, p)));
}

qx_obj_t str_find(size_t n_args, const qx_obj_t* args) { return str_finder(n_args, args, true, false); }
qx_obj_t str_rfind(size_t n_args, const qx_obj_t* args) { return str_finder(n_args, args, false, false); }
qx_obj_t str_index(size_t n_args, const qx_obj_t* args) { return str_finder(n_args, args, true, true); }
qx_obj_t str_rindex(size_t n_args, const qx_obj_t* args) { return str_finder(n_args, args, false, true); }

// Steps over one character of a str or one byte of anything else. It reads *p, so p must be before
// the end; ASCII bytes skip the call.
const uint8_t* next_unit(const text_t& t, const uint8_t* p) {
    return t.is_str() && *p >= 0x80 ? utf8_next_char(p) : p + 1;
}

// Counts matches that don't overlap, going left to right: "aaa" holds "aa" once.
qx_obj_t str_count(size_t n_args, const qx_obj_t* args) {
    text_t self = self_text(args[0]);
    text_t sub = arg_text(self, args[1]);
    range_t r = bounds(self, n_args, args, 2);
    if (r.to < r.from) {
        return QX_OBJ_NEW_SMALL_INT(0);
    }
    size_t n = 0;
    // An empty sub fits before each unit and once after the last, so "abc" gives 4. The loop below
    // would never advance on such a match, hence the separate case.
    if (sub.len == 0) {
        size_t bytes = static_cast<size_t>(r.to - r.from);
        n = (self.is_str() ? utf8_charlen(r.from, bytes) : bytes) + 1;
        return qx_obj_new_int_fit(static_cast<long long>(n));
    }
    for (const uint8_t* p = r.from; p + sub.len <= r.to;) {
        if (bytes_at(p, sub.data, sub.len)) {
            ++n;
            // Jumping over the whole match is what keeps matches from overlapping; a miss moves on
            // by one whole character or byte.
            p += sub.len;
        } else {
            p = next_unit(self, p);
        }
    }
    return qx_obj_new_int_fit(static_cast<long long>(n));
}

// Tests one candidate against an already located range, at its front or, with at_end, at its back.
bool prefix_matches(range_t r, qx_obj_t prefix, bool at_end) {
    if (!qx_obj_is_str_or_bytes(prefix)) {
        bad_implicit_conversion(prefix);
    }
    text_t p = self_text(prefix);
    // A reversed range is treated as having no bytes, so the size can't wrap and only an empty
    // prefix matches it.
    size_t have = r.to > r.from ? static_cast<size_t>(r.to - r.from) : 0;
    if (p.len > have) {
        return false;
    }
    // The length check above makes have - p.len valid. For a range of 5 bytes and a suffix of 2,
    // the comparison starts at offset 3.
    return memcmp(at_end ? r.from + have - p.len : r.from, p.data, p.len) == 0;
}

qx_obj_t str_startendswith(size_t n_args, const qx_obj_t* args, bool at_end) {
    text_t self = self_text(args[0]);
    range_t r = bounds(self, n_args, args, 2);
    if (!qx_obj_is_type(args[1], &qx_type_tuple)) {
        return qx_obj_new_bool(prefix_matches(r, args[1], at_end));
    }
    size_t n;
    qx_obj_t* items;
    qx_obj_tuple_get(args[1], &n, &items);
    // The first match ends the loop, so later items are not looked at, not even for their type. An
    // empty tuple gives False.
    for (size_t i = 0; i < n; ++i) {
        if (prefix_matches(r, items[i], at_end)) {
            return qx_const_true;
        }
    }
    return qx_const_false;
}

qx_obj_t str_startswith(size_t n_args, const qx_obj_t* args) { return str_startendswith(n_args, args, false); }
qx_obj_t str_endswith(size_t n_args, const qx_obj_t* args) { return str_startendswith(n_args, args, true); }

// A negative result means no limit, and that is also what an absent argument gives.
qx_int_t maxsplit_arg(size_t n_args, const qx_obj_t* args) {
    return n_args > 2 ? qx_obj_get_int(args[2]) : -1;
}

[[noreturn]] void raise_empty_separator() {
    qx_raise_ValueError(QX_ERROR_TEXT("empty separator"));
}

// Runs of whitespace count as one separator and those at the ends give no empty pieces, so an
// empty or all-blank self leaves the list empty.
void split_whitespace(const text_t& self, qx_int_t maxsplit, qx_obj_t list) {
    const uint8_t* p = self.data;
    const uint8_t* end = self.end();
    while (p < end && is_ws(*p)) {
        ++p;
    }
    while (p < end) {
        // Once the limit is used up the rest goes in uncut, trailing blanks included: " a b  c "
        // with a limit of 1 gives "a" and "b  c ".
        if (maxsplit == 0) {
            qx_obj_list_append(list, new_of(self, p, static_cast<size_t>(end - p)));
            return;
        }
        const uint8_t* start = p;
        while (p < end && !is_ws(*p)) {
            ++p;
        }
        qx_obj_list_append(list, new_of(self, start, static_cast<size_t>(p - start)));
        while (p < end && is_ws(*p)) {
            ++p;
        }
        // Only a positive limit is counted down; a negative one stays as it is and never reaches
        // the 0 that stops splitting.
        if (maxsplit > 0) {
            --maxsplit;
        }
    }
}

qx_obj_t str_rsplit(size_t n_args, const qx_obj_t* args) {
    qx_int_t maxsplit = maxsplit_arg(n_args, args);
    if (maxsplit < 0) {
        return qx_obj_str_split(n_args, args);
    }
    // args[1] can be read here without a count check: a limit of 0 or more can only have come from
    // args[2], so at least three arguments were given.
    if (args[1] == qx_const_none) {
        qx_raise_NotImplementedError(QX_ERROR_TEXT("rsplit(None,n)"));
    }
    text_t self = self_text(args[0]);
    text_t sep = arg_text(self, args[1]);
    if (sep.len == 0) {
        raise_empty_separator();
    }
    qx_obj_t list = qx_obj_new_list(0, nullptr);
    const uint8_t* stop = self.end();
    // Cuts from the right, with stop marking the end of the part not yet split. Pieces go in at
    // the front to keep text order: "a,b,c" with "," and a limit of 1 gives "a,b" and "c".
    for (; maxsplit > 0; --maxsplit) {
        const uint8_t* p = find_subbytes(self.data, static_cast<size_t>(stop - self.data), sep.data, sep.len, false);
        if (p == nullptr) {
            break;
        }
        qx_obj_list_insert(list, 0, new_of(self, p + sep.len, static_cast<size_t>(stop - p - sep.len)));
        stop = p;
    }
    // What lies left of the last cut goes in first. It is added even when empty, so the list
    // always has at least one item.
    qx_obj_list_insert(list, 0, new_of(self, self.data, static_cast<size_t>(stop - self.data)));
    return list;
}

qx_obj_t str_splitlines(size_t n_args, const qx_obj_t* pos, qx_map_t* kw_args) {
    enum { ARG_keepends };
    static const qx_arg_t allowed[] = {
        {QX_QSTR_keepends, QX_ARG_BOOL, qx_arg_default_bool(false)},
    };
    qx_arg_val_t vals[1];
    // pos[0] is self, so only what follows it is parsed against the table. The count of 1 must
    // match the lengths of both allowed and vals.
    qx_arg_parse_all(n_args - 1, pos + 1, kw_args, 1, allowed, vals);
    bool keep = vals[ARG_keepends].u_bool;
    text_t self = self_text(pos[0]);
    qx_obj_t list = qx_obj_new_list(0, nullptr);
    const uint8_t* end = self.end();
    // Lines are made only while bytes remain, so a final line break adds no empty line: "a\r\nb\n"
    // gives "a" and "b", and an empty self gives an empty list.
    for (const uint8_t* p = self.data; p < end;) {
        const uint8_t* line = p;
        while (p < end && *p != '\n' && *p != '\r') {
            ++p;
        }
        const uint8_t* line_end = p;
        if (p < end) {
            // "\r\n" is one line break and is stepped over as a pair; p + 1 < end is tested before
            // p[1] is read.
            p += (*p == '\r' && p + 1 < end && p[1] == '\n') ? 2 : 1;
        }
        const uint8_t* cut = keep ? p : line_end;
        qx_obj_list_append(list, new_of(self, line, static_cast<size_t>(cut - line)));
    }
    return list;
}

enum class strip_end { both, left, right };

// In str, chars are taken as whole characters, so a strip never leaves half of one.
bool char_in(const uint8_t* p, size_t n, const text_t& chars) {
    // The bound is checked before each comparison, so no read goes past chars. With empty chars
    // nothing matches and a strip removes nothing.
    for (const uint8_t* q = chars.data; q + n <= chars.end(); q = next_unit(chars, q)) {
        if (bytes_at(p, q, n)) {
            return true;
        }
    }
    return false;
}

// The mirror of next_unit, and p must be after t.data. In str it backs over continuation bytes to
// the character's first byte, so a two-byte "é" is one step.
const uint8_t* prev_unit(const text_t& t, const uint8_t* p) {
    do {
        --p;
    } while (t.is_str() && p > t.data && utf8_is_continuation(*p));
    return p;
}

qx_obj_t str_uni_strip(size_t n_args, const qx_obj_t* args, strip_end which) {
    static const uint8_t whitespace[] = " \t\n\r\v\f";
    text_t self = self_text(args[0]);
    // The array's closing NUL is left out of the length; counted in, it would make strip remove
    // zero bytes from the data too.
    text_t chars{self.type, whitespace, sizeof whitespace - 1};
    if (n_args > 1 && args[1] != qx_const_none) {
        chars = arg_text(self, args[1]);
    }
    const uint8_t* from = self.data;
    const uint8_t* to = self.end();
    if (which != strip_end::right) {
        while (from < to && char_in(from, static_cast<size_t>(next_unit(self, from) - from), chars)) {
            from = next_unit(self, from);
        }
    }
    if (which != strip_end::left) {
        // The right end moves only down to from, so when the left pass has taken everything this
        // loop doesn't run and the result is empty.
        while (from < to) {
            const uint8_t* p = prev_unit(self, to);
            if (!char_in(p, static_cast<size_t>(to - p), chars)) {
                break;
            }
            to = p;
        }
    }
    // An unchanged str or bytes can be returned as it is because it is immutable. A bytearray is
    // not, so it gets a new object even when nothing was stripped.
    if (from == self.data && to == self.end() && qx_obj_is_str_or_bytes(args[0])) {
        return args[0];
    }
    return from == to ? str_empty_of(self.type) : new_of(self, from, static_cast<size_t>(to - from));
}

qx_obj_t str_strip(size_t n_args, const qx_obj_t* args) { return str_uni_strip(n_args, args, strip_end::both); }
qx_obj_t str_lstrip(size_t n_args, const qx_obj_t* args) { return str_uni_strip(n_args, args, strip_end::left); }
qx_obj_t str_rstrip(size_t n_args, const qx_obj_t* args) { return str_uni_strip(n_args, args, strip_end::right); }

[[noreturn]] void raise_join_type() {
    qx_raise_TypeError(QX_ERROR_TEXT("join expects a list of str/bytes objects consistent with self object"));
}

// The sum is kept to at most SIZE_MAX - 1, so callers can add 1 for the buffer size without
// wrapping. a must itself be within that limit, as running totals from this function are.
size_t add_len(size_t a, size_t b) {
    if (b > SIZE_MAX - 1 - a) {
        m_malloc_fail(SIZE_MAX);
    }
    return a + b;
}

// Folds bytearray into bytes, so that join can mix the two while still refusing to mix either with
// str.
const qx_obj_type_t* kind_of(qx_obj_t o) {
    const qx_obj_type_t* t = qx_obj_get_type(o);
    return t == &qx_type_bytearray ? &qx_type_bytes : t;
}

qx_obj_t str_join(qx_obj_t self_in, qx_obj_t arg) {
    text_t self = self_text(self_in);
    // The items are walked twice, once to measure and once to copy, so any other iterable is first
    // collected into a list.
    if (!qx_obj_is_type(arg, &qx_type_list) && !qx_obj_is_type(arg, &qx_type_tuple)) {
        qx_obj_t list = qx_obj_new_list(0, nullptr);
        list_extend_from_iter(list, arg);
        arg = list;
    }
    size_t n;
    qx_obj_t* items;
    qx_obj_get_array(arg, &n, &items);
    const qx_obj_type_t* want = kind_of(str_native_self(self_in));
    size_t total = 0;
    // Types are checked and lengths summed before the buffer is made, so a wrong item raises with
    // nothing allocated for the result. Joining "ab" and "c" with ", " adds up as 2, then 1 + 2,
    // giving 5.
    for (size_t i = 0; i < n; ++i) {
        if (kind_of(str_native_self(items[i])) != want) {
            raise_join_type();
        }
        total = add_len(total, self_text(items[i]).len);
        if (i > 0) {
            total = add_len(total, self.len);
        }
    }
    vstr_t vstr;
    vstr_init(&vstr, total + 1);
    for (size_t i = 0; i < n; ++i) {
        if (i > 0) {
            vstr_add_strn(&vstr, reinterpret_cast<const char*>(self.data), self.len);
        }
        text_t item = self_text(items[i]);
        vstr_add_strn(&vstr, reinterpret_cast<const char*>(item.data), item.len);
    }
    return new_from_vstr(self, &vstr);
}

qx_obj_t str_replace(size_t n_args, const qx_obj_t* args) {
    qx_int_t limit = n_args > 3 ? qx_obj_get_int(args[3]) : -1;
    if (limit == 0) {
        return args[0];
    }
    text_t self = self_text(args[0]);
    text_t old = arg_text(self, args[1]);
    text_t rep = arg_text(self, args[2]);
    if (old.len > self.len) {
        return args[0];
    }
    vstr_t vstr;
    vstr_init(&vstr, self.len + 1);
    size_t made = 0;
    const uint8_t* p = self.data;
    const uint8_t* end = self.end();
    // The test is <=, not <, so that an empty old can still match at the very end: "ab" with "-"
    // for "" becomes "-a-b-".
    while (p <= end) {
        // The sign is tested first, so the cast only sees a positive limit.
        bool may = limit < 0 || made < static_cast<size_t>(limit);
        const uint8_t* hit = may ? find_subbytes(p, static_cast<size_t>(end - p), old.data, old.len, true) : nullptr;
        if (hit == nullptr) {
            break;
        }
        vstr_add_strn(&vstr, reinterpret_cast<const char*>(p), static_cast<size_t>(hit - p));
        vstr_add_strn(&vstr, reinterpret_cast<const char*>(rep.data), rep.len);
        ++made;
        if (old.len == 0) {
            // An empty old goes between whole characters in str.
            if (hit == end) {
                // Moving p past end marks the final empty match as done and keeps the tail copy
                // below from running.
                p = end + 1;
                break;
            }
            const uint8_t* next = next_unit(self, hit);
            // The character after an empty match is copied here and p moved past it; without that
            // step the same empty match would be found again without end.
            vstr_add_strn(&vstr, reinterpret_cast<const char*>(hit), static_cast<size_t>(next - hit));
            p = next;
        } else {
            p = hit + old.len;
        }
    }
    if (made == 0) {
        // Nothing was replaced, so the buffer has to be given back before self is returned.
        vstr_clear(&vstr);
        return args[0];
    }
    // Copies what follows the last replacement, including text left over when the limit ran out:
    // "ab" with "-" for "" and a limit of 1 gives "-ab".
    if (p < end) {
        vstr_add_strn(&vstr, reinterpret_cast<const char*>(p), static_cast<size_t>(end - p));
    }
    return new_from_vstr(self, &vstr);
}

qx_obj_t str_partitioner(qx_obj_t self_in, qx_obj_t arg, bool forward) {
    text_t self = self_text(self_in);
    text_t sep = arg_text(self, arg);
    if (sep.len == 0) {
        raise_empty_separator();
    }
    qx_obj_t empty = str_empty_of(self.type);
    // This is the answer when the separator is missing: partition keeps self in the first place,
    // rpartition in the last.
    qx_obj_t result[3] = {self_in, empty, empty};
    if (!forward) {
        result[0] = empty;
        result[2] = self_in;
    }
    // The direction decides which separator is cut at: "a=b=c" splits into "a" and "b=c" going
    // forward, "a=b" and "c" going backward.
    const uint8_t* p = find_subbytes(self.data, self.len, sep.data, sep.len, forward);
    if (p != nullptr) {
        result[0] = new_of(self, self.data, static_cast<size_t>(p - self.data));
        // The separator object is reused when its type is self's; otherwise, as with a bytes
        // separator on a bytearray, a copy of self's type is made so that all three parts agree.
        result[1] = qx_obj_get_type(arg) == self.type ? arg : new_of(self, sep.data, sep.len);
        result[2] = new_of(self, p + sep.len, static_cast<size_t>(self.end() - p - sep.len));
    }
    return qx_obj_new_tuple(3, result);
}

qx_obj_t str_partition(qx_obj_t self_in, qx_obj_t arg) { return str_partitioner(self_in, arg, true); }
qx_obj_t str_rpartition(qx_obj_t self_in, qx_obj_t arg) { return str_partitioner(self_in, arg, false); }

qx_obj_t str_center(qx_obj_t self_in, qx_obj_t width_in) {
    text_t self = self_text(self_in);
    qx_int_t width = qx_obj_get_int(width_in);
    size_t count = self.is_str() ? utf8_charlen(self.data, self.len) : self.len;
    // The width <= 0 test has to come before the cast, which would turn a negative width into a
    // huge one.
    if (width <= 0 || static_cast<size_t>(width) <= count) {
        return self_in;
    }
    size_t pad = static_cast<size_t>(width) - count;
    size_t left = pad / 2;
    vstr_t vstr;
    // Width is counted in characters but the buffer in bytes. "é" at width 4 has count 1 and pad
    // 3, so it needs 2 + 3 bytes: one space on the left and two on the right, the odd one going
    // right.
    vstr_init(&vstr, add_len(self.len, pad) + 1);
    memset(vstr_add_len(&vstr, left), ' ', left);
    vstr_add_strn(&vstr, reinterpret_cast<const char*>(self.data), self.len);
    memset(vstr_add_len(&vstr, pad - left), ' ', pad - left);
    return new_from_vstr(self, &vstr);
}

qx_obj_t str_caseconv(qx_obj_t self_in, bool upper) {
    text_t self = self_text(self_in);
    vstr_t vstr;
    vstr_init_len(&vstr, self.len);
    for (size_t i = 0; i < self.len; ++i) {
        uint8_t c = self.data[i];
        bool change = upper ? (c >= 'a' && c <= 'z') : (c >= 'A' && c <= 'Z');
        // ASCII upper and lower case differ only in bit 0x20, so 'a' (0x61) becomes 'A' (0x41).
        // Bytes of 0x80 and above are left alone, which keeps UTF-8 valid and the length
        // unchanged.
        vstr.buf[i] = static_cast<char>(change ? c ^ 0x20 : c);
    }
    return new_from_vstr(self, &vstr);
}

qx_obj_t str_lower(qx_obj_t self_in) { return str_caseconv(self_in, false); }
qx_obj_t str_upper(qx_obj_t self_in) { return str_caseconv(self_in, true); }

// Setting bit 0x20 folds upper case onto lower, so one range test does for both. The neighbours
// stay outside: '@' becomes 0x60, just below 'a', and '[' becomes 0x7B, just above 'z'.
bool is_alpha(uint8_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

// Tests byte by byte with ASCII predicates, so any character outside ASCII makes the answer False,
// as does an empty self.
qx_obj_t str_uni_istype(qx_obj_t self_in, bool (*is)(uint8_t)) {
    text_t self = self_text(self_in);
    if (self.len == 0) {
        return qx_const_false;
    }
    for (size_t i = 0; i < self.len; ++i) {
        if (!is(self.data[i])) {
            return qx_const_false;
        }
    }
    return qx_const_true;
}

qx_obj_t str_iscase(qx_obj_t self_in, bool upper) {
    text_t self = self_text(self_in);
    bool seen = false;
    for (size_t i = 0; i < self.len; ++i) {
        uint8_t c = self.data[i];
        if (is_alpha(c)) {
            // For a letter, c < 'a' means upper case. Bytes that are not ASCII letters are
            // ignored, but at least one letter must be seen: "A1" is upper, "12" is not.
            if ((c < 'a') != upper) {
                return qx_const_false;
            }
            seen = true;
        }
    }
    return qx_obj_new_bool(seen);
}

qx_obj_t str_isspace(qx_obj_t self_in) { return str_uni_istype(self_in, is_ws); }
qx_obj_t str_isalpha(qx_obj_t self_in) { return str_uni_istype(self_in, is_alpha); }
qx_obj_t str_isdigit(qx_obj_t self_in) { return str_uni_istype(self_in, is_digit); }
qx_obj_t str_isupper(qx_obj_t self_in) { return str_iscase(self_in, true); }
qx_obj_t str_islower(qx_obj_t self_in) { return str_iscase(self_in, false); }

// The table's function type passes only a count and arguments, so this wrapper supplies the result
// type.
qx_obj_t bytes_hex_as_str(size_t n_args, const qx_obj_t* args) {
    return qx_obj_bytes_hex(n_args, args, &qx_type_str);
}

// A Python subclass's instances are made by calling it: it gets the bytes read.
qx_obj_t bytes_fromhex(qx_obj_t type_in, qx_obj_t data) {
    if ((static_cast<const qx_obj_type_t*>(QX_OBJ_TO_PTR(type_in))->flags & QX_TYPE_FLAG_INSTANCE_TYPE) != 0) {
        return qx_call_function_1(type_in, qx_obj_bytes_fromhex(QX_OBJ_FROM_PTR(&qx_type_bytes), data));
    }
    return qx_obj_bytes_fromhex(type_in, data);
}

// Gives 0 to 15, or -1 for a byte that is no hex digit. Digits are handled before the case fold;
// 'F' folds to 'f' and gives 15.
int hex_digit(uint8_t c) {
    if (is_digit(c)) {
        return c - '0';
    }
    c |= 0x20;
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// The two numbers are the least and greatest argument counts, self included. The functions rely on
// them: str_find reads args[1] unchecked because its minimum is 2, while split has a minimum of 1
// and must test n_args first.
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(bytes_hex_obj, 1, 2, bytes_hex_as_str);
QX_DEFINE_CONST_FUN_OBJ_2(bytes_fromhex_fun_obj, bytes_fromhex);
// As a class method it receives the class as its first argument, which is how bytes_fromhex knows
// what type to make.
QX_DEFINE_CONST_CLASSMETHOD_OBJ(bytes_fromhex_obj, &bytes_fromhex_fun_obj);
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(bytes_decode_obj, 1, 3, qx_obj_str_decode);
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_find_obj, 2, 4, str_find);
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_rfind_obj, 2, 4, str_rfind);
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_index_obj, 2, 4, str_index);
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_rindex_obj, 2, 4, str_rindex);
QX_DEFINE_CONST_FUN_OBJ_2(str_join_obj, str_join);
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_split_obj, 1, 3, qx_obj_str_split);
QX_DEFINE_CONST_FUN_OBJ_KW(str_splitlines_obj, 1, str_splitlines);
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_rsplit_obj, 1, 3, str_rsplit);
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_startswith_obj, 2, 4, str_startswith);
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_endswith_obj, 2, 4, str_endswith);
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_strip_obj, 1, 2, str_strip);
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_lstrip_obj, 1, 2, str_lstrip);
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_rstrip_obj, 1, 2, str_rstrip);
QX_DEFINE_CONST_FUN_OBJ_KW(str_format_obj, 1, qx_obj_str_format);
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_replace_obj, 3, 4, str_replace);
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_count_obj, 2, 4, str_count);
QX_DEFINE_CONST_FUN_OBJ_2(str_partition_obj, str_partition);
QX_DEFINE_CONST_FUN_OBJ_2(str_rpartition_obj, str_rpartition);
QX_DEFINE_CONST_FUN_OBJ_2(str_center_obj, str_center);
QX_DEFINE_CONST_FUN_OBJ_1(str_lower_obj, str_lower);
QX_DEFINE_CONST_FUN_OBJ_1(str_upper_obj, str_upper);
QX_DEFINE_CONST_FUN_OBJ_1(str_isspace_obj, str_isspace);
QX_DEFINE_CONST_FUN_OBJ_1(str_isalpha_obj, str_isalpha);
QX_DEFINE_CONST_FUN_OBJ_1(str_isdigit_obj, str_isdigit);
QX_DEFINE_CONST_FUN_OBJ_1(str_isupper_obj, str_isupper);
QX_DEFINE_CONST_FUN_OBJ_1(str_islower_obj, str_islower);
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_encode_obj, 1, 3, qx_obj_str_encode);

// A locals map over entries [first, first + n) of the shared table.
consteval qx_map_t window(size_t first, size_t n) {
    qx_map_t m{};
    m.all_keys_are_qstrs = 1;
    m.is_fixed = 1;
    m.is_ordered = 1;
    m.used = n;
    m.alloc = n;
    m.rom_table = array_bytearray_str_bytes_locals_table + first;
    return m;
}

}  // namespace

// Order matters here, as windows select methods by position. Inserting, removing or moving an
// entry means adjusting each window over the table, and a change in number also the length
// constant in objstr.h.
constinit const qx_rom_map_elem_t array_bytearray_str_bytes_locals_table[32] = {
    {QX_ROM_QSTR(QX_QSTR_append), QX_ROM_PTR(&qx_obj_array_append_obj)},
    {QX_ROM_QSTR(QX_QSTR_extend), QX_ROM_PTR(&qx_obj_array_extend_obj)},
    {QX_ROM_QSTR(QX_QSTR_hex), QX_ROM_PTR(&bytes_hex_obj)},
    {QX_ROM_QSTR(QX_QSTR_fromhex), QX_ROM_PTR(&bytes_fromhex_obj)},
    {QX_ROM_QSTR(QX_QSTR_decode), QX_ROM_PTR(&bytes_decode_obj)},
    {QX_ROM_QSTR(QX_QSTR_find), QX_ROM_PTR(&str_find_obj)},
    {QX_ROM_QSTR(QX_QSTR_rfind), QX_ROM_PTR(&str_rfind_obj)},
    {QX_ROM_QSTR(QX_QSTR_index), QX_ROM_PTR(&str_index_obj)},
    {QX_ROM_QSTR(QX_QSTR_rindex), QX_ROM_PTR(&str_rindex_obj)},
    {QX_ROM_QSTR(QX_QSTR_join), QX_ROM_PTR(&str_join_obj)},
    {QX_ROM_QSTR(QX_QSTR_split), QX_ROM_PTR(&str_split_obj)},
    {QX_ROM_QSTR(QX_QSTR_splitlines), QX_ROM_PTR(&str_splitlines_obj)},
    {QX_ROM_QSTR(QX_QSTR_rsplit), QX_ROM_PTR(&str_rsplit_obj)},
    {QX_ROM_QSTR(QX_QSTR_startswith), QX_ROM_PTR(&str_startswith_obj)},
    {QX_ROM_QSTR(QX_QSTR_endswith), QX_ROM_PTR(&str_endswith_obj)},
    {QX_ROM_QSTR(QX_QSTR_strip), QX_ROM_PTR(&str_strip_obj)},
    {QX_ROM_QSTR(QX_QSTR_lstrip), QX_ROM_PTR(&str_lstrip_obj)},
    {QX_ROM_QSTR(QX_QSTR_rstrip), QX_ROM_PTR(&str_rstrip_obj)},
    {QX_ROM_QSTR(QX_QSTR_format), QX_ROM_PTR(&str_format_obj)},
    {QX_ROM_QSTR(QX_QSTR_replace), QX_ROM_PTR(&str_replace_obj)},
    {QX_ROM_QSTR(QX_QSTR_count), QX_ROM_PTR(&str_count_obj)},
    {QX_ROM_QSTR(QX_QSTR_partition), QX_ROM_PTR(&str_partition_obj)},
    {QX_ROM_QSTR(QX_QSTR_rpartition), QX_ROM_PTR(&str_rpartition_obj)},
    {QX_ROM_QSTR(QX_QSTR_center), QX_ROM_PTR(&str_center_obj)},
    {QX_ROM_QSTR(QX_QSTR_lower), QX_ROM_PTR(&str_lower_obj)},
    {QX_ROM_QSTR(QX_QSTR_upper), QX_ROM_PTR(&str_upper_obj)},
    {QX_ROM_QSTR(QX_QSTR_isspace), QX_ROM_PTR(&str_isspace_obj)},
    {QX_ROM_QSTR(QX_QSTR_isalpha), QX_ROM_PTR(&str_isalpha_obj)},
    {QX_ROM_QSTR(QX_QSTR_isdigit), QX_ROM_PTR(&str_isdigit_obj)},
    {QX_ROM_QSTR(QX_QSTR_isupper), QX_ROM_PTR(&str_isupper_obj)},
    {QX_ROM_QSTR(QX_QSTR_islower), QX_ROM_PTR(&str_islower_obj)},
    {QX_ROM_QSTR(QX_QSTR_encode), QX_ROM_PTR(&str_encode_obj)},
};

// Entries 2 to 30, hex to islower: append and extend are left out because bytes can't change, and
// encode because it belongs to str.
constinit const qx_obj_dict_t qx_obj_bytes_locals_dict = {{&qx_type_dict}, window(2, 29)};
// Entries 5 to 31, find to encode, which leaves out hex, fromhex and decode.
constinit const qx_obj_dict_t qx_obj_str_locals_dict = {{&qx_type_dict}, window(5, 27)};

qx_obj_t qx_obj_str_split(size_t n_args, const qx_obj_t* args) {
    text_t self = self_text(args[0]);
    qx_int_t maxsplit = maxsplit_arg(n_args, args);
    qx_obj_t list = qx_obj_new_list(0, nullptr);
    // With no separator given, runs of whitespace separate. That differs from splitting on " ",
    // where two neighbouring spaces give an empty piece.
    if (n_args < 2 || args[1] == qx_const_none) {
        split_whitespace(self, maxsplit, list);
        return list;
    }
    text_t sep = arg_text(self, args[1]);
    if (sep.len == 0) {
        raise_empty_separator();
    }
    const uint8_t* p = self.data;
    // The default limit of -1 counts down away from 0, so only a failed search ends the loop.
    // "a,,b" on "," gives "a", "" and "b".
    for (; maxsplit != 0; --maxsplit) {
        const uint8_t* hit = find_subbytes(p, static_cast<size_t>(self.end() - p), sep.data, sep.len, true);
        if (hit == nullptr) {
            break;
        }
        qx_obj_list_append(list, new_of(self, p, static_cast<size_t>(hit - p)));
        p = hit + sep.len;
    }
    // The remainder is added even when empty, so an empty self split on a separator gives one
    // empty piece, not an empty list.
    qx_obj_list_append(list, new_of(self, p, static_cast<size_t>(self.end() - p)));
    return list;
}

qx_obj_t qx_obj_bytes_hex(size_t n_args, const qx_obj_t* args, const qx_obj_type_t* type) {
    text_t self = self_text(args[0]);
    if (self.len == 0) {
        return str_empty_of(type);
    }
    const uint8_t* sep = nullptr;
    if (n_args > 1) {
        size_t seplen;
        sep = reinterpret_cast<const uint8_t*>(qx_obj_str_get_data(args[1], &seplen));
        // An empty separator is treated as none, so the loop never takes sep[0] from a string that
        // has no characters.
        if (seplen == 0) {
            sep = nullptr;
        }
    }
    size_t unit = sep == nullptr ? 2 : 3;
    // Checked before multiplying, so that len * unit + 1 can't wrap. unit is an upper bound per
    // byte, as the first byte has no separator before it.
    if (self.len > (SIZE_MAX - 2) / unit) {
        m_malloc_fail(SIZE_MAX);
    }
    vstr_t vstr;
    vstr_init(&vstr, self.len * unit + 1);
    static const char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < self.len; ++i) {
        if (i > 0 && sep != nullptr) {
            vstr_add_byte(&vstr, sep[0]);
        }
        // The high half of the byte is written first: 0x1f and 0xa0 with ":" give "1f:a0".
        vstr_add_byte(&vstr, static_cast<uint8_t>(digits[self.data[i] >> 4]));
        vstr_add_byte(&vstr, static_cast<uint8_t>(digits[self.data[i] & 15]));
    }
    return qx_obj_new_str_type_from_vstr(type, &vstr);
}

qx_obj_t qx_obj_bytes_fromhex(qx_obj_t type_in, qx_obj_t data) {
    qx_buffer_info_t info;
    qx_get_buffer_raise(data, &info, QX_BUFFER_READ);
    const auto* p = static_cast<const uint8_t*>(info.buf);
    const uint8_t* end = p + info.len;
    vstr_t vstr;
    // Two digits make one byte, so half the input length is enough; whitespace only lowers the
    // need.
    vstr_init(&vstr, info.len / 2 + 1);
    while (p < end) {
        if (is_ws(*p)) {
            ++p;
            continue;
        }
        int hi = hex_digit(*p);
        // A last digit without a partner gets lo = -1 and is refused below. Whitespace inside a
        // pair is refused too: "1f a0" is read, "1 f" is not.
        int lo = p + 1 < end ? hex_digit(p[1]) : -1;
        if (hi < 0 || lo < 0) {
            // The buffer is given back first, as the raise doesn't come back here.
            vstr_clear(&vstr);
            qx_raise_ValueError(QX_ERROR_TEXT("non-hex digit"));
        }
        // The first digit is the high half: "1f" gives 1 and 15, which make 31.
        vstr_add_byte(&vstr, static_cast<uint8_t>(hi << 4 | lo));
        p += 2;
    }
    return qx_obj_new_str_type_from_vstr(static_cast<const qx_obj_type_t*>(type_in), &vstr);
}
