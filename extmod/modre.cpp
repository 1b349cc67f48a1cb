/*
 * re: pattern objects hold their compiled byte program right after the type;
 * match objects hold the subject and 2 x num capture positions (null for a
 * group that took no part). A str subject reports character indices and
 * pieces that are always whole characters. The module's globals are here;
 * the built-in module registry lists them.
 */
#include "extmod/modre.h"

#include <cstring>

#include "extmod/re1_5.h"
#include "py/misc.h"
#include "py/objdeps.h"
#include "extmod/modules.h"
#include "py/objdict.h"
#include "py/objmodule.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/parsenum_obj.h"
#include "py/unicode.h"
#include "py/vstr.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// Gives scripts compiled patterns, matching, searching, splitting and substitution on top of the
// re1_5 matcher. The subject is turned into a begin/end byte range, the matcher writes pointers
// into a capture array, and results are built from these pointers, which lead into the subject's
// own bytes rather than into a copy. match and search share re_exec_helper, and both forms of sub
// share re_sub_helper. The module-level forms go through as_pattern, so they also take a pattern's
// source. A match or search without a hit answers None.
constexpr int RE_MAX_SLOTS = 128;  // 64 groups, group 0 included

// The compiled code follows re in the same allocation, so an object's size depends on its pattern
// and re must stay the last field.
struct re_obj_t {
    qx_obj_base_t base;
    re1_5_prog_t re;
};

// caps holds pairs: group n starts at caps[2 * n] and ends just before caps[2 * n + 1]. The
// pointers lead into the bytes of str, which is why the match keeps the subject: it must live as
// long as they are used.
struct match_obj_t {
    qx_obj_base_t base;
    int num;
    qx_obj_t str;
    const char* caps[];
};

void re_print(const qx_print_t* print, qx_obj_t self, qx_print_kind_t) {
    qx_printf(print, "<re %p>", self);
}

void match_print(const qx_print_t* print, qx_obj_t self, qx_print_kind_t) {
    qx_printf(print, "<match num=%d>", static_cast<match_obj_t*>(self)->num);
}

// Declared ahead because the type objects below take their addresses, while the tables can be
// filled only once the functions they list are defined.
extern const qx_obj_dict_t re_locals_dict;
extern const qx_obj_dict_t match_locals_dict;

}  // namespace

QX_DEFINE_CONST_OBJ_TYPE(qx_type_re, QX_QSTR_re, 0, QX_SLOT(print, re_print), QX_SLOT(locals_dict, &re_locals_dict));
QX_DEFINE_CONST_OBJ_TYPE(qx_type_match, QX_QSTR_match, 0, QX_SLOT(print, match_print),
                         QX_SLOT(locals_dict, &match_locals_dict));

