// The builtin functions, called through their function objects as the VM
// calls them. Results are compared as repr text with CPython 3.11 evaluating
// the same expression; refusals are checked against the firmware's messages.
#include <cstdio>
#include <functional>
#include <vector>

#include "builtins_fixture.h"
#include "py/builtins_deps.h"
#include "py/modbuiltins.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/state.h"

// Calls the builtins natively and checks them in two ways. value_cases pairs a Python expression
// with a closure making the same call; ValuesMatchCPython has all the expressions evaluated in one
// python3 run and matches the answers by position. The remaining tests cover what that comparison
// can't show, such as object identity, interning, exact error messages and console output.
// Closures build their arguments only when run, since objects need the heap that SetUp prepares.
extern const qx_obj_fun_builtin_fixed_t qx_builtin_abs_obj, qx_builtin_all_obj, qx_builtin_any_obj,
    qx_builtin_chr_obj, qx_builtin_divmod_obj, qx_builtin_hash_obj, qx_builtin_iter_obj, qx_builtin_len_obj,
    qx_builtin_ord_obj, qx_builtin_repr_obj, qx_builtin_callable_obj, qx_builtin___repl_print___obj;
extern const qx_obj_fun_builtin_var_t qx_builtin_max_obj, qx_builtin_min_obj, qx_builtin_sorted_obj,
    qx_builtin_sum_obj, qx_builtin_round_obj, qx_builtin_pow_obj, qx_builtin_next_obj, qx_builtin_print_obj,
    qx_builtin_getattr_obj, qx_builtin_dir_obj;

