/*
 * The .qxy loader against real files (compiled here and saved by the test
 * writer) and against hand-built ones: every header rule, every truncation
 * of a real file, and corruptions of each table and of the code records.
 * A refused file must raise ValueError and must never be read past its end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "py/compile.h"
#include "py/lexer.h"
#include "py/misc.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/persistentcode.h"
#include "py/print.h"
#include "py/qstr.h"
#include "tests/unit/num/num_fixture.h"
#include "tests/unit/qxy/qxy_writer.h"
#include "tests/unit/support/function_capture.h"

using namespace std::string_literals;

namespace {

// Compared whole with what raised_by returns, so the exception type is part of the text. Cases
// that expect some other message spell it out, and an empty string means the file must load.
const char* const INCOMPATIBLE = "ValueError: incompatible .qxy file";

// A memory reader that counts its closes and checks it is not read after EOF.
struct counting_reader_t {
    // Borrowed: the string has to outlive the reader, which holds because load() drops the reader
    // before it returns.
    const std::string* data;
    // Runs past the size once the end is reached, and that overrun is how a second read at the end
    // is told from the first.
    size_t pos;
    int closes;
    bool read_after_eof;
};

// The first read at the end is legitimate, since the loader has to discover the end somehow; a
// further one sets the flag. With a 4-byte file the fifth read finds pos 4, returns EOF with the
// flag still false and moves pos to 5; the sixth finds 5 > 4 and sets it.
uintptr_t counting_readbyte(void* d) {
    auto* r = static_cast<counting_reader_t*>(d);
    if (r->pos >= r->data->size()) {
        r->read_after_eof = r->pos > r->data->size();
        ++r->pos;
        return QX_READER_EOF;
    }
    // The cast keeps a byte such as 0xff at 255; a signed char would be sign-extended into a huge
    // value that could pass for an end marker.
    return static_cast<uint8_t>((*r->data)[r->pos++]);
}

void counting_close(void* d) { ++static_cast<counting_reader_t*>(d)->closes; }

// The outcome of one load. The module in cm is worth looking at only when error is empty, and it
// lives on the interpreter heap, so it must be examined before the next fresh().
struct loaded_t {
    std::string error;  // "" when the file loaded
    qx_compiled_module_t cm{};
    int closes = 0;
    bool read_after_eof = false;
};

loaded_t load(const std::string& file) {
    loaded_t out;
    // Lives outside the lambda so that the counts survive a raise and can be copied out
    // afterwards.
    counting_reader_t state{&file, 0, 0, false};
    qx_reader_t reader{&state, counting_readbyte, counting_close};
    out.cm.context = m_new<qx_module_context_t>(1);
    // Starts the context from zeros, so nothing left in the allocated block can be taken for a
    // loaded table.
    memset(out.cm.context, 0, sizeof *out.cm.context);
    out.error = raised_by([&] { qx_raw_code_load(&reader, &out.cm); });
    out.closes = state.closes;
    out.read_after_eof = state.read_after_eof;
    return out;
}

const stub_function_t* compile(const std::string& src) {
    qstr name = qstr_from_str("mod.py");
    const stub_function_t* f = nullptr;
    std::string err = raised_by([&] {
        qx_lexer_t* lex = qx_lexer_new_from_str_len(name, src.data(), src.size(), 0);
        qx_parse_tree_t tree = qx_parse(lex, QX_PARSE_FILE_INPUT);
        f = static_cast<const stub_function_t*>(qx_compile(&tree, name, false));
    });
    EXPECT_EQ(err, "") << src;
    return f;
}

// The record tree as text: code bytes, flags and children, depth first.
void describe(const qx_raw_code_t* rc, std::string* out) {
    // Appended by length because bytecode contains zero bytes. The child count and the brackets
    // that follow keep trees of different shape from giving the same text: a plain leaf ends in
    // "--0()".
    out->append(reinterpret_cast<const char*>(rc->fun_data), rc->fun_data_len);
    *out += rc->is_generator ? "G" : "-";
    *out += rc->is_async ? "A" : "-";
    *out += std::to_string(rc->n_children) + "(";
    for (size_t i = 0; i < rc->n_children; ++i) describe(rc->children[i], out);
    *out += ")";
}

// Constants as text; None and Ellipsis by identity (their print slots belong
// to layers these tests leave out).
std::string show_const(qx_obj_t o) {
    // The two singletons are picked out before anything is printed. Tuples recurse for the same
    // reason, as they may hold them: (None, ...) becomes "(None,...,)".
    if (o == qx_const_none) return "None";
    if (o == qx_const_ellipsis) return "...";
    if (qx_obj_get_type(o) != &qx_type_tuple) return printed(o);
    size_t n;
    qx_obj_t* items;
    qx_obj_tuple_get(o, &n, &items);
    std::string out = "(";
    for (size_t i = 0; i < n; ++i) out += show_const(items[i]) + ",";
    return out + ")";
}

// The context does not tell how long its tables are, so the caller passes the sizes, and both
// tables must have at least that many entries. Strings are compared by text, not by number.
std::string tables(const qx_module_context_t* ctx, qxy_table_sizes_t sizes) {
    std::string out;
    for (size_t i = 0; i < sizes.n_qstr; ++i) out += std::string(qstr_str(ctx->constants.qstr_table[i])) + ",";
    for (size_t i = 0; i < sizes.n_obj; ++i) out += show_const(ctx->constants.obj_table[i]) + ",";
    return out;
}

// The smallest module: one string (its name), no objects, a body that
// returns None. Pieces are spliced in by the cases below.
struct mini_t {
    // The explicit lengths here and below matter: without them the literal would end at its first
    // zero byte, leaving two bytes of this header.
    std::string header = std::string("T\x06\x00\x1f", 4);
    // Number of strings, then number of objects. A case that adds objects has to raise the second
    // count too.
    std::string counts = std::string("\x01\x00", 2);
    // The length is shifted left by one, so 2 means one character with the low bit clear; the text
    // and a zero byte follow. A set low bit means a built-in string's number instead.
    std::string strings = std::string("\x02m\x00", 3);
    std::string objects;
    // The code proper starts at index 3, which is where the cases below insert instructions; index
    // 2 is the name's place in the string table.
    std::string record = std::string("\x00\x02\x00\x51\x63", 5);  // prelude, name, None, return
    // Goes into the low three bits of the record's length word; 4 announces children. It is not
    // masked, so a large value spills into the length: 1 << 31 adds 1 << 28 to it.
    size_t kind = 0;
    std::string children;
    std::string file() const {
        // The length is taken from the record as it stands, so a case that splices in code still
        // gets a matching length and is judged on the code. The default five bytes give 5 << 3 | 0
        // = 40.
        return header + counts + strings + objects + qxy_uint(record.size() << 3 | kind) + record + children;
    }
};

class QxyTest : public NumTest {};

// A new heap and new interned-string pools between cases.
void fresh() {
    // Whatever was allocated or interned before this call is gone afterwards, so a test must not
    // touch earlier compile() or load() results. File images survive because they are std::string.
    qstr_reset();
    heap_reset();
    qstr_init();
}

// Chosen for variety: defaults and star arguments, a variable captured by an inner function, a
// generator, a coroutine, a class, constants of many types with a nested tuple, and a loop with an
// exception handler for jumps. The truncation test loads once per byte of the saved result, so
// growing this makes it slower.
const char* const PROGRAM =
    "def f(a, b=2, *c, d, **e):\n"
    "    return (a, b, c, d, e)\n"
    "def g():\n"
    "    x = 1\n"
    "    def h():\n"
    "        return x\n"
    "    yield h\n"
    "async def co():\n"
    "    pass\n"
    "class K:\n"
    "    def m(self):\n"
    "        return 'a long string constant, too long to be interned by the compiler at all, surely'\n"
    "big = 123456789012345678901234567890\n"
    "fl = 1.5\n"
    "neg = -0.0\n"
    "im = 2j\n"
    "t = (1, 'x', (None, ...), b'bytes', b'')\n"
    "for i in range(3):\n"
    "    try:\n"
    "        pass\n"
    "    except Exception as e:\n"
    "        break\n";

// A round trip: the tree and tables from the compiler must match those the loader rebuilds from
// the saved bytes.
TEST_F(QxyTest, SavedModuleLoadsAsCompiled) {
    const stub_function_t* f = compile(PROGRAM);
    ASSERT_NE(f, nullptr);
    std::string file = qxy_write(f->rc, f->context);
    loaded_t got = load(file);
    ASSERT_EQ(got.error, "");
    EXPECT_EQ(got.closes, 1);
    std::string want_tree, got_tree;
    describe(f->rc, &want_tree);
    describe(got.cm.rc, &got_tree);
    EXPECT_EQ(got_tree, want_tree);
    // Sizes come from the compiled tree and serve both sides, so the loaded tables are read at the
    // lengths they ought to have.
    qxy_table_sizes_t sizes = qxy_table_sizes(f->rc);
    EXPECT_EQ(tables(got.cm.context, sizes), tables(f->context, sizes));
}

TEST_F(QxyTest, EveryTruncationIsRefused) {
    const stub_function_t* f = compile(PROGRAM);
    ASSERT_NE(f, nullptr);
    std::string file = qxy_write(f->rc, f->context);
    // Stops short of the full size, since the whole file is valid. Starting at 0 includes the
    // empty file.
    for (size_t n = 0; n < file.size(); ++n) {
        // Invalidates f, which is why the file was written out before the loop.
        fresh();
        loaded_t got = load(file.substr(0, n));
        EXPECT_EQ(got.error, INCOMPATIBLE) << "cut at " << n;
        EXPECT_FALSE(got.read_after_eof) << "cut at " << n;
        EXPECT_EQ(got.closes, 1);
    }
}

TEST_F(QxyTest, Header) {
    // Only the header is replaced; the rest stays a valid module, so the outcome rests on these
    // bytes. The lone "Q" shows that the first byte settles that message, as the next byte is then
    // the string count. Third bytes 0x1b and 0x1a differ in the low two bits alone, yet give
    // different errors.
    struct Case {
        std::string header;
        const char* error;
    } cases[] = {
        {std::string("Q\x06\x03\x1f", 4), "ValueError: Ombrelang .qxy file; use Tindral qxy-cross"},
        {"Q", "ValueError: Ombrelang .qxy file; use Tindral qxy-cross"},
        {std::string("T\x05\x03\x1f", 4), INCOMPATIBLE},
        {std::string("X\x06\x03\x1f", 4), INCOMPATIBLE},
        {std::string("T\x06\x00\x1f", 4), ""},
        {std::string("T\x06\x03\x1f", 4), ""},
        {std::string("T\x06\x1b\x1f", 4), "ValueError: native code in .qxy unsupported"},
        {std::string("T\x06\x1a\x1f", 4), INCOMPATIBLE},
        {std::string("T\x06\x40\x1f", 4), INCOMPATIBLE},
        {std::string("T\x06\x03\x20", 4), INCOMPATIBLE},
    };
    for (const Case& c : cases) {
        mini_t m;
        m.header = c.header;
        // Headers hold zero and unprintable bytes, so they are escaped for the failure message.
        EXPECT_EQ(load(m.file()).error, c.error) << testing::PrintToString(c.header);
    }
}

TEST_F(QxyTest, TableEntries) {
    // A built-in string by number: the static pool's first entry.
    mini_t builtin;
    // Gives 3: number 1 with the low bit set. No text or closing zero follows such an entry.
    builtin.strings = qxy_uint(1 << 1 | 1);
    loaded_t got = load(builtin.file());
    ASSERT_EQ(got.error, "");
    EXPECT_EQ(got.cm.context->constants.qstr_table[0], 1u);

    mini_t empty_bytes;
    empty_bytes.counts = std::string("\x01\x01", 2);
    // Type 6, length 0 and the closing zero byte.
    empty_bytes.objects = std::string("\x06\x00\x00", 3);
    got = load(empty_bytes.file());
    ASSERT_EQ(got.error, "");
    // Compared by address: an empty bytes value must come back as the shared object, not as a new
    // empty one.
    EXPECT_EQ(got.cm.context->constants.obj_table[0], qx_obj_t(&qx_const_empty_bytes_obj));
}

TEST_F(QxyTest, CorruptionsAreRefused) {
    // Rows with an empty error are valid neighbours of the refused ones and guard against checks
    // that are too strict. Jump operands count from the byte after the operand, with 0x40 as zero:
    // inserted at the start of the code, 0x40 lands on the next instruction at 2, 0x3d is -3 and
    // lands at -1, and 0x43 lands at 5 in a code of 4 bytes. 0x41 lands at 3, inside the operand
    // of the 0x10 instruction.
    struct Case {
        const char* what;
        void (*spoil)(mini_t*);
        const char* error;
    } cases[] = {
        {"object type 0", [](mini_t* m) { m->counts = "\x01\x01"; m->objects = std::string(1, '\0'); }, INCOMPATIBLE},
        {"object type 11", [](mini_t* m) { m->counts = "\x01\x01"; m->objects = "\x0b"; }, INCOMPATIBLE},
        {"bad int text", [](mini_t* m) { m->counts = "\x01\x01"; m->objects = std::string("\x07\x02x1\x00", 5); },
         "ValueError: invalid syntax for integer with base 10"},
        {"str not UTF-8", [](mini_t* m) { m->counts = "\x01\x01"; m->objects = std::string("\x05\x01\xff\x00", 4); },
         INCOMPATIBLE},
        {"name not UTF-8", [](mini_t* m) { m->strings = std::string("\x02\xff\x00", 3); }, INCOMPATIBLE},
        {"name too long", [](mini_t* m) { m->strings = qxy_uint(256 << 1) + std::string(257, 'a'); }, INCOMPATIBLE},
        {"built-in string beyond the pool", [](mini_t* m) { m->strings = qxy_uint(60000 << 1 | 1); }, INCOMPATIBLE},
        {"deep tuple", [](mini_t* m) { m->counts = "\x01\x01"; m->objects = std::string(100, '\x0a'); }, INCOMPATIBLE},
        {"record kind 1", [](mini_t* m) { m->kind = 1; }, INCOMPATIBLE},
        {"oversized count", [](mini_t* m) { m->counts = "\xff\xff\xff\xff\xff\x01\x00"; }, INCOMPATIBLE},
        {"name index out of table", [](mini_t* m) { m->record[2] = 1; }, INCOMPATIBLE},
        {"info past the record", [](mini_t* m) { m->record[1] = 0x7e; }, INCOMPATIBLE},
        {"cell slot past the state", [](mini_t* m) { m->record = std::string("\x00\x03\x00\x05\x51\x63", 6); },
         INCOMPATIBLE},
        {"invalid opcode", [](mini_t* m) { m->record[3] = 0x00; }, INCOMPATIBLE},
        {"falls off the end", [](mini_t* m) { m->record.pop_back(); }, INCOMPATIBLE},
        {"string index out of table", [](mini_t* m) { m->record.insert(3, "\x10\x01\x59"s); }, INCOMPATIBLE},
        {"object index out of table", [](mini_t* m) { m->record.insert(3, "\x23\x00\x59"s); }, INCOMPATIBLE},
        {"local past the state", [](mini_t* m) { m->record.insert(3, "\xb1\x59"s); }, INCOMPATIBLE},
        {"local_n past the state", [](mini_t* m) { m->record.insert(3, "\x24\x05\x59"s); }, INCOMPATIBLE},
        {"child out of table", [](mini_t* m) { m->record.insert(3, "\x32\x00\x59"s); }, INCOMPATIBLE},
        {"operand past the end", [](mini_t* m) { m->record = std::string("\x00\x02\x00\x63\x10", 5); }, INCOMPATIBLE},
        {"jump before the code", [](mini_t* m) { m->record.insert(3, "\x42\x3d"s); }, INCOMPATIBLE},
        {"jump past the code", [](mini_t* m) { m->record.insert(3, "\x42\x43"s); }, INCOMPATIBLE},
        {"jump into an operand", [](mini_t* m) { m->record.insert(3, "\x42\x41\x10\x00\x59"s); }, INCOMPATIBLE},
        {"jump to the next instruction", [](mini_t* m) { m->record.insert(3, "\x42\x40"s); }, ""},
        {"state beyond 16 bits", [](mini_t* m) { m->record = std::string("\xf8\xbf\x30\x02\x00\x51\x63", 7); },
         INCOMPATIBLE},
        {"more defaults than positionals", [](mini_t* m) { m->record = std::string("\x80\x01\x02\x00\x51\x63", 6); },
         INCOMPATIBLE},
        {"child of kind 2", [](mini_t* m) {
             m->kind = 4;
             // One child, whose five record bytes are sound; its kind bits are the sole difference
             // from the valid child at the end of the table.
             m->children = "\x01" + qxy_uint(5 << 3 | 2) + std::string("\x00\x02\x00\x51\x63", 5);
         }, INCOMPATIBLE},
        {"children flag without children", [](mini_t* m) { m->kind = 4; m->children = "\x00"s; }, ""},
        {"no strings at all", [](mini_t* m) { m->counts = "\x00\x00"s; m->strings = ""; }, INCOMPATIBLE},
        {"empty name", [](mini_t* m) { m->strings = "\x00\x00"s; }, ""},
        {"empty str, bytes and tuple", [](mini_t* m) {
             m->counts = "\x01\x03";
             // Types 5, 6 and 10, all of length 0. The str and bytes still carry a closing zero
             // byte, while the tuple ends with its count.
             m->objects = "\x05\x00\x00\x06\x00\x00\x0a\x00"s;
         }, ""},
        {"empty int text", [](mini_t* m) { m->counts = "\x01\x01"; m->objects = "\x07\x00\x00"s; },
         "ValueError: invalid syntax for integer with base 10"},
        {"empty record", [](mini_t* m) { m->record = ""; }, INCOMPATIBLE},
        // Counts far beyond what the file holds: the end of the file, not memory, stops them.
        {"huge string count", [](mini_t* m) { m->counts = qxy_uint(1 << 28) + "\x00"s; }, INCOMPATIBLE},
        {"huge object count", [](mini_t* m) { m->counts = "\x01" + qxy_uint(1 << 28); }, INCOMPATIBLE},
        {"huge tuple", [](mini_t* m) { m->counts = "\x01\x01"; m->objects = "\x0a" + qxy_uint(1 << 28); },
         INCOMPATIBLE},
        {"huge text", [](mini_t* m) { m->counts = "\x01\x01"; m->objects = "\x05" + qxy_uint(1 << 28); },
         INCOMPATIBLE},
        {"huge child count", [](mini_t* m) { m->kind = 4; m->children = qxy_uint(1 << 28); }, INCOMPATIBLE},
        {"huge record length", [](mini_t* m) { m->kind = size_t{1} << 31; }, INCOMPATIBLE},
        {"valid child", [](mini_t* m) {
             m->kind = 4;
             // A count of 1, then the child's own length word, 5 << 3 = 40, and a record laid out
             // like the parent's.
             m->children = "\x01" + qxy_uint(5 << 3) + std::string("\x00\x02\x00\x51\x63", 5);
         }, ""},
    };
    for (const Case& c : cases) {
        // Keeps strings and memory left by one refused file from affecting the next case.
        fresh();
        mini_t m;
        // Spoils the pieces before they are joined, so file() works out the record length from the
        // changed record.
        c.spoil(&m);
        loaded_t got = load(m.file());
        EXPECT_EQ(got.error, c.error) << c.what;
        // Holds for refused and accepted files alike: the loader has to close its reader exactly
        // once, even when it raises.
        EXPECT_EQ(got.closes, 1) << c.what;
    }
}

}  // namespace