namespace {

// The third member marks a str and tells the code below to translate between characters and bytes.
// For a bytes subject, positions are byte offsets already.
re1_5_subject_t subject_of(qx_obj_t s) {
    size_t len;
    const char* data = qx_obj_str_get_data(s, &len);
    return {data, data + len, qx_obj_is_str(s)};
}

// Accepts 0 to num - 1; a negative number is not counted from the end but raises IndexError. A
// pattern with two groups has num 3, so 2 is the last valid index. Callers index caps with the
// result unchecked.
int group_index(const match_obj_t* m, qx_obj_t n_in) {
    qx_int_t n = qx_obj_get_int(n_in);
    if (n < 0 || n >= m->num) {
        qx_raise_type_arg(&qx_type_IndexError, n_in);
    }
    return static_cast<int>(n);
}

// The copy takes the subject's type, so a str gives str pieces and bytes give bytes. Both pointers
// must lie in the same buffer, with to not before from.
qx_obj_t piece(qx_obj_t subject, const char* from, const char* to) {
    return qx_obj_new_str_copy(qx_obj_get_type(subject), reinterpret_cast<const uint8_t*>(from), to - from);
}

// None marks a group that took no part. A group that matched an empty stretch has two equal
// pointers instead and gives an empty piece.
qx_obj_t group_value(const match_obj_t* m, int n) {
    const char* from = m->caps[2 * n];
    const char* to = m->caps[2 * n + 1];
    if (from == nullptr || to == nullptr) {
        return qx_const_none;
    }
    return piece(m->str, from, to);
}

qx_obj_t match_group(qx_obj_t self, qx_obj_t n) {
    auto* m = static_cast<match_obj_t*>(self);
    return group_value(m, group_index(m, n));
}

// Group 0, the whole match, is left out, so group i lands in items[i - 1]. A pattern without
// groups has num 1 and yields an empty tuple.
qx_obj_t match_groups(qx_obj_t self) {
    auto* m = static_cast<match_obj_t*>(self);
    qx_obj_t items[RE_MAX_SLOTS / 2];
    for (int i = 1; i < m->num; ++i) {
        items[i - 1] = group_value(m, i);
    }
    return qx_obj_new_tuple(m->num - 1, items);
}

// Start and end of group n as subject indices (characters for str), -1 for none.
void span_of(const match_obj_t* m, size_t n_args, const qx_obj_t* args, qx_int_t out[2]) {
    // args[0] is the match itself, so a group number is present only from two arguments on;
    // without one the whole match is meant.
    int n = n_args > 1 ? group_index(m, args[1]) : 0;
    const char* from = m->caps[2 * n];
    const char* to = m->caps[2 * n + 1];
    if (from == nullptr || to == nullptr) {
        out[0] = out[1] = -1;
        return;
    }
    re1_5_subject_t s = subject_of(m->str);
    const uint8_t* base = reinterpret_cast<const uint8_t*>(s.begin);
    out[0] = from - s.begin;
    out[1] = to - s.begin;
    // The offsets so far count bytes. In "né!" the é takes two bytes, so a match on "!" runs from
    // byte 3 to 4 and is reported as 2 to 3.
    if (s.text) {
        out[0] = utf8_charlen(base, out[0]);
        out[1] = utf8_charlen(base, out[1]);
    }
}

qx_obj_t match_span(size_t n_args, const qx_obj_t* args) {
    qx_int_t span[2];
    span_of(static_cast<match_obj_t*>(args[0]), n_args, args, span);
    qx_obj_t items[2] = {QX_OBJ_NEW_SMALL_INT(span[0]), QX_OBJ_NEW_SMALL_INT(span[1])};
    return qx_obj_new_tuple(2, items);
}

qx_obj_t match_start(size_t n_args, const qx_obj_t* args) {
    qx_int_t span[2];
    span_of(static_cast<match_obj_t*>(args[0]), n_args, args, span);
    return QX_OBJ_NEW_SMALL_INT(span[0]);
}

qx_obj_t match_end(size_t n_args, const qx_obj_t* args) {
    qx_int_t span[2];
    span_of(static_cast<match_obj_t*>(args[0]), n_args, args, span);
    return QX_OBJ_NEW_SMALL_INT(span[1]);
}

QX_DEFINE_CONST_FUN_OBJ_2(match_group_obj, match_group);
QX_DEFINE_CONST_FUN_OBJ_1(match_groups_obj, match_groups);
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(match_span_obj, 1, 2, match_span);
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(match_start_obj, 1, 2, match_start);
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(match_end_obj, 1, 2, match_end);

constexpr qx_rom_map_elem_t match_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_group), QX_ROM_PTR(&match_group_obj)},
    {QX_ROM_QSTR(QX_QSTR_groups), QX_ROM_PTR(&match_groups_obj)},
    {QX_ROM_QSTR(QX_QSTR_span), QX_ROM_PTR(&match_span_obj)},
    {QX_ROM_QSTR(QX_QSTR_start), QX_ROM_PTR(&match_start_obj)},
    {QX_ROM_QSTR(QX_QSTR_end), QX_ROM_PTR(&match_end_obj)},
};
QX_DEFINE_CONST_DICT(match_locals_dict, match_locals_table);

