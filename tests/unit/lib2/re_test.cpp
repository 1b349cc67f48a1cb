/*
 * re against CPython's re on a table of patterns and subjects (where the two
 * agree), then the firmware's own answers where they differ: its messages,
 * Bol against pos, refused captures in split, whole characters on text
 * subjects, and runaway patterns that must stop.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "extmod/modre.h"
#include "num_fixture.h"
#include "tests/unit/support/cpython.h"
#include "py/map.h"
#include "py/objdeps.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/objexcept.h"
#include "py/qstr.h"
#include "py/state.h"

namespace {

using ReTest = NumTest;

qx_obj_t global(const char* name) {
    qx_map_t* map = const_cast<qx_map_t*>(&qx_module_re_globals.map);
    return qx_map_lookup(map, QX_OBJ_NEW_QSTR(qstr_from_str(name)), QX_MAP_LOOKUP)->value;
}

qx_obj_t method(qx_obj_t self, const char* name) {
    const qx_obj_dict_t* d = QX_OBJ_TYPE_GET_SLOT(qx_obj_get_type(self), locals_dict);
    return qx_map_lookup(const_cast<qx_map_t*>(&d->map), QX_OBJ_NEW_QSTR(qstr_from_str(name)), QX_MAP_LOOKUP)->value;
}

// Calls a built-in function object the way the VM does.
// (No heap-owning argument container: a raise skips destructors.)
qx_obj_t call(qx_obj_t fun, std::initializer_list<qx_obj_t> list) {
    qx_obj_t args[4];
    size_t n = 0;
    for (qx_obj_t a : list) {
        args[n++] = a;
    }
    const qx_obj_type_t* t = qx_obj_get_type(fun);
    if (t == &qx_type_fun_builtin_var) {
        return static_cast<qx_obj_fun_builtin_var_t*>(fun)->fun.var(n, args);
    }
    auto* f = static_cast<qx_obj_fun_builtin_fixed_t*>(fun);
    return n == 1 ? f->fun._1(args[0]) : f->fun._2(args[0], args[1]);
}

std::string text(qx_obj_t o) {
    size_t len;
    const char* d = qx_obj_str_get_data(o, &len);
    return std::string(d, len);
}

std::string show(qx_obj_t m) {
    if (m == qx_const_none) {
        return "None";
    }
    qx_obj_t groups = call(method(m, "groups"), {m});
    size_t n;
    qx_obj_t* items;
    qx_obj_get_array(groups, &n, &items);
    std::string g = text(call(method(m, "group"), {m, QX_OBJ_NEW_SMALL_INT(0)}));
    std::string spans;
    for (size_t i = 0; i <= n; ++i) {
        if (i > 0) {
            g += "|" + (items[i - 1] == qx_const_none ? std::string("~") : text(items[i - 1]));
        }
        qx_obj_t* sp;
        qx_obj_get_array_fixed_n(call(method(m, "span"), {m, QX_OBJ_NEW_SMALL_INT(i)}), 2, &sp);
        spans += (i ? " " : "") + std::to_string(QX_OBJ_SMALL_INT_VALUE(sp[0])) + "," +
                 std::to_string(QX_OBJ_SMALL_INT_VALUE(sp[1]));
    }
    return g + " " + spans;
}

// "" when f returned, else the raised exception's type name.
template <class F>
std::string raised_type(F&& f) {
    nlr_buf_t buf;
    if (nlr_push(&buf) == 0) {
        f();
        nlr_pop();
        return "";
    }
    return qstr_str(qx_obj_get_type(buf.ret_val)->name);
}

std::string run(const std::string& op, const std::string& pat, const std::string& subj) {
    std::string out;
    qx_obj_t result = qx_const_none;
    qx_obj_t repl = op.size() > 4 ? str_obj(op.substr(4)) : qx_const_none;
    std::string err = raised_type([&] {
        // Only the calls may raise; the texts are built after them.
        qx_obj_t p = str_obj(pat);
        qx_obj_t s = str_obj(subj);
        if (op == "search" || op == "match") {
            result = call(global(op.c_str()), {p, s});
        } else if (op == "split") {
            qx_obj_t re = call(global("compile"), {p});
            result = call(method(re, "split"), {re, s});
        } else {
            result = call(global("sub"), {p, repl, s});
        }
    });
    if (err.empty()) {
        if (op == "search" || op == "match") {
            out = show(result);
        } else if (op == "split") {
            size_t n;
            qx_obj_t* items;
            qx_obj_get_array(result, &n, &items);
            for (size_t i = 0; i < n; ++i) {
                out += (i ? "|" : "") + text(items[i]);
            }
        } else {
            out = text(result);
        }
    }
    return err.empty() ? out : err;
}

struct re_case {
    const char* op;
    const char* pattern;
    const char* subject;
};

// Cases on which this engine and CPython's agree.
constexpr re_case oracle_cases[] = {
    {"search", "b", "ab"},           {"match", "b", "ab"},
    {"match", "a", "ab"},            {"search", "a+", "baaac"},
    {"search", "a+?", "baaac"},      {"search", "a*", "baaac"},
    {"search", "a*?c", "baaac"},     {"search", "ab?c", "xacy"},
    {"search", "ab??", "abc"},       {"search", "(a)|(b)", "b"},
    {"match", "(a)|(b)", "b"},       {"search", "(a|bc|d)+", "xbcadz"},
    {"search", "(?:ab)+(c)", "ababc"}, {"search", "^ab", "ab"},
    {"search", "^b", "ab"},          {"search", "b$", "abb"},
    {"search", "a$", "ab"},          {"search", "[a-c]+", "xxcabz"},
    {"search", "[^a-c]+", "abxyc"},  {"search", "[a-]+", "b-a-"},
    {"search", "\\d+", "ab123c"},    {"search", "\\D+", "12ab3"},
    {"search", "\\s+", "a  b"},   {"search", "\\S+", "  ab "},
    {"search", "\\w+", "..a_1.."},   {"search", "\\W+", "ab.,c"},
    {"search", "[\\d_]+", "x1_2y"},  {"search", "a.c", "xabcx"},
    {"search", "\\.", "a.b"},        {"search", "(a(b)c)d", "abcd"},
    {"search", "(a*)(b*)", "aabb"},  {"search", "x(a|)y", "xy"},
    {"search", "(\\w+)@(\\w+)", "mail bob@host now"},
    {"search", "é", "aéb"},          {"search", "b", "éb"},
    {"search", ".", "éb"},           {"search", "(.)(.)", "日本語"},
    {"search", "[^a]", "aé"},
    {"search", "", "abc"},           {"search", "z", "abc"},
    {"split", ",", "a,b,c"},         {"split", ",", "abc"},
    {"split", "\\s+", "a b  c"},     {"split", "x", "axb"},
    {"sub:\\1\\1", "(a)", "ab"},     {"sub:-", "a", "aa"},
    {"sub:<\\g<1>>", "(b+)", "abbc"}, {"sub:\\\\", "a", "ab"},
    {"sub:x", "é", "aéé"},           {"sub:x", "q", "abc"},
    {"search", "(", "a"},            {"search", "a|*", "a"},
    {"search", "*a", "a"},           {"search", "[ab", "a"},
    {"search", "a\\", "a"},
};

TEST_F(ReTest, AgreesWithCPython) {
    std::string input;
    for (const re_case& c : oracle_cases) {
        input += std::string(c.op) + "\t" + c.pattern + "\t" + c.subject + "\n";
    }
    std::vector<std::string> expected = cpython_lines(input, RE_ORACLE_SCRIPT);
    ASSERT_EQ(expected.size(), std::size(oracle_cases));
    for (size_t i = 0; i < expected.size(); ++i) {
        const re_case& c = oracle_cases[i];
        EXPECT_EQ(run(c.op, c.pattern, c.subject), expected[i]) << c.op << " " << c.pattern << " on " << c.subject;
    }
}

// Where the firmware differs from CPython by design.
constexpr re_case own_cases[] = {
    {"search", "a)", "a"},                 // an unmatched ) is a different error
    {"split", "(,)", "a,b"},               // capture groups refused
    {"sub:\\2", "(a)", "a"},               // a missing group
    {"sub:x", "a*", "bc"},                 // the first match is empty: nothing replaced
    {"sub:[\\q]", "a", "a"},               // unknown escapes keep the character
    {"split", "x*", "axb"},                // an empty match ends the split
    {"search", "(?P<n>a)", "a"},           // no named groups
    {"search", "\\W", "aé"},               // the named classes are ASCII
};
constexpr const char* own_expected[] = {
    "ValueError", "NotImplementedError", "IndexError", "bc", "[q]", "axb", "ValueError", "é 1,2",
};

TEST_F(ReTest, OwnAnswers) {
    for (size_t i = 0; i < std::size(own_cases); ++i) {
        const re_case& c = own_cases[i];
        EXPECT_EQ(run(c.op, c.pattern, c.subject), own_expected[i]) << c.op << " " << c.pattern;
    }
}

TEST_F(ReTest, PositionsAndIdentity) {
    qx_obj_t ab = str_obj("ab");
    qx_obj_t bol = call(global("compile"), {str_obj("^b")});
    EXPECT_EQ(call(method(bol, "search"), {bol, ab, QX_OBJ_NEW_SMALL_INT(1)}), qx_const_none);
    qx_obj_t b = call(global("compile"), {str_obj("b")});
    EXPECT_EQ(show(call(method(b, "match"), {b, ab, QX_OBJ_NEW_SMALL_INT(1)})), "b 1,2");
    EXPECT_EQ(call(method(b, "match"), {b, ab, QX_OBJ_NEW_SMALL_INT(1), QX_OBJ_NEW_SMALL_INT(1)}), qx_const_none);
    qx_obj_t comma = call(global("compile"), {str_obj(",")});
    qx_obj_t parts = call(method(comma, "split"), {comma, str_obj("a,b,c"), QX_OBJ_NEW_SMALL_INT(1)});
    size_t n;
    qx_obj_t* items;
    qx_obj_get_array(parts, &n, &items);
    ASSERT_EQ(n, 2u);
    EXPECT_EQ(text(items[1]), "b,c");
    qx_obj_t subject = str_obj("xyz");
    EXPECT_EQ(call(global("sub"), {str_obj("q"), str_obj("-"), subject}), subject);
    EXPECT_EQ(text(call(global("sub"), {str_obj("a"), str_obj("\\0!"), str_obj("aa"), QX_OBJ_NEW_SMALL_INT(1)})), "a!a");
    qx_obj_t m = call(global("match"), {str_obj("(a)|(b)"), str_obj("b")});
    EXPECT_EQ(raised_type([&] { call(method(m, "group"), {m, QX_OBJ_NEW_SMALL_INT(3)}); }), "IndexError");
    EXPECT_EQ(printed(m), "<match num=3>");
    qx_obj_t bytes = call(global("search"), {bytes_obj("b+"), bytes_obj("abb")});
    EXPECT_EQ(bytes_of(call(method(bytes, "group"), {bytes, QX_OBJ_NEW_SMALL_INT(0)})), "bb");
}

TEST_F(ReTest, TextPiecesAreWholeCharacters) {
    // The ? binds to the last byte of é, whose first byte è shares: a byte
    // matcher would report that first byte alone.
    EXPECT_EQ(run("search", "(é?)", "è"), "None");
    EXPECT_EQ(run("split", "é?", "aèb"), "aèb");
    EXPECT_EQ(run("search", "[é]", "xé"), "é 1,2");
}

TEST_F(ReTest, RunawayPatternsStop) {
    // Backtracking one level per subject character outgrows the machine stack.
    EXPECT_EQ(run("search", "(?:a|b)*c", std::string(200000, 'a')), "RuntimeError");
    // Exponential backtracking at a shallow depth still sees a pending interrupt.
    QX_STATE_THREAD(qx_pending_exception).store(qx_obj_new_exception(&qx_type_KeyboardInterrupt));
    EXPECT_EQ(run("search", "(a*)*b", std::string(40, 'a')), "KeyboardInterrupt");
    EXPECT_EQ(run("search", std::string(70, '(') + std::string(70, ')'), "a"), "ValueError");
}

}  // namespace
