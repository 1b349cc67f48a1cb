// Parse trees and parse errors for tables of sources.
#include <gtest/gtest.h>

#include <string>

#include "tests/unit/parse/harness.h"

namespace {

// Checks the parser by comparing text: a row holds a source and the exact string the harness
// should give for it, either the folded tree or the exception with its line. The fixture's VmTest
// member gives each test a new heap and string pools, built before the body runs and torn down
// after it. Rows within one test share that heap, so a later row also runs on whatever earlier
// rows left behind. Further tests cover input kinds, nesting depth and the limits of constant
// folding.
class Parse : public ::testing::Test {
protected:
    VmTest vm;
};

// One source and its tree in the notation of parse_tree. Spaces and the "-" for an absent child
// count, as the strings must match exactly.
struct TreeCase {
    const char *src;
    const char *tree;
};

// Trees as the compiler receives them, folding included.
const TreeCase tree_cases[] = {
    {"(x)\n", "expr_stmt(x -)"},
    {"x = ()\n", "expr_stmt(x atom_paren(-))"},
    {"x = (1,)\n", "expr_stmt(x (1,))"},
    {"x = (1, 2)\n", "expr_stmt(x (1, 2))"},
    {"x = (1, 2, 3)\n", "expr_stmt(x (1, 2, 3))"},
    {"x = (1, a)\n", "expr_stmt(x atom_paren(testlist_comp(1 a)))"},
    {"x = (1, a, 3)\n", "expr_stmt(x atom_paren(testlist_comp(1 a 3)))"},
    {"x = [1, 2]\n", "expr_stmt(x atom_bracket(testlist_comp(1 2)))"},
    {"x = 1, 2\n", "expr_stmt(x (1, 2))"},
    {"a[1, 2]\n", "expr_stmt(atom_expr_normal(a trailer_bracket((1, 2))) -)"},
    {"x = 1 + 2 * 3\n", "expr_stmt(x 7)"},
    {"x = 7 // -2, 7 % -2, -7 >> 1, 6 & 3 | 8 ^ 1\n", "expr_stmt(x (-4, -1, -4, 11))"},
    {"x = 1 / 0\n", "expr_stmt(x term(1 / 0))"},
    {"x = 2 ** 0.5\n", "expr_stmt(x f:1.41421)"},
    {"x = 2 ** -1\n", "expr_stmt(x f:0.5)"},
    {"x = 1j * 1j\n", "expr_stmt(x term(c:(0,1) * c:(0,1)))"},
    {"x = ~1.5\n", "expr_stmt(x factor_2(~ f:1.5))"},
    {"x = -1, ~5, +2\n", "expr_stmt(x (-1, -6, 2))"},
    {"x = 2 ** 40\n", "expr_stmt(x int:1099511627776)"},
    {"x = True or f()\n", "expr_stmt(x True)"},
    {"x and True and y\n", "expr_stmt(and_test(x y) -)"},
    {"x = 0 or x\n", "expr_stmt(x x)"},
    {"x = a or 1 or b\n", "expr_stmt(x or_test(a 1))"},
    {"x = not 0\n", "expr_stmt(x True)"},
    {"x = not 'a'\n", "expr_stmt(x False)"},
    {"x = errno.ENOENT\n", "expr_stmt(x 2)"},
    {"x = errno.errorcode\n", "expr_stmt(x atom_expr_normal(errno trailer_period(errorcode)))"},
    {"X = const(5)\nprint(X)\n", "file_input_2(expr_stmt(X 5) expr_stmt(atom_expr_normal(print trailer_paren(5)) -))"},
    {"_Y = const(2)\n", "pass_stmt()"},
    {"X: int = const(7)\n", "expr_stmt(X 7)"},
    {"'doc'\nx\n", "file_input_2(pass_stmt() expr_stmt(x -))"},
    {"x = 'a' 'b'\n", "expr_stmt(x 'ab')"},
    {"x = 'a very long string!'\n", "expr_stmt(x str:'a very long string!')"},
    {"x = b'ab'\n", "expr_stmt(x b'ab')"},
    {"x += 1\n", "expr_stmt(x expr_stmt_augassign(+= 1))"},
    {"x = a < b <= c\n", "expr_stmt(x comparison(a < b <= c))"},
    {"x = a not in b\n", "expr_stmt(x comparison(a comp_op_not_in() b))"},
    {"x = a if b else c\n", "expr_stmt(x test_if_expr(a test_if_else(b c)))"},
    {"x = y[1:2:3]\n", "expr_stmt(x atom_expr_normal(y trailer_bracket(subscript_2(1 subscript_3(subscript_3d(2 sliceop(3)))))))"},
    {"x = [a for b in c if d]\n", "expr_stmt(x atom_bracket(testlist_comp(a comp_for(b c comp_if(d -) -))))"},
    {"x = {1: 2, 3: 4}\n", "expr_stmt(x atom_brace(dictorsetmaker(dictorsetmaker_item(1 2) dictorsetmaker_list(dictorsetmaker_item(3 4)))))"},
    {"f(*a, **b, c=1)\n", "expr_stmt(atom_expr_normal(f trailer_paren(arglist(arglist_star(a) arglist_dbl_star(b) argument(c 1)))) -)"},
    {"(n := 5)\n", "expr_stmt(namedexpr_test(n 5) -)"},
    {"def f(a, b=1, *c, **d): pass\n",
     "funcdef(f typedargslist(a typedargslist_name(b - 1) typedargslist_star(tfpdef(c -)) typedargslist_dbl_star(d -)) - pass_stmt() -)"},
    {"lambda x: x\n", "expr_stmt(lambdef(x x -) -)"},
    {"@d\nclass C(B): pass\n", "decorated(decorator(d -) classdef(C B pass_stmt() -))"},
    {"for x in y:\n  pass\nelse:\n  pass\n", "for_stmt(x y pass_stmt() pass_stmt())"},
    {"try:\n  pass\nexcept E as e:\n  pass\nfinally:\n  pass\n",
     "try_stmt(pass_stmt() try_stmt_except_and_more(try_stmt_except(try_stmt_as_name(E e) pass_stmt()) - try_stmt_finally(pass_stmt())))"},
    {"with a as b, c: pass\n", "with_stmt(with_stmt_list(with_item(a b) c) pass_stmt())"},
    {"async def f(): await g()\n", "async_stmt(funcdef(f - - expr_stmt(atom_expr_await(g trailer_paren(-)) -) -))"},
    {"from . import a as b\n", "import_from(. import_as_name(a b))"},
    {"x = f'{a}b'\n", "expr_stmt(x atom_expr_normal('{}b' atom_expr_trailers(trailer_period(format) trailer_paren(arglist(a)))))"},
};

// A raise gives a string starting with "! ", so a row that fails to parse shows its error in the
// mismatch. EXPECT_EQ does not stop the loop, and the streamed source tells which row failed.
TEST_F(Parse, TreesAndFolding) {
    for (const TreeCase &c : tree_cases) {
        EXPECT_EQ(parse_file(c.src), c.tree) << "source: " << c.src;
    }
}

// Lone constants are dropped from files, kept at the prompt.
TEST_F(Parse, LoneConstantsOnlyDroppedOutsideThePrompt) {
    // Reused and not checked: when parsing raises, parse_tree returns an empty string, which none
    // of these expectations match.
    Raised r;
    EXPECT_EQ(parse_tree("'doc'\n", QX_PARSE_SINGLE_INPUT, &r), "expr_stmt('doc' -)");
    // Folding happens at the prompt too, so the sum arrives as 2. What differs from the file input
    // below is that the statement is kept.
    EXPECT_EQ(parse_tree("1 + 1\n", QX_PARSE_SINGLE_INPUT, &r), "expr_stmt(2 -)");
    EXPECT_EQ(parse_tree("1 + 1\n", QX_PARSE_FILE_INPUT, &r), "pass_stmt()");
    EXPECT_EQ(parse_tree("x, 1\n", QX_PARSE_EVAL_INPUT, &r), "eval_input(testlist(x 1) eval_input_2())");
}

// The second string has the form of Raised::str(), so type, message and line are all compared at
// once.
struct ErrorCase {
    const char *src;
    const char *raised;
};

// The line is the one in the newest traceback entry. In "x = (1,\n" the bracket is still open when
// the input ends after the newline, hence @2. The bytes escape \400 is octal for 256, one more
// than a byte can hold. The last row expects @0, the value left when the exception has no
// traceback entry.
const ErrorCase error_cases[] = {
    {"'abc\n", "SyntaxError: invalid syntax @1"},
    {"x = 1\n'abc", "SyntaxError: invalid syntax @2"},
    {" x = 1\n", "IndentationError: unexpected indent @1"},
    {"x = 1\n  y = 2\n", "IndentationError: unexpected indent @2"},
    {"if x:\n        a\n    b\n", "IndentationError: unindent doesn't match any outer indent level @2"},
    {"x = f'{}'\n", "SyntaxError: malformed f-string @1"},
    {"X = const(y)\n", "SyntaxError: not a constant @1"},
    {"x = $\n", "SyntaxError: invalid syntax @1"},
    {"x = b'\\400'\n", "SyntaxError: invalid syntax @1"},
    {"x = (1,\n", "SyntaxError: invalid syntax @2"},
    {"match x:\n    case 1: pass\n", "SyntaxError: invalid syntax @1"},
    {"def f(a, /): pass\n", "SyntaxError: invalid syntax @1"},
    {"x = 1 2\n", "SyntaxError: invalid syntax @1"},
    {"x = '\\N{DASH}'\n", "NotImplementedError: unicode name escapes @0"},
};

// The tree text is ignored here, as only the exception matters. If a source parsed after all,
// str() would give "ok" and the row would fail.
TEST_F(Parse, ErrorsNameTheSourceAndLine) {
    for (const ErrorCase &c : error_cases) {
        Raised r;
        parse_tree(c.src, QX_PARSE_FILE_INPUT, &r);
        EXPECT_EQ(r.str(), c.raised) << "source: " << c.src;
        if (r.line != 0) {
            EXPECT_EQ(r.file, "<module>");
        }
    }
}

// Nesting far beyond any real program is refused cleanly, whatever the
// bracket kind, instead of exhausting memory or the compiler's stack.
TEST_F(Parse, DeepNestingRaisesRecursionError) {
    // Each string supplies the opening character at index 0 and the closing one at index 1. The
    // source is balanced and valid, so depth is the only reason to refuse it.
    for (const char *open_close : {"()", "[]", "{}"}) {
        std::string src = "x = " + std::string(2000, open_close[0]) + "1" + std::string(2000, open_close[1]) + "\n";
        Raised r;
        parse_tree(src, QX_PARSE_FILE_INPUT, &r);
        EXPECT_EQ(r.str(), "RuntimeError: maximum recursion depth exceeded @0") << open_close;
    }
    // A chain of unary operators nests without brackets. It ends in a name, so there is no
    // constant to fold, and only the exception type is compared.
    std::string nots = "x = " + std::string(3000, '-') + "y\n";
    Raised r;
    parse_tree(nots, QX_PARSE_FILE_INPUT, &r);
    EXPECT_EQ(r.type, "RuntimeError");
    // Moderate nesting still parses.
    EXPECT_EQ(parse_file("x = ((((((((((((((((((((1))))))))))))))))))))\n"), "expr_stmt(x 1)");
}

// Folding leaves results that could be enormous to run time; the stand-in
// operators fail the test if they are ever asked to build one.
TEST_F(Parse, FoldingRefusesHugeResults) {
    const TreeCase cases[] = {
        {"x = 2 ** 1000\n", "expr_stmt(x power(2 1000))"},
        {"x = 10 ** 10 ** 10\n", "expr_stmt(x power(10 int:10000000000))"},
        {"x = 1 << 200\n", "expr_stmt(x shift_expr(1 << 200))"},
        {"x = 1 << 100000000\n", "expr_stmt(x shift_expr(1 << 100000000))"},
        {"x = 99999999999 * 99999999999\n", "expr_stmt(x term(int:99999999999 * int:99999999999))"},
    };
    for (const TreeCase &c : cases) {
        // A fold that was tried shows up either here, as a different tree, or as a failed
        // expectation inside the operator itself.
        EXPECT_EQ(parse_file(c.src), c.tree);
    }
}

}  // namespace