re_obj_t* compile_pattern(qx_obj_t pattern) {
    size_t len;
    const char* re = qx_obj_str_get_data(pattern, &len);
    // The pattern is gone through twice: first to measure the code, so that one block can hold
    // header and code, then to write the code into it. A negative size is refused before anything
    // is allocated.
    int size = re1_5_sizecode(re, len);
    if (size < 0) {
        qx_raise_msg(&qx_type_ValueError, QX_ERROR_TEXT("regex too complex"));
    }
    auto* o = static_cast<re_obj_t*>(qx_obj_malloc_helper(sizeof(re_obj_t) + size, &qx_type_re));
    if (re1_5_compilecode(&o->re, re, len) != len) {
        qx_raise_msg(&qx_type_ValueError, QX_ERROR_TEXT("Error in regex"));
    }
    return o;
}

// A pattern given as source is compiled anew on each call, so a loop gains from passing a compiled
// object.
re_obj_t* as_pattern(qx_obj_t o) {
    return qx_obj_is_type(o, &qx_type_re) ? static_cast<re_obj_t*>(o) : compile_pattern(o);
}

// num is one more than the pattern's group count because group 0 is the whole match: two groups
// give num 3 and six pointers. caps is not filled here; read it only after a successful
// re1_5_match.
match_obj_t* new_match(const re_obj_t* self, qx_obj_t subject) {
    int num = self->re.sub + 1;
    auto* m = static_cast<match_obj_t*>(
        qx_obj_malloc_helper(sizeof(match_obj_t) + 2 * num * sizeof(const char*), &qx_type_match));
    m->num = num;
    m->str = subject;
    return m;
}

qx_int_t clamp(qx_int_t v, qx_int_t lo, qx_int_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// A str subject's positions count characters; the matcher wants byte offsets.
qx_int_t byte_offset(const re1_5_subject_t& s, qx_int_t chars) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(s.begin);
    if (s.text) {
        const uint8_t* end = reinterpret_cast<const uint8_t*>(s.end);
        // Stops at the end of the subject even when characters remain to be counted. In "é!", a
        // position of 1 gives offset 2, and 5 gives 3, the length in bytes.
        for (; chars > 0 && p < end; --chars) {
            p = utf8_next_char(p);
        }
        return p - reinterpret_cast<const uint8_t*>(s.begin);
    }
    return chars;
}

// args: pattern, subject[, pos[, endpos]]; positions count only for a compiled pattern.
qx_obj_t re_exec_helper(bool anchored, size_t n_args, const qx_obj_t* args) {
    // Noted before as_pattern, because self is a pattern object in either case and no longer tells
    // the two apart.
    bool compiled = qx_obj_is_type(args[0], &qx_type_re);
    re_obj_t* self = as_pattern(args[0]);
    qx_obj_t subject = args[1];
    if (!qx_obj_is_str_or_bytes(subject)) {
        bad_implicit_conversion(subject);
    }
    re1_5_subject_t s = subject_of(subject);
    qx_int_t length = s.end - s.begin;
    qx_int_t start = 0;
    qx_int_t stop = length;
    if (compiled && n_args > 2) {
        // The clamp limit is a length in bytes. A str has no more characters than bytes, so no
        // valid position is cut off, and byte_offset stops a larger one at the end. For bytes,
        // where byte_offset returns its argument, the clamp alone keeps the position in range.
        start = byte_offset(s, clamp(qx_obj_get_int(args[2]), 0, length));
        if (n_args > 3) {
            // An endpos before pos would give a negative range. It is raised to start, so on a
            // bytes subject pos 4 with endpos 2 leaves an empty range at 4.
            stop = QX_MAX(start, byte_offset(s, clamp(qx_obj_get_int(args[3]), 0, length)));
        }
    }
    // The end is trimmed only after both positions were converted against the full subject. begin
    // stays at the first byte and the start is passed separately, so captures still measure from
    // the beginning of the subject.
    s.end = s.begin + stop;
    match_obj_t* m = new_match(self, subject);
    if (!re1_5_match(&self->re, anchored, &s, s.begin + start, m->caps, 2 * m->num)) {
        return qx_const_none;
    }
    return m;
}