namespace {

// CPython's repr of each expression, one per line.
std::vector<std::string> cpython_reprs(const std::vector<std::string>& exprs) {
    // The escapes put real line breaks into the script. It must hold no single quote, because the
    // shell command below wraps it in single quotes.
    std::string script = "import sys\nfor line in sys.stdin.read().splitlines():\n    print(repr(eval(line)))\n";
    std::string input;
    for (const auto& e : exprs) {
        // One line per expression keeps answers and cases in step; an expression holding a raw
        // line break would be split in two.
        input += e + "\n";
    }
    // The expressions travel through a file because a pipe opened for reading carries only the
    // child's output.
    std::string in_path = testing::TempDir() + "builtins_exprs.txt";
    FILE* f = fopen(in_path.c_str(), "w");
    fwrite(input.data(), 1, input.size(), f);
    fclose(f);
    std::string cmd = "/usr/bin/python3 -c '" + script + "' < " + in_path;
    FILE* p = popen(cmd.c_str(), "r");
    std::vector<std::string> out;
    // A reply has to fit in 511 characters with its newline; fgets would hand back a longer one in
    // pieces, which would count as several answers.
    char line[512];
    while (fgets(line, sizeof line, p) != nullptr) {
        std::string s(line);
        // Drops the newline that Python's print added.
        s.pop_back();
        out.push_back(s);
    }
    pclose(p);
    return out;
}

// Kept as plain pointers because they serve both as the function to call and, wrapped by
// QX_OBJ_FROM_PTR, as a key= argument.
const void* abs_fn = &qx_builtin_abs_obj;
const void* len_fn = &qx_builtin_len_obj;

// Keyword names are passed as interned strings, each followed by its value in the kw list of call.
qx_obj_t K(qstr name) { return QX_OBJ_NEW_QSTR(name); }

// The text and the closure must describe the same call, as nothing but the results ties them
// together.
struct Case {
    const char* python;
    std::function<qx_obj_t()> run;
};

const std::vector<Case>& value_cases() {
    // Built once and shared. The inputs aim at edges: divmod(-7, 2) is (-4, 1) and divmod(7, -2)
    // is (-4, -1), as the quotient rounds down and the remainder takes the divisor's sign. Ties
    // round to even, so 25 goes to 20, 35 to 40 and 2.5 to 2. The 2**40 cases leave the small int
    // range. The float inputs are exact in single precision, so they equal the doubles CPython
    // starts from.
    static const std::vector<Case> cases = {
        {"abs(-7)", [] { return call(abs_fn, {I(-7)}); }},
        {"abs(-2**40)", [] { return call(abs_fn, {I(-(1LL << 40))}); }},
        {"divmod(-7, 2)", [] { return call(&qx_builtin_divmod_obj, {I(-7), I(2)}); }},
        {"divmod(7, -2)", [] { return call(&qx_builtin_divmod_obj, {I(7), I(-2)}); }},
        {"divmod(2**40 + 3, 10)", [] { return call(&qx_builtin_divmod_obj, {I((1LL << 40) + 3), I(10)}); }},
        {"max(1, 2, 3)", [] { return call(&qx_builtin_max_obj, {I(1), I(2), I(3)}); }},
        {"min(4, -2, 9)", [] { return call(&qx_builtin_min_obj, {I(4), I(-2), I(9)}); }},
        {"max([3, 9, 2])", [] { return call(&qx_builtin_max_obj, {L({I(3), I(9), I(2)})}); }},
        {"max([], default=5)", [] { return call(&qx_builtin_max_obj, {L({})}, {K(QX_QSTR_default), I(5)}); }},
        {"max([-3, 2, -1], key=abs)",
         [] { return call(&qx_builtin_max_obj, {L({I(-3), I(2), I(-1)})}, {K(QX_QSTR_key), QX_OBJ_FROM_PTR(abs_fn)}); }},
        {"max([[1, 2], [3], [4, 5]], key=len)",
         [] {
             // [1, 2] and [4, 5] tie at length 2, and the earlier one has to win.
             return call(&qx_builtin_max_obj, {L({L({I(1), I(2)}), L({I(3)}), L({I(4), I(5)})})},
                         {K(QX_QSTR_key), QX_OBJ_FROM_PTR(len_fn)});
         }},
        {"min([[1, 2], [3], [4]], key=len)",
         [] {
             // [3] and [4] tie at length 1, so the answer is [3].
             return call(&qx_builtin_min_obj, {L({L({I(1), I(2)}), L({I(3)}), L({I(4)})})},
                         {K(QX_QSTR_key), QX_OBJ_FROM_PTR(len_fn)});
         }},
        {"sum([1, 2, 3])", [] { return call(&qx_builtin_sum_obj, {L({I(1), I(2), I(3)})}); }},
        {"sum([1, 2**40], 10)", [] { return call(&qx_builtin_sum_obj, {L({I(1), I(1LL << 40)}), I(10)}); }},
        {"sum([[1], [2]], [])", [] { return call(&qx_builtin_sum_obj, {L({L({I(1)}), L({I(2)})}), L({})}); }},
        {"all([1, 0, 1])", [] { return call(&qx_builtin_all_obj, {L({I(1), I(0), I(1)})}); }},
        {"all([])", [] { return call(&qx_builtin_all_obj, {L({})}); }},
        {"any([0, 0, 3])", [] { return call(&qx_builtin_any_obj, {L({I(0), I(0), I(3)})}); }},
        {"any(())", [] { return call(&qx_builtin_any_obj, {T({})}); }},
        {"round(25, -1)", [] { return call(&qx_builtin_round_obj, {I(25), I(-1)}); }},
        {"round(35, -1)", [] { return call(&qx_builtin_round_obj, {I(35), I(-1)}); }},
        {"round(-25, -1)", [] { return call(&qx_builtin_round_obj, {I(-25), I(-1)}); }},
        {"round(-36, -1)", [] { return call(&qx_builtin_round_obj, {I(-36), I(-1)}); }},
        {"round(149, -2)", [] { return call(&qx_builtin_round_obj, {I(149), I(-2)}); }},
        {"round(123, 2)", [] { return call(&qx_builtin_round_obj, {I(123), I(2)}); }},
        {"round(7)", [] { return call(&qx_builtin_round_obj, {I(7)}); }},
        {"round(2**40 + 5, -1)", [] { return call(&qx_builtin_round_obj, {I((1LL << 40) + 5), I(-1)}); }},
        {"round(2.5)", [] { return call(&qx_builtin_round_obj, {F(2.5f)}); }},
        {"round(3.5)", [] { return call(&qx_builtin_round_obj, {F(3.5f)}); }},
        {"round(-0.5)", [] { return call(&qx_builtin_round_obj, {F(-0.5f)}); }},
        {"round(1.25, 1)", [] { return call(&qx_builtin_round_obj, {F(1.25f), I(1)}); }},
        {"round(250.0, -2)", [] { return call(&qx_builtin_round_obj, {F(250.0f), I(-2)}); }},
        {"ord('a')", [] { return call(&qx_builtin_ord_obj, {S("a")}); }},
        {"ord('\\u00e9')", [] { return call(&qx_builtin_ord_obj, {S("\xc3\xa9")}); }},
        {"ord('\\U0001F600')", [] { return call(&qx_builtin_ord_obj, {S("\xf0\x9f\x98\x80")}); }},
        {"ord(b'a')", [] { return call(&qx_builtin_ord_obj, {qx_obj_new_bytes(reinterpret_cast<const uint8_t*>("a"), 1)}); }},
        {"[ord(chr(c)) for c in (0, 65, 233, 0x7ff, 0x800, 0xffff, 0x10000, 0x10ffff)]",
         [] {
             qx_obj_t out = L({});
             // These code points sit on both sides of the UTF-8 length steps: 0x7ff takes two
             // bytes and 0x800 three, 0xffff three and 0x10000 four. 0x10ffff is the last code
             // point there is.
             for (long long c : {0, 65, 233, 0x7ff, 0x800, 0xffff, 0x10000, 0x10ffff}) {
                 qx_obj_list_append(out, call(&qx_builtin_ord_obj, {call(&qx_builtin_chr_obj, {I(c)})}));
             }
             return out;
         }},
        {"pow(2, 10)", [] { return call(&qx_builtin_pow_obj, {I(2), I(10)}); }},
        {"pow(-3, 3)", [] { return call(&qx_builtin_pow_obj, {I(-3), I(3)}); }},
        {"sorted([3, 1, 2])", [] { return call(&qx_builtin_sorted_obj, {L({I(3), I(1), I(2)})}); }},
        {"sorted((3, 1, 2), reverse=True)",
         [] { return call(&qx_builtin_sorted_obj, {T({I(3), I(1), I(2)})}, {K(QX_QSTR_reverse), qx_const_true}); }},
        {"sorted([-3, 1, -2], key=abs)",
         [] { return call(&qx_builtin_sorted_obj, {L({I(-3), I(1), I(-2)})}, {K(QX_QSTR_key), QX_OBJ_FROM_PTR(abs_fn)}); }},
        {"next(iter([5, 6]))", [] { return call(&qx_builtin_next_obj, {call(&qx_builtin_iter_obj, {L({I(5), I(6)})})}); }},
        {"len([1, 2, 3])", [] { return call(len_fn, {L({I(1), I(2), I(3)})}); }},
        {"callable(abs)", [] { return call(&qx_builtin_callable_obj, {QX_OBJ_FROM_PTR(abs_fn)}); }},
        {"callable(3)", [] { return call(&qx_builtin_callable_obj, {I(3)}); }},
        {"hash(12345)", [] { return call(&qx_builtin_hash_obj, {I(12345)}); }},
    };
    return cases;
}

using Functions = BuiltinsTest;

TEST_F(Functions, ValuesMatchCPython) {
    const auto& cases = value_cases();
    std::vector<std::string> exprs;
    for (const auto& c : cases) {
        exprs.push_back(c.python);
    }
    std::vector<std::string> want = cpython_reprs(exprs);
    // An expression that raises in Python ends the script early and leaves too few answers.
    // Stopping here keeps the loop from reading past the end of want.
    ASSERT_EQ(want.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        std::string got;
        // The repr is taken inside the guard too, so a raise from either step becomes text in err
        // and the remaining cases still run.
        std::string err = raised_by([&] { got = repr_of(cases[i].run()); });
        EXPECT_EQ(err, "") << cases[i].python;
        EXPECT_EQ(got, want[i]) << cases[i].python;
    }
}

// Both lists have length 1 under the key, so only identity can tell which was chosen. Neither max
// nor min may replace its candidate on a tie. The first call passes one iterable, the second
// separate arguments.
TEST_F(Functions, FirstOfEqualExtremesWins) {
    qx_obj_t a = L({I(1)});
    qx_obj_t b = L({I(2)});
    EXPECT_EQ(call(&qx_builtin_max_obj, {L({a, b})}, {K(QX_QSTR_key), QX_OBJ_FROM_PTR(len_fn)}), a);
    EXPECT_EQ(call(&qx_builtin_min_obj, {a, b}, {K(QX_QSTR_key), QX_OBJ_FROM_PTR(len_fn)}), a);
}

TEST_F(Functions, ChrAnswersInternedStrings) {
    // One code point for each UTF-8 length, from one byte to four.
    for (long long c : {0x41, 0xe9, 0x263a, 0x1f600}) {
        qx_obj_t s = call(&qx_builtin_chr_obj, {I(c)});
        EXPECT_TRUE(qx_obj_is_qstr(s)) << c;
        // A second call must give the very same object, which is what interning means for the
        // caller.
        EXPECT_EQ(call(&qx_builtin_chr_obj, {I(c)}), s) << c;
    }
}

TEST_F(Functions, FloatRoundingWithDigitsStaysNearTheValue) {
    qx_obj_t r = call(&qx_builtin_round_obj, {F(2.675f), I(2)});
    ASSERT_TRUE(qx_obj_is_float(r));
    // 2.675 has no exact single-precision form, so the tolerance accepts 2.67 as well as 2.68.
    EXPECT_NEAR(qx_obj_float_get(r), 2.67f, 0.011f);
}

TEST_F(Functions, Refusals) {
    struct Refusal {
        const char* what;
        std::function<void()> run;
        std::string message;
    };
    // The chr cases sit just outside the range on either side, -1 and 0x110000. Each message is
    // the type name, a colon, a space and the text, so StopIteration without a text still ends in
    // the colon and space.
    const Refusal cases[] = {
        {"max([])", [] { call(&qx_builtin_max_obj, {L({})}); }, "ValueError: arg is an empty sequence"},
        {"min(())", [] { call(&qx_builtin_min_obj, {T({})}); }, "ValueError: arg is an empty sequence"},
        {"chr(-1)", [] { call(&qx_builtin_chr_obj, {I(-1)}); }, "ValueError: char not in range(0x110000)"},
        {"chr(0x110000)", [] { call(&qx_builtin_chr_obj, {I(0x110000)}); }, "ValueError: char not in range(0x110000)"},
        {"ord('ab')", [] { call(&qx_builtin_ord_obj, {S("ab")}); },
         "TypeError: ord() expected a character, but string of length 2 found"},
        {"ord('')", [] { call(&qx_builtin_ord_obj, {S("")}); },
         "TypeError: ord() expected a character, but string of length 0 found"},
        {"ord(b'ab')", [] { call(&qx_builtin_ord_obj, {qx_obj_new_bytes(reinterpret_cast<const uint8_t*>("ab"), 2)}); },
         "TypeError: ord() expected a character, but string of length 2 found"},
        {"pow(2, 3, 5)", [] { call(&qx_builtin_pow_obj, {I(2), I(3), I(5)}); },
         "NotImplementedError: 3-arg pow() not supported"},
        {"sorted([3, 1], None)", [] { call(&qx_builtin_sorted_obj, {L({I(3), I(1)}), qx_const_none}); },
         "TypeError: must use keyword argument for key function"},
        {"next(iter([]))", [] { call(&qx_builtin_next_obj, {call(&qx_builtin_iter_obj, {L({})})}); }, "StopIteration: "},
    };
    for (const Refusal& c : cases) {
        EXPECT_EQ(raised_by(c.run), c.message) << c.what;
    }
    // One argument only: a default for next is refused, as is a separator that is not a str.
    std::string extra = raised_by([] { call(&qx_builtin_next_obj, {call(&qx_builtin_iter_obj, {L({})}), I(0)}); });
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // and leaves the wording open.
    EXPECT_EQ(extra.rfind("TypeError: ", 0), 0u) << extra;
    std::string sep = raised_by([] { call(&qx_builtin_print_obj, {I(1), I(2)}, {K(QX_QSTR_sep), qx_const_none}); });
    EXPECT_EQ(sep.rfind("TypeError: ", 0), 0u) << sep;
    // The bad separator has to be refused before the first value goes out, or a 1 would be left
    // here.
    EXPECT_EQ(console_output, "");
}

TEST_F(Functions, PrintWritesSeparatorsAndEnd) {
    call(&qx_builtin_print_obj, {I(1), S("a"), L({I(2)})});
    call(&qx_builtin_print_obj, {I(1), I(2)}, {K(QX_QSTR_sep), S("--"), K(QX_QSTR_end), S("!")});
    // With no values only the default end is written, and naming stdout as the file leads to the
    // same captured console.
    call(&qx_builtin_print_obj, {}, {K(QX_QSTR_file), QX_OBJ_FROM_PTR(&qx_sys_stdout_obj)});
    // The default end reaches the console as CR LF. The second call ends in ! without a line
    // break, so the last CR LF comes from the third call.
    EXPECT_EQ(console_output, "1 a [2]\r\n1--2!\r\n");
    // An int has no stream operations, so it is refused as a file.
    std::string bad = raised_by([] { call(&qx_builtin_print_obj, {I(1)}, {K(QX_QSTR_file), I(3)}); });
    EXPECT_EQ(bad, "OSError: stream operation not supported");
}

TEST_F(Functions, ReplPrintShowsValuesAndKeepsTheLast) {
    call(&qx_builtin___repl_print___obj, {qx_const_none});
    EXPECT_EQ(console_output, "");
    // None is neither shown nor kept. The pointer was zeroed by SetUp and stays null until there
    // is a value to store.
    EXPECT_EQ(QX_STATE_VM(qx_module_builtins_override_dict), nullptr);
    call(&qx_builtin___repl_print___obj, {S("x")});
    // The console shows the repr, with quotes, while the str kept in the override dict is the
    // plain value, as the check below reads it.
    EXPECT_EQ(console_output, "'x'\r\n");
    qx_obj_t last = qx_obj_dict_get(QX_OBJ_FROM_PTR(QX_STATE_VM(qx_module_builtins_override_dict)), K(QX_QSTR__));
    EXPECT_EQ(str_of(last), "x");
}

TEST_F(Functions, GetattrDefaultAndDirOfLocals) {
    qx_obj_t seven = I(7);
    // Compared by identity: the default itself comes back in place of an AttributeError.
    EXPECT_EQ(call(&qx_builtin_getattr_obj, {I(3), S("nonexistent"), seven}), seven);
    qx_obj_dict_store(QX_OBJ_FROM_PTR(QX_STATE_THREAD(dict_locals)), K(QX_QSTR_sum), I(1));
    qx_obj_dict_store(QX_OBJ_FROM_PTR(QX_STATE_THREAD(dict_locals)), K(QX_QSTR_key), I(2));
    // Without an argument dir lists the current locals, which hold just these two names in the new
    // dict. They come in the order stored, where CPython would sort them.
    EXPECT_EQ(repr_of(call(&qx_builtin_dir_obj, {})), "['sum', 'key']");
}

}  // namespace
