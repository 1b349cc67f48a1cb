/*
 * The compiler's output for small programs, where the instruction sequence
 * is fixed, and its refusals: every compile-time SyntaxError text, operands
 * that would not fit their encoding, and deep nesting.
 */
#include <gtest/gtest.h>

#include <string>

#include "py/compile.h"
#include "py/nlr.h"
#include "py/pystack.h"
#include "py/reader.h"
#include "tests/unit/compile/disasm.h"
#include "tests/unit/parse/harness.h"
#include "tests/unit/support/function_capture.h"
#include "py/print.h"

namespace {

// On failure listing and body both hold the error, while signatures and lines stay empty, so a
// test that reads only those two sees a refusal as an empty string.
struct compiled_t {
    bool failed = false;
    std::string listing;  // every function, or the error as "Type: text"
    std::string body;     // the module body only
    std::string signatures;
    std::string lines;    // the module body with each instruction's line
};

struct job_t {
    const std::string* src;
    compiled_t* out;
};

// Takes the source through reader, lexer, parse tree and compiler, then prints the same compiled
// function in four ways. An error in parsing or compiling jumps straight out to the handler in
// compile_src, so nothing in out has been written by then.
void run_compile(job_t* job) {
    qx_reader_t reader;
    qx_reader_new_mem(&reader, reinterpret_cast<const uint8_t*>(job->src->data()), job->src->size(), 0);
    qstr name = qstr_from_str("<stdin>");
    qx_lexer_t* lex = qx_lexer_new(name, reader);
    qx_parse_tree_t tree = qx_parse(lex, QX_PARSE_FILE_INPUT);
    // The cast relies on qx_compile returning the capturing stub_function_t, whose rc and context
    // are what the disassembler needs; nothing is executed.
    auto* f = static_cast<stub_function_t*>(qx_compile(&tree, name, false));
    job->out->listing = disassemble(f->rc, f->context);
    job->out->body = disassemble_body(f->rc, f->context);
    job->out->signatures = signatures(f->rc);
    job->out->lines = disassemble_lines(f->rc, f->context);
}

compiled_t compile_src(const std::string& src) {
    compiled_t out;
    job_t job{&src, &out};
    nlr_buf_t nlr;
    // nlr_push returns 0 when the handler is set up; a raise inside run_compile comes back here
    // with a non-zero value and the exception in nlr.ret_val. nlr_pop belongs to the normal path
    // only, since a raise has already removed the handler.
    if (nlr_push(&nlr) == 0) {
        run_compile(&job);
        nlr_pop();
    } else {
        std::string text;
        // The lambda captures nothing, so it converts to the plain function pointer that
        // qx_print_t holds; the string to append to travels through the data pointer.
        qx_print_t print{&text, [](void* data, const char* str, size_t len) {
                             static_cast<std::string*>(data)->append(str, len);
                         }};
        qx_obj_print_helper(&print, nlr.ret_val, PRINT_STR);
        out.failed = true;
        // Puts the exception's type name before its text, as in "SyntaxError: 'return' outside
        // function", so the tests compare both at once.
        out.listing = std::string(qstr_str(qx_obj_get_type(nlr.ret_val)->name)) + ": " + text;
        out.body = out.listing;
    }
    return out;
}

class Compile : public ::testing::Test {
    // A member, so it is constructed before SetUp runs and gives the Python stack its buffer.
    // GoogleTest builds a new fixture for each test, so both start fresh every time.
    VmTest vm;
    alignas(8) uint8_t pystack[4096];

protected:
    void SetUp() override { qx_pystack_init(pystack, pystack + sizeof pystack); }
};

// Operators appear by number: BINARY 0 is <, 1 is >, 6 is in, 14 is in-place add, and UNARY 3 is
// not. INT is the one-byte load of a small constant; its range stops at 47, so 48 and -17 need
// LOAD_CONST_SMALL_INT with an operand.
TEST_F(Compile, ModuleBodies) {
    // The counting loop jumps to its test first, so an empty range does not run the body. In
    // range(3) the body starts at byte 3 and the test at 15. A literal end is loaded anew for each
    // test, but range(n) evaluates n once and keeps it under the counter, hence DUP_TOP_TWO and
    // the second POP_TOP at the end.
    struct {
        const char* src;
        // "->N" is a byte offset within the body, not an instruction count. In 1 < x < 3, INT
        // takes one byte and LOAD_NAME and the jumps two each, which puts ROT_TWO, the failure
        // path, at 12. Changing the size of an encoding therefore moves these targets.
        const char* body;
    } cases[] = {
        {"x = 47\n", "INT 47; STORE_NAME x; LOAD_CONST_NONE; RETURN_VALUE"},
        {"x = 48\n", "LOAD_CONST_SMALL_INT 48; STORE_NAME x; LOAD_CONST_NONE; RETURN_VALUE"},
        {"x = -17\n", "LOAD_CONST_SMALL_INT -17; STORE_NAME x; LOAD_CONST_NONE; RETURN_VALUE"},
        {"x = 64\n", "LOAD_CONST_SMALL_INT 64; STORE_NAME x; LOAD_CONST_NONE; RETURN_VALUE"},
        // A chain evaluates the middle operand once and drops it on failure.
        {"1 < x < 3\n",
         "INT 1; LOAD_NAME x; DUP_TOP; ROT_THREE; BINARY 0; JUMP_IF_FALSE_OR_POP ->12; INT 3; BINARY 0; "
         "JUMP ->14; ROT_TWO; POP_TOP; POP_TOP; LOAD_CONST_NONE; RETURN_VALUE"},
        {"a not in b\n", "LOAD_NAME a; LOAD_NAME b; BINARY 6; UNARY 3; POP_TOP; LOAD_CONST_NONE; RETURN_VALUE"},
        // The counting loop: end literal, compare by the step's sign.
        {"for i in range(3):\n  f(i)\n",
         "INT 0; JUMP ->15; DUP_TOP; STORE_NAME i; LOAD_NAME f; LOAD_NAME i; CALL_FUNCTION 1; POP_TOP; "
         "INT 1; BINARY 14; DUP_TOP; INT 3; BINARY 0; POP_JUMP_IF_TRUE ->3; POP_TOP; LOAD_CONST_NONE; "
         "RETURN_VALUE"},
        {"for i in range(10, 0, -2):\n  pass\n",
         "INT 10; JUMP ->8; DUP_TOP; STORE_NAME i; INT -2; BINARY 14; DUP_TOP; INT 0; BINARY 1; "
         "POP_JUMP_IF_TRUE ->3; POP_TOP; LOAD_CONST_NONE; RETURN_VALUE"},
        {"for i in range(n):\n  pass\n",
         "LOAD_NAME n; INT 0; JUMP ->10; DUP_TOP; STORE_NAME i; INT 1; BINARY 14; DUP_TOP_TWO; ROT_TWO; "
         "BINARY 0; POP_JUMP_IF_TRUE ->5; POP_TOP; POP_TOP; LOAD_CONST_NONE; RETURN_VALUE"},
        // A variable step or a star argument: the general loop.
        {"for i in range(*a):\n  break\n",
         "LOAD_NAME range; LOAD_NAME a; INT 1; CALL_FUNCTION_VAR_KW 1; GET_ITER_STACK; "
         "FOR_ITER ->18; STORE_NAME i; POP_TOP; POP_TOP; POP_TOP; POP_TOP; JUMP ->18; "
         "LOAD_CONST_NONE; RETURN_VALUE"},
        {"while True:\n  pass\n", "JUMP ->0; LOAD_CONST_NONE; RETURN_VALUE"},
        {"while 0:\n  pass\nelse:\n  x = 1\n", "INT 1; STORE_NAME x; LOAD_CONST_NONE; RETURN_VALUE"},
        {"if 0:\n  x = 1\n", "LOAD_CONST_NONE; RETURN_VALUE"},
        {"try:\n  f()\nfinally:\n  g()\n",
         "SETUP_FINALLY ->8; LOAD_NAME f; CALL_FUNCTION 0; POP_TOP; LOAD_CONST_NONE; LOAD_NAME g; "
         "CALL_FUNCTION 0; POP_TOP; END_FINALLY; LOAD_CONST_NONE; RETURN_VALUE"},
        {"with a as b:\n  pass\n",
         "LOAD_NAME a; SETUP_WITH ->7; STORE_NAME b; LOAD_CONST_NONE; WITH_CLEANUP; END_FINALLY; "
         "LOAD_CONST_NONE; RETURN_VALUE"},
        {"a, b = c, d\n", "LOAD_NAME c; LOAD_NAME d; ROT_TWO; STORE_NAME a; STORE_NAME b; LOAD_CONST_NONE; RETURN_VALUE"},
        {"a, *b, c = x\n",
         "LOAD_NAME x; UNPACK_EX 257; STORE_NAME a; STORE_NAME b; STORE_NAME c; LOAD_CONST_NONE; RETURN_VALUE"},
        {"x.y += 1\n",
         "LOAD_NAME x; DUP_TOP; LOAD_ATTR y; INT 1; BINARY 14; ROT_TWO; STORE_ATTR y; LOAD_CONST_NONE; RETURN_VALUE"},
        {"f(a, *b, c, **d)\n",
         "LOAD_NAME f; LOAD_NAME a; LOAD_NAME b; LOAD_NAME c; LOAD_NULL; LOAD_NAME d; INT 2; "
         "CALL_FUNCTION_VAR_KW 259; POP_TOP; LOAD_CONST_NONE; RETURN_VALUE"},
        {"from .. import x\n",
         "INT 2; LOAD_CONST_STRING x; BUILD_TUPLE 1; IMPORT_NAME ; IMPORT_FROM x; STORE_NAME x; POP_TOP; "
         "LOAD_CONST_NONE; RETURN_VALUE"},
        {"import a.b as c\n",
         "INT 0; LOAD_CONST_NONE; IMPORT_NAME a.b; LOAD_ATTR b; STORE_NAME c; LOAD_CONST_NONE; RETURN_VALUE"},
        {"[x for x in y]\n",
         "MAKE_FUNCTION 0; LOAD_NAME y; CALL_FUNCTION 1; POP_TOP; LOAD_CONST_NONE; RETURN_VALUE"},
        {"x = 1\nreturn_ = 2\nx = 3\n", "INT 1; STORE_NAME x; INT 2; STORE_NAME return_; INT 3; STORE_NAME x; "
                                       "LOAD_CONST_NONE; RETURN_VALUE"},
    };
    // Some operands pack two counts, the second in the high byte. UNPACK_EX 257 is 1 + 256: one
    // target before the star and one after. CALL_FUNCTION_VAR_KW 259 is 3 + 256: a, *b and c as
    // positional arguments, plus the **d pair. The INT 2 pushed before that call is a mask of the
    // starred positions: bit 1 is set for *b, the second argument, while range(*a) pushes 1.
    for (auto& c : cases) {
        // A constant condition leaves no test behind: "while True" is a bare jump and the body of
        // "if 0" vanishes. In the range(*a) loop the break drops four stack slots, which the
        // iterator occupies there, before it jumps out.
        EXPECT_EQ(compile_src(c.src).body, c.body) << c.src;
    }
}

// The listing has one line per function, the module first. The comprehension is a function of its
// own that takes the outer iterable as its only argument: y is loaded by the module and arrives in
// slot 0, and x gets slot 1.
TEST_F(Compile, NestedScopes) {
    // In the closure case f keeps g in slot 0 and the cell for a in slot 1. LOAD_FAST 1 pushes the
    // cell itself, not its value, and MAKE_CLOSURE 0 1 binds that one cell to child 0, where it is
    // read as LOAD_DEREF 0.
    struct {
        const char* src;
        // Defaults travel in two containers: a tuple for the positional b=1, and a map from name
        // to value for the keyword-only d=2. Statements after a return produce no code, so "x = 2"
        // leaves no trace.
        const char* listing;
    } cases[] = {
        {"[x for x in y]\n",
         "MAKE_FUNCTION 0; LOAD_NAME y; CALL_FUNCTION 1; POP_TOP; LOAD_CONST_NONE; RETURN_VALUE\n"
         "BUILD_LIST 0; LOAD_FAST 0; GET_ITER_STACK; FOR_ITER ->12; STORE_FAST 1; LOAD_FAST 1; "
         "STORE_COMP 20; JUMP ->4; RETURN_VALUE\n"},
        // The free variable comes first in the child's slots; the parent's
        // local becomes a cell, numbered after the plain locals.
        {"def f():\n  a = 1\n  def g():\n    return a\n  return g\n",
         "MAKE_FUNCTION 0; STORE_NAME f; LOAD_CONST_NONE; RETURN_VALUE\n"
         "INT 1; STORE_DEREF 1; LOAD_FAST 1; MAKE_CLOSURE 0 1; STORE_FAST 0; LOAD_FAST 0; RETURN_VALUE\n"
         "LOAD_DEREF 0; RETURN_VALUE\n"},
        {"def f(a, b=1, *args, c, d=2, **kw):\n  pass\n",
         "INT 1; BUILD_TUPLE 1; BUILD_MAP 0; INT 2; LOAD_CONST_STRING d; STORE_MAP; MAKE_FUNCTION_DEFARGS 0; "
         "STORE_NAME f; LOAD_CONST_NONE; RETURN_VALUE\n"
         "LOAD_CONST_NONE; RETURN_VALUE\n"},
        // The iterator stays under each step; StopAsyncIteration ends the loop, anything else re-raises.
        {"async def f():\n  async for x in a:\n    g(x)\n",
         "MAKE_FUNCTION 0; STORE_NAME f; LOAD_CONST_NONE; RETURN_VALUE\n"
         "LOAD_GLOBAL a; LOAD_METHOD __aiter__; CALL_METHOD 0; SETUP_EXCEPT ->19; DUP_TOP; LOAD_METHOD __anext__; "
         "CALL_METHOD 0; GET_ITER; LOAD_CONST_NONE; YIELD_FROM; STORE_FAST 0; POP_EXCEPT_JUMP ->29; DUP_TOP; "
         "LOAD_GLOBAL StopAsyncIteration; BINARY 8; POP_JUMP_IF_FALSE ->28; POP_TOP; POP_EXCEPT_JUMP ->37; "
         "END_FINALLY; LOAD_GLOBAL g; LOAD_FAST 0; CALL_FUNCTION 1; POP_TOP; JUMP ->6; POP_TOP; LOAD_CONST_NONE; "
         "RETURN_VALUE\n"},
        {"def f():\n  return 1\n  x = 2\n",
         "MAKE_FUNCTION 0; STORE_NAME f; LOAD_CONST_NONE; RETURN_VALUE\nINT 1; RETURN_VALUE\n"},
    };
    // In the async for case the handler covers only the __anext__ step. POP_EXCEPT_JUMP ->29
    // leaves it before g(x) runs, so a StopAsyncIteration raised by the loop body is not mistaken
    // for the end of the iteration.
    for (auto& c : cases) {
        EXPECT_EQ(compile_src(c.src).listing, c.listing) << c.src;
    }
}

// Each function counts its own parameters, whatever the functions before it took.
TEST_F(Compile, ParameterCounts) {
    // A counts positional parameters, K keyword-only ones and D positional defaults; F is a set of
    // flags, 4 for *args and 2 for **kwargs. So f(a, *b, c, **d) gives A=1 K=1 D=0 F=6. Nested
    // functions follow their parent, and a class body is listed as a function without parameters.
    struct {
        const char* src;
        const char* signatures;  // after the module's own line
    } cases[] = {
        {"def f(*a):\n  pass\ndef h(a, b, c=1):\n  pass\n", "A=0 K=0 D=0 F=4\nA=3 K=0 D=1 F=0\n"},
        {"def f(*a):\n  pass\ndef g(*b):\n  pass\n", "A=0 K=0 D=0 F=4\nA=0 K=0 D=0 F=4\n"},
        {"def f(*, k):\n  pass\ndef g(a, b):\n  pass\n", "A=0 K=1 D=0 F=0\nA=2 K=0 D=0 F=0\n"},
        {"f = lambda *a: 0\ng = lambda x, y: 0\n", "A=0 K=0 D=0 F=4\nA=2 K=0 D=0 F=0\n"},
        {"def f(a, *b, c, **d):\n  def g(x, y):\n    pass\n  def h(*z):\n    pass\n",
         "A=1 K=1 D=0 F=6\nA=2 K=0 D=0 F=0\nA=0 K=0 D=0 F=4\n"},
        {"class C:\n  def m(self, *a):\n    pass\n  def n(self, x):\n    pass\n",
         "A=0 K=0 D=0 F=0\nA=1 K=0 D=0 F=4\nA=2 K=0 D=0 F=0\n"},
    };
    for (auto& c : cases) {
        compiled_t out = compile_src(c.src);
        // Stops at a refused program and shows its error; the signatures would be empty and say
        // nothing about the cause.
        ASSERT_FALSE(out.failed) << c.src << out.listing;
        std::string sig = out.signatures;
        // Cuts off everything up to the first newline, which is the module's own line.
        EXPECT_EQ(sig.substr(sig.find('\n') + 1), c.signatures) << c.src;
    }
}

// The line table gives back the line of every statement's instructions,
// across blank lines, comments, long gaps and long statements.
TEST_F(Compile, LineTable) {
    std::string gap(300, '\n');
    std::string wide = "x = [" + std::string(40 * 3, ' ');
    // Forty loads at two bytes each give 80 bytes of bytecode for a single source line. The run of
    // spaces before them widens the source only.
    for (int i = 0; i < 40; ++i) {
        wide += "a,";
    }
    wide += "]\n";
    struct {
        std::string src;
        std::string lines;
    } cases[] = {
        {"x = 1\ny = 2\n\n# note\nz = 3\n",
         "1:INT 1; 1:STORE_NAME x; 2:INT 2; 2:STORE_NAME y; 5:INT 3; 5:STORE_NAME z; 5:LOAD_CONST_NONE; "
         "5:RETURN_VALUE"},
        {"x = 1\n" + gap + "y = 2\n",
         "1:INT 1; 1:STORE_NAME x; 302:INT 2; 302:STORE_NAME y; 302:LOAD_CONST_NONE; 302:RETURN_VALUE"},
        {"if a:\n  b\nc\n",
         "1:LOAD_NAME a; 1:POP_JUMP_IF_FALSE ->7; 2:LOAD_NAME b; 2:POP_TOP; 3:LOAD_NAME c; 3:POP_TOP; "
         "3:LOAD_CONST_NONE; 3:RETURN_VALUE"},
    };
    // The closing LOAD_CONST_NONE and RETURN_VALUE have no source of their own and take the line
    // of the last statement.
    for (auto& c : cases) {
        EXPECT_EQ(compile_src(c.src).lines, c.lines) << c.src;
    }
    // A statement longer than one table step still maps each end to its own line.
    std::string big = compile_src("y = 0\n" + wide + "z = 1\n").lines;
    EXPECT_EQ(big.substr(0, big.find(';')), "1:INT 0");
    EXPECT_NE(big.find("2:BUILD_LIST 40; 2:STORE_NAME x; 3:INT 1; 3:STORE_NAME z"), std::string::npos) << big;
}

// Some refusals depend on order or context rather than on the form itself. "global x" fails
// because x was already assigned in that function, and super() fails because f has no first
// parameter to use as self. In a brace display the first element decides between dict and set, and
// later ones must match it.
TEST_F(Compile, SyntaxErrors) {
    struct {
        const char* src;
        // The text without the type; the loop adds "SyntaxError: ", so another exception type with
        // the same words would fail.
        const char* error;
    } cases[] = {
        {"def f(a=1, b):\n  pass\n", "non-default argument follows default argument"},
        {"def f(a, a):\n  pass\n", "argument name reused"},
        {"def f(*, *a):\n  pass\n", "invalid syntax"},
        {"def f(**a, b):\n  pass\n", "invalid syntax"},
        {"def f():\n  nonlocal x\n", "no binding for nonlocal found"},
        {"def f():\n  x = 1\n  global x\n", "identifier redefined as global"},
        {"def f():\n  x = 1\n  def g():\n    x = 2\n    nonlocal x\n", "identifier redefined as nonlocal"},
        {"nonlocal x\n", "can't declare nonlocal in outer code"},
        {"break\n", "'break'/'continue' outside loop"},
        {"continue\n", "'break'/'continue' outside loop"},
        {"return 1\n", "'return' outside function"},
        {"yield 1\n", "'yield' outside function"},
        {"class C:\n  await x\n", "'await' outside function"},
        {"async def f():\n  yield from x\n", "'yield from' inside async function"},
        {"def f():\n  async for x in a:\n    pass\n", "async for/with outside async function"},
        {"async for x in a:\n  pass\n", "async for/with outside async function"},
        {"def f():\n  async with a:\n    pass\n", "async for/with outside async function"},
        {"def f():\n  from m import *\n", "import * not at module level"},
        {"*a, *b = x\n", "multiple *x in assignment"},
        {"*a = x\n", "can't assign to expression"},
        {"x = *a\n", "*x must be assignment target"},
        {"f() = 1\n", "can't assign to expression"},
        {"() = x\n", "can't assign to expression"},
        {"[x for x in y] = z\n", "can't assign to expression"},
        {"(a + b) += 1\n", "can't assign to expression"},
        {"del f()\n", "can't delete expression"},
        {"del (x for x in y)\n", "can't delete expression"},
        {"f(x=1, 2)\n", "positional arg after keyword arg"},
        {"f(**a, 2)\n", "positional arg after **"},
        {"f(**a, *b)\n", "* arg after **"},
        {"f(x=1, *b)\n", "* arg after kwarg"},
        {"f(1=2)\n", "LHS of keyword arg must be an id"},
        {"{1: 2, 3}\n", "expecting key:value for dict"},
        {"{1, 2: 3}\n", "expecting just a value for set"},
        {"try:\n  pass\nexcept:\n  pass\nexcept ValueError:\n  pass\n", "default 'except' must be last"},
        {"def f():\n  super()\n", "super() can't find self"},
        {"@ombrelang.native\ndef f():\n  pass\n", "invalid ombrelang decorator"},
        {"@ombrelang.foo\ndef f():\n  pass\n", "invalid ombrelang decorator"},
        {"(f() := 1)\n", "can't assign to expression"},
    };
    // Some rows have an accepted counterpart in AcceptedForms: "() = x" is refused while "[] = x"
    // compiles, and ombrelang.native is refused bare but accepted with optional=True.
    for (auto& c : cases) {
        // The full listing is compared, so a program that compiles by mistake fails here and shows
        // its bytecode.
        EXPECT_EQ(compile_src(c.src).listing, std::string("SyntaxError: ") + c.error) << c.src;
    }
}

// Checks acceptance only, not the code produced. Several forms leave a block early from inside
// another one, such as return within try/finally or within nested async loops, where the compiler
// has to unwind what is still open.
TEST_F(Compile, AcceptedForms) {
    // Each compiles; the ones that look like errors are fine.
    const char* ok[] = {
        "@ombrelang.native(optional=True)\ndef f():\n  pass\n",
        "@ombrelang.bytecode\ndef f():\n  pass\n",
        "print(*a)\n",
        "[] = x\n",
        "class C(*bases):\n  pass\n",
        "class C:\n  def f(self):\n    return super().f(1)\n",
        "def f():\n  try:\n    return 1\n  finally:\n    g()\n",
        "for x in y:\n  try:\n    break\n  finally:\n    pass\n",
        "def g():\n  yield\n  yield from h()\n",
        "async def f():\n  await g()\n",
        "async def f():\n  async for x in a:\n    if x:\n      break\n    continue\n  else:\n    g()\n",
        "async def f():\n  for y in b:\n    async for x in a:\n      return x\n",
        "async def f():\n  async with a as (b, c), d:\n    pass\n",
        "x = {k: v for k, v in d}\ny = {k for k in d}\nz = (i for i in d)\n",
        "[y := 5 for i in r]\n",
        "def f(a, *, b=1, **k):\n  return lambda x=a: x + b\n",
        "try:\n  f()\nexcept ValueError as e:\n  g(e)\nexcept:\n  h()\nelse:\n  i()\nfinally:\n  j()\n",
        "a[1:2], a[::3], a[:], a[1:2:3]\n",
        "from . import x as y\nfrom ...m.n import (a, b,)\n",
        "assert x, 'msg'\n",
        "del a, b.c, d[1], (e, [f])\n",
    };
    for (const char* src : ok) {
        compiled_t c = compile_src(src);
        // When the compile fails, listing holds the error text, so the message names the reason
        // for the refusal.
        EXPECT_FALSE(c.failed) << src << " -> " << c.listing;
    }
}

TEST_F(Compile, Refusals) {
    // 256 positional arguments do not fit the call's one-byte count.
    std::string call = "f(";
    // One byte counts up to 255, so 256 is the first number of arguments that cannot be encoded.
    for (int i = 0; i < 256; ++i) {
        call += "x,";
    }
    call += ")\n";
    EXPECT_EQ(compile_src(call).listing, "SyntaxError: too many args");
    // 31 arguments would fit the count byte; the limit here is the mask of starred positions. *y
    // has index 30 and would need bit 30 of the integer pushed before the call.
    std::string star = "f(";
    for (int i = 0; i < 30; ++i) {
        star += "x,";
    }
    star += "*y)\n";
    EXPECT_EQ(compile_src(star).listing, "SyntaxError: too many args");

    // A loop whose body is longer than a backward jump can reach.
    std::string big = "while x:\n";
    // Each line compiles to five instructions with operands, at least ten bytes, so the body
    // passes 30,000 bytes. The loop is still valid source, which is why the error is a
    // RuntimeError and not a SyntaxError.
    for (int i = 0; i < 3000; ++i) {
        big += "  a.b.c.d = 100000\n";
    }
    EXPECT_EQ(compile_src(big).listing, "RuntimeError: bytecode overflow");

    // Deeply nested expressions stop at the machine-stack check.
    std::string deep = "x = " + std::string(20000, '-') + "y\n";
    // Each minus sign nests one more unary expression, 20,000 levels in all. Either the stack
    // check or the heap may give out first, so both errors are accepted. rfind with position 0 is
    // a prefix test, as the rest of the MemoryError text is left open.
    std::string r = compile_src(deep).listing;
    EXPECT_TRUE(r == "RuntimeError: maximum recursion depth exceeded" || r.rfind("MemoryError", 0) == 0) << r;
}

}  // namespace