qx_obj_t re_match(size_t n_args, const qx_obj_t* args) { return re_exec_helper(true, n_args, args); }
qx_obj_t re_search(size_t n_args, const qx_obj_t* args) { return re_exec_helper(false, n_args, args); }

// Collects the text between matches. A maxsplit of zero or less means no limit; 2 allows two cuts
// and so up to three pieces. An empty match ends the loop, since the next search would start where
// it ended and could find it again. The remainder is appended in any case, so the list has at
// least one item.
qx_obj_t re_split(size_t n_args, const qx_obj_t* args) {
    re_obj_t* self = static_cast<re_obj_t*>(args[0]);
    qx_obj_t subject = args[1];
    qx_int_t maxsplit = n_args > 2 ? qx_obj_get_int(args[2]) : 0;
    re1_5_subject_t s = subject_of(subject);
    const char* caps[2];
    qx_obj_t result = qx_obj_new_list(0, nullptr);
    const char* at = s.begin;
    for (bool limited = maxsplit > 0; !limited || maxsplit-- > 0;) {
        // Two slots are enough here, as only the bounds of the whole match are used.
        if (!re1_5_match(&self->re, false, &s, at, caps, 2) || caps[0] == caps[1]) {
            break;
        }
        if (self->re.sub > 0) {
            qx_raise_msg(&qx_type_NotImplementedError, QX_ERROR_TEXT("splitting with sub-captures"));
        }
        qx_obj_list_append(result, piece(subject, at, caps[0]));
        at = caps[1];
    }
    qx_obj_list_append(result, piece(subject, at, s.end));
    return result;
}

// Appends repl with its group references expanded from m.
void expand(vstr_t* out, const match_obj_t* m, qx_obj_t repl) {
    size_t len;
    const char* p = qx_obj_str_get_data(repl, &len);
    const char* end = p + len;
    while (p < end) {
        char ch = *p++;
        // A backslash at the very end has nothing to escape and is copied as it stands.
        if (ch != '\\' || p == end) {
            vstr_add_byte(out, ch);
            continue;
        }
        // Both \1 and \g<1> are references. Without a digit the backslash is dropped and the next
        // character copied, so \. gives a dot and \g<x> comes out as g<x>.
        bool named = end - p >= 2 && p[0] == 'g' && p[1] == '<';
        const char* digits = named ? p + 2 : p;
        if (digits == end || *digits < '0' || *digits > '9') {
            vstr_add_byte(out, *p++);
            continue;
        }
        qx_int_t n = 0;
        // The whole run of digits forms one number. With num 3, \12 reads 1 and then 12, which is
        // held at 3 and refused; it is not group 1 followed by a 2.
        for (p = digits; p < end && *p >= '0' && *p <= '9'; ++p) {
            n = n * 10 + (*p - '0');
            if (n >= m->num) {
                n = m->num;  // keeps the number bounded; it is refused below
            }
        }
        if (n >= m->num) {
            // The error names the number as written, however large.
            qx_raise_type_arg(&qx_type_IndexError, qx_parse_num_integer(digits, p - digits, 10, nullptr));
        }
        if (named && p < end && *p == '>') {
            ++p;
        }
        // A group that took no part adds nothing to the output.
        if (m->caps[2 * n] != nullptr && m->caps[2 * n + 1] != nullptr) {
            vstr_add_strn(out, m->caps[2 * n], m->caps[2 * n + 1] - m->caps[2 * n]);
        }
    }
}

