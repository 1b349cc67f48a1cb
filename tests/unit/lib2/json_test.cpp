/*
 * json against CPython's json: texts loaded here and dumped compactly must
 * match CPython's compact dump of the same text, and malformed or truncated
 * texts must be refused by both. Then the firmware's own answers where the
 * two differ by design.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "extmod/modjson.h"
#include "num_fixture.h"
#include "tests/unit/support/cpython.h"
#include "py/map.h"
#include "py/obj.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/qstr.h"

namespace {

using JsonTest = NumTest;

// Finds a function in the json module's table. The entry is used without a null check, so name
// must exist there.
qx_obj_t global(const char* name) {
    qx_map_t* map = const_cast<qx_map_t*>(&qx_module_json_globals.map);
    return qx_map_lookup(map, QX_OBJ_NEW_QSTR(qstr_from_str(name)), QX_MAP_LOOKUP)->value;
}

// Calls the one-argument C function behind the object directly, without the interpreter's call
// machinery. A raise passes straight through, so tests of bad texts wrap this in outcome.
qx_obj_t loads(qx_obj_t text) { return static_cast<qx_obj_fun_builtin_fixed_t*>(global("loads"))->fun._1(text); }

// args holds the positional object first and then one key and value, which the keyword map reads
// in place as its single entry. QX_OBJ_NULL for separators makes the map empty, so dumps uses its
// defaults.
qx_obj_t dumps(qx_obj_t o, qx_obj_t separators) {
    qx_obj_t args[3] = {o, QX_OBJ_NEW_QSTR(qstr_from_str("separators")), separators};
    qx_map_t kw;
    qx_map_init_fixed_table(&kw, separators == QX_OBJ_NULL ? 0 : 1, reinterpret_cast<const qx_rom_map_elem_t*>(args + 1));
    return static_cast<qx_obj_fun_builtin_var_t*>(global("dumps"))->fun.kw(1, args, &kw);
}

// Copies by length, so embedded NUL characters survive and the string no longer depends on the
// interpreter object.
std::string text(qx_obj_t o) {
    size_t len;
    const char* d = qx_obj_str_get_data(o, &len);
    return std::string(d, len);
}

// Without spaces after the comma and colon, the dump can be compared with CPython's compact form
// character by character.
qx_obj_t compact() {
    qx_obj_t seps[2] = {str_obj(","), str_obj(":")};
    return qx_obj_new_tuple(2, seps);
}

template <class F>
std::string outcome(F&& f) {
    // nlr_push returns 0 the first time, and control comes back to it with a nonzero value if f
    // raises. On the normal path nlr_pop must run before returning, or the handler chain would
    // keep pointing at this dead stack frame. On a raise the result is the exception's type name,
    // so refusals and dumps compare as plain strings.
    std::string out;
    nlr_buf_t buf;
    if (nlr_push(&buf) == 0) {
        out = f();
        nlr_pop();
        return out;
    }
    return qstr_str(qx_obj_get_type(buf.ret_val)->name);
}

std::string round_trip(const std::string& t) {
    return outcome([&] { return text(dumps(loads(str_obj(t)), compact())); });
}

// The texts are sent to CPython one per line, so none may contain a raw newline; line breaks
// inside a JSON string would have to be escapes. The empty text becomes an empty line and still
// gets its own answer.
constexpr const char* oracle_texts[] = {
    "[1, \"a\", null]", "{\"k\": [true, false, {}]}", "[]", "{}", "-12", "123456789012345678901",
    "\"\\u00e9\"", "\"\\ud83d\\ude00\"", "\"tab\\tquote\\\" slash\\/\"", "  [ [ [ ] ] ]  ", "\"é日本\"",
    "{\"a\": {\"b\": {\"c\": [1, [2, [3]]]}}}", "\"\\u0001\"",
    // malformed and truncated
    "", "[", "[1", "{\"a\": 1", "\"abc", "\"\\u12", "\"\\uzzzz\"", "tru", "nul", "[1]]", "]", "1 2", "[1] x",
    "{\"a\" 1", "@", "[1, nan]",
};

TEST_F(JsonTest, AgreesWithCPython) {
    std::string input;
    for (const char* t : oracle_texts) {
        input += std::string(t) + "\n";
    }
    std::vector<std::string> expected = cpython_lines(input, JSON_ORACLE_SCRIPT);
    // Stops here if the script gave a different number of lines, because the loop pairs answers
    // with texts by index.
    ASSERT_EQ(expected.size(), std::size(oracle_texts));
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(round_trip(oracle_texts[i]), expected[i]) << oracle_texts[i];
    }
}

struct own_case {
    const char* text;
    const char* result;
};

// Loose separators are accepted; lone surrogate halves and invalid UTF-8 are not.
constexpr own_case own_cases[] = {
    {"[1 2]", "[1,2]"},
    {"{\"a\" 1}", "{\"a\":1}"},
    {"\"\\ud800\"", "ValueError"},
    {"\"\\udc00\"", "ValueError"},
    {"\"\\ud800x\"", "ValueError"},
    {"\"\xff\"", "UnicodeError"},
    {"{[1]: 2}", "ValueError"},
    {"[\"\\b\\f\"]", "[\"\\u0008\\u000c\"]"},
};

TEST_F(JsonTest, OwnAnswers) {
    for (const own_case& c : own_cases) {
        std::string got = round_trip(c.text);
        // Only as many characters as the expected result has are compared.
        EXPECT_EQ(got.substr(0, strlen(c.result)), c.result) << c.text;
    }
    // With no separators given, the dump has a space after each comma, unlike the compact form
    // used elsewhere.
    EXPECT_EQ(outcome([] { return text(dumps(loads(str_obj("[1, \"a\", null]")), QX_OBJ_NULL)); }),
              "[1, \"a\", null]");
    qx_obj_t f = loads(str_obj("1e3"));
    EXPECT_TRUE(qx_obj_is_float(f) && qx_obj_float_get(f) == 1000.0f);
}

// JSON keys are strings, so a tuple key must raise even when the dict sits inside another
// container, while the integer key 1 is written as "1".
TEST_F(JsonTest, DumpsRefusesKeysJsonCannotHold) {
    qx_obj_t d = qx_obj_new_dict(0);
    qx_obj_t parts[2] = {str_obj("a"), str_obj("b")};
    qx_obj_dict_store(d, qx_obj_new_tuple(2, parts), QX_OBJ_NEW_SMALL_INT(1));
    qx_obj_t outer[1] = {d};
    EXPECT_EQ(outcome([&] { return text(dumps(qx_obj_new_tuple(1, outer), compact())); }), "TypeError");
    qx_obj_t ok = qx_obj_new_dict(0);
    qx_obj_dict_store(ok, QX_OBJ_NEW_SMALL_INT(1), qx_const_none);
    EXPECT_EQ(outcome([&] { return text(dumps(ok, compact())); }), "{\"1\":null}");
}

// A reader whose readinto hands out the next piece of its text, or None.
struct reader_t {
    // The base has to come first, because the interpreter passes the object pointer and
    // reader_readinto casts it back to reader_t.
    qx_obj_base_t base;
    const char* text;
    size_t pos;
    size_t piece;  // 0: readinto returns None
};

qx_obj_t reader_readinto(qx_obj_t self_in, qx_obj_t buf) {
    auto* r = static_cast<reader_t*>(self_in);
    if (r->piece == 0) {
        return qx_const_none;
    }
    qx_buffer_info_t info;
    qx_get_buffer_raise(buf, &info, QX_BUFFER_WRITE);
    // Takes the smallest of the piece size, the room in the buffer and the text left. With "1 2"
    // and a piece of 1, the calls return 1, 1, 1 and then 0, which marks the end of the stream.
    size_t n = std::min({r->piece, info.len, strlen(r->text + r->pos)});
    memcpy(info.buf, r->text + r->pos, n);
    r->pos += n;
    return QX_OBJ_NEW_SMALL_INT(n);
}
QX_DEFINE_CONST_FUN_OBJ_2(reader_readinto_obj, reader_readinto);
constexpr qx_rom_map_elem_t reader_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_readinto), QX_ROM_PTR(&reader_readinto_obj)},
};
QX_DEFINE_CONST_DICT(reader_locals_dict, reader_locals_table);
}  // namespace

QX_DEFINE_CONST_OBJ_TYPE(test_json_reader_type, QX_QSTR_readinto, 0, QX_SLOT(locals_dict, &reader_locals_dict));

namespace {

// Unlike loads, which refuses "1 2", load stops after the first value. With one-byte pieces pos
// may reach 2 at most: the digit and the one character that ends it. The other readers spread a
// value over several reads, end in the middle of a list, and return None, which must surface as
// OSError.
TEST_F(JsonTest, LoadReadsOneValueFromAStream) {
    qx_obj_t load = global("load");
    auto run = [&](reader_t* r) {
        return outcome([&] { return text(dumps(static_cast<qx_obj_fun_builtin_fixed_t*>(load)->fun._1(r), compact())); });
    };
    reader_t two{{&test_json_reader_type}, "1 2", 0, 1};
    EXPECT_EQ(run(&two), "1");
    EXPECT_LE(two.pos, 2u);
    reader_t spread{{&test_json_reader_type}, "{\"key\": [\"a long enough string\", 3]} trailing", 0, 5};
    EXPECT_EQ(run(&spread), "{\"key\":[\"a long enough string\",3]}");
    reader_t cut{{&test_json_reader_type}, "[1, 2", 0, 64};
    EXPECT_EQ(run(&cut), "ValueError");
    reader_t none{{&test_json_reader_type}, "1", 0, 0};
    EXPECT_EQ(run(&none), "OSError");
}

}  // namespace