// Alternates between copying the text before a match and appending the expanded replacement. A
// count of zero or less sets no limit, and an empty match ends the loop as in re_split. One match
// object serves all rounds and each search overwrites its captures, so their text has to be copied
// out before the next round.
qx_obj_t re_sub_helper(re_obj_t* self, qx_obj_t repl, qx_obj_t subject, qx_int_t count) {
    re1_5_subject_t s = subject_of(subject);
    match_obj_t* m = new_match(self, subject);
    vstr_t out;
    bool started = false;
    const char* at = s.begin;
    for (qx_int_t done = 0; count <= 0 || done < count; ++done) {
        if (!re1_5_match(&self->re, false, &s, at, m->caps, 2 * m->num) || m->caps[0] == m->caps[1]) {
            break;
        }
        // The buffer is created at the first hit, so a subject without one is handed back as the
        // same object.
        if (!started) {
            vstr_init(&out, s.end - s.begin + 8);
            started = true;
        }
        vstr_add_strn(&out, at, m->caps[0] - at);
        qx_obj_t r = qx_obj_is_callable(repl) ? qx_call_function_1(repl, m) : repl;
        expand(&out, m, r);
        at = m->caps[1];
    }
    if (!started) {
        return subject;
    }
    vstr_add_strn(&out, at, s.end - at);
    return qx_obj_new_str_type_from_vstr(qx_obj_get_type(subject), &out);
}

qx_obj_t re_sub(size_t n_args, const qx_obj_t* args) {
    return re_sub_helper(static_cast<re_obj_t*>(args[0]), args[1], args[2], n_args > 3 ? qx_obj_get_int(args[3]) : 0);
}

// The counts include the pattern, which arrives as args[0]; match and search thus take one to
// three arguments of their own.
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(re_match_obj, 2, 4, re_match);
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(re_search_obj, 2, 4, re_search);
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(re_split_obj, 2, 3, re_split);
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(re_sub_obj, 3, 4, re_sub);

constexpr qx_rom_map_elem_t re_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_match), QX_ROM_PTR(&re_match_obj)},
    {QX_ROM_QSTR(QX_QSTR_search), QX_ROM_PTR(&re_search_obj)},
    {QX_ROM_QSTR(QX_QSTR_split), QX_ROM_PTR(&re_split_obj)},
    {QX_ROM_QSTR(QX_QSTR_sub), QX_ROM_PTR(&re_sub_obj)},
};
QX_DEFINE_CONST_DICT(re_locals_dict, re_locals_table);

// The function object below admits a second argument, which has no effect.
qx_obj_t mod_re_compile(size_t, const qx_obj_t* args) { return compile_pattern(args[0]); }

// The module-level forms ignore what follows the subject.
qx_obj_t mod_re_match(size_t, const qx_obj_t* args) { return re_exec_helper(true, 2, args); }
qx_obj_t mod_re_search(size_t, const qx_obj_t* args) { return re_exec_helper(false, 2, args); }

// Unlike the module-level match and search, this form honours its optional last argument, the
// count.
qx_obj_t mod_re_sub(size_t n_args, const qx_obj_t* args) {
    return re_sub_helper(as_pattern(args[0]), args[1], args[2], n_args > 3 ? qx_obj_get_int(args[3]) : 0);
}

QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(mod_re_compile_obj, 1, 2, mod_re_compile);
QX_DEFINE_CONST_FUN_OBJ_VAR(mod_re_match_obj, 2, mod_re_match);
QX_DEFINE_CONST_FUN_OBJ_VAR(mod_re_search_obj, 2, mod_re_search);
QX_DEFINE_CONST_FUN_OBJ_VAR(mod_re_sub_obj, 3, mod_re_sub);

// split is offered only as a method of pattern objects, since re_split takes args[0] to be
// compiled already.
constexpr qx_rom_map_elem_t re_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_re)},
    {QX_ROM_QSTR(QX_QSTR_compile), QX_ROM_PTR(&mod_re_compile_obj)},
    {QX_ROM_QSTR(QX_QSTR_match), QX_ROM_PTR(&mod_re_match_obj)},
    {QX_ROM_QSTR(QX_QSTR_search), QX_ROM_PTR(&mod_re_search_obj)},
    {QX_ROM_QSTR(QX_QSTR_sub), QX_ROM_PTR(&mod_re_sub_obj)},
};

}  // namespace

QX_DEFINE_CONST_DICT(qx_module_re_globals, re_globals_table);

QX_DEFINE_CONST_MODULE(qx_module_re, qx_module_re_globals);
