// Token streams for tables of sources, and the file reader over a host file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "py/lexer.h"
#include "py/nlr.h"
#include "py/qstr.h"
#include "py/runtime.h"
#include "py/state.h"
#include "tests/unit/lexer/event_stub.h"
#include "tests/unit/parse/harness.h"

namespace {

// Lexes small sources and compares the tokens, written out as one line of text, with the expected
// text. Most tests call lex_tokens on a string in memory; one steps a lexer by hand to look at
// positions. The last test lexes the same source from memory and from a temporary file, reached
// through a table of host file functions. Those functions share counters and a buffer size in
// globals, which the test sets anew before each pass over the file.
class Lexer : public ::testing::Test {
protected:
    VmTest vm;
};

// src is a std::string because one row holds a NUL byte in the middle, which a plain C string
// would end at.
struct LexCase {
    std::string src;
    const char *tokens;
};

// A token is its kind, with its text after a colon where it has one; quotes, backslashes and
// non-printing bytes in the text appear as \x escapes. An f-string is expected as a format call:
// f'{x=}' gives the string x={} and then .format((x),). Octal 400 is 256, so in a str it is
// U+0100, the two UTF-8 bytes c4 80, while in a bytes literal it fits no byte and gives INVALID.
const LexCase lex_cases[] = {
    {"if x:\n  a\n", "if NAME:x : NEWLINE INDENT NAME:a NEWLINE DEDENT END"},
    {"if x:\n  a", "if NAME:x : NEWLINE INDENT NAME:a NEWLINE DEDENT END"},
    {"if 1:\n  x\n\n  # c\n  y\n", "if INTEGER:1 : NEWLINE INDENT NAME:x NEWLINE NAME:y NEWLINE DEDENT END"},
    {"if x:\n        a\n    b\n", "if NAME:x : NEWLINE INDENT NAME:a DEDENT_MISMATCH DEDENT NAME:b NEWLINE END"},
    {" x\n", "INDENT NEWLINE END"},
    {"\tx\n", "INDENT NEWLINE END"},
    {std::string("a\0b\n", 4), "NAME:a INVALID NAME:b NEWLINE END"},
    {"(a,\n b)\n", "( NAME:a , NAME:b ) NEWLINE END"},
    {"x \\\n y\n", "NAME:x NAME:y NEWLINE END"},
    {"\"abc\" 'def'\n", "STRING:abcdef NEWLINE END"},
    {"\"a\" b\"b\"\n", "STRING:a BYTES:b NEWLINE END"},
    {"'''a''b'''\n", "STRING:a\\x27\\x27b NEWLINE END"},
    {"\"\\q\" '\\a\\b\\f\\n\\r\\t\\v\\\\\\'' '\\\n'\n", "STRING:\\x5cq\\x07\\x08\\x0c\\x0a\\x0d\\x09\\x0b\\x5c\\x27 NEWLINE END"},
    {"b\"\\u1234\"\n", "BYTES:\\x5cu1234 NEWLINE END"},
    {"b\"\\xff\" '\\x41\\101\\0'\n", "BYTES:\\xff STRING:AA\\x00 NEWLINE END"},
    {"\"\\400\" '\\u00e9\\U0001F600'\n", "STRING:\\xc4\\x80\\xc3\\xa9\\xf0\\x9f\\x98\\x80 NEWLINE END"},
    {"b\"\\400\"\n", "INVALID NEWLINE END"},
    {"'\\x4' '\\U00110000'\n", "INVALID NEWLINE END"},
    {"r\"\\\"\" rb'\\n' u'x'\n", "STRING:\\x5c\" BYTES:\\x5cn STRING:x NEWLINE END"},
    {"Rb'x'\n", "NAME:Rb STRING:x NEWLINE END"},
    {"'abc\n", "LONELY_STRING_OPEN NEWLINE END"},
    {"'''abc\n", "LONELY_STRING_OPEN END"},
    {"f\"{a[1:2]}\"\n", "STRING:{} . NAME:format ( ( NAME:a [ INTEGER:1 : INTEGER:2 ] ) , ) NEWLINE END"},
    {"f\"{x!r}\"\n", "STRING:{!r} . NAME:format ( ( NAME:x ) , ) NEWLINE END"},
    {"f\"{}\"\n", "MALFORMED_FSTRING . NAME:format ( ( ) , ) NEWLINE END"},
    {"f\"{{}}\"\n", "STRING:{{}} . NAME:format ( ) NEWLINE END"},
    {"f\"\"\n", "STRING: . NAME:format ( ) NEWLINE END"},
    {"f'a{x!r:>4}b'\n", "STRING:a{!r:>4}b . NAME:format ( ( NAME:x ) , ) NEWLINE END"},
    {"f'{x=}'\n", "STRING:x={} . NAME:format ( ( NAME:x ) , ) NEWLINE END"},
    {"f'{d[\"k\"]:{w}}' 'z{'\n",
     "STRING:{:{}}z{ . NAME:format ( ( NAME:d [ STRING:k ] ) , ( NAME:w ) , ) NEWLINE END"},
    {"f(f'{a}', f'{b}')\n",
     "NAME:f ( STRING:{} . NAME:format ( ( NAME:a ) , ) , STRING:{} . NAME:format ( ( NAME:b ) , ) ) NEWLINE END"},
    {"1_000 1E5 0x1e 1j .5 1.5e-3 1x\n",
     "INTEGER:1000 FLOAT_OR_IMAG:1e5 INTEGER:0x1e FLOAT_OR_IMAG:1j FLOAT_OR_IMAG:.5 FLOAT_OR_IMAG:1.5e-3 INTEGER:1x NEWLINE END"},
    {"... .. ! @=\n", "... . . INVALID @= NEWLINE END"},
    {"a >>= b ** c // d -> e := f != g <<= h\n",
     "NAME:a >>= NAME:b ** NAME:c // NAME:d -> NAME:e := NAME:f != NAME:g <<= NAME:h NEWLINE END"},
    {"x = \xc3\xa9t\xc3\xa9\n", "NAME:x = NAME:\\xc3\\xa9t\\xc3\\xa9 NEWLINE END"},
    {"None True False __debug__ nonlocal yield\n", "None True False True nonlocal yield NEWLINE END"},
};

TEST_F(Lexer, TokenStreams) {
    for (const LexCase &c : lex_cases) {
        // The source is escaped in the message so that tabs, line ends and the NUL stay visible,
        // and a mismatch does not stop the later rows.
        EXPECT_EQ(lex_tokens(c.src), c.tokens) << "source: " << escape_bytes(c.src.data(), c.src.size());
    }
}

TEST_F(Lexer, LineEndingsReadAlike) {
    const std::string lf = lex_tokens("if a:\n  b\n\nc\n");
    EXPECT_EQ(lex_tokens("if a:\r\n  b\r\n\r\nc\r\n"), lf);
    EXPECT_EQ(lex_tokens("if a:\r  b\r\rc\r"), lf);
}

TEST_F(Lexer, DebugFollowsTheOptimisationLevel) {
    // Level 0 is put back below even after a mismatch, since EXPECT_EQ does not leave the test;
    // the table above expects __debug__ to be True.
    QX_STATE_VM(qx_optimise_value) = 1;
    EXPECT_EQ(lex_tokens("__debug__\n"), "False NEWLINE END");
    QX_STATE_VM(qx_optimise_value) = 0;
}

TEST_F(Lexer, NameEscapeRaises) {
    Raised r;
    lex_tokens("'\\N{DASH}'\n", &r);
    EXPECT_EQ(r.str(), "NotImplementedError: unicode name escapes @0");
}

TEST_F(Lexer, PositionsCountTabsToEightColumns) {
    // A new lexer already stands on its first token, x, so three steps pass NEWLINE and INDENT and
    // reach y. The tab moves the column from 1 to 9.
    qx_lexer_t *lex = qx_lexer_new_from_str_len(QX_QSTR__lt_module_gt_, "x\n\ty\n", 5, 0);
    qx_lexer_to_next(lex);
    qx_lexer_to_next(lex);
    qx_lexer_to_next(lex);
    EXPECT_EQ(lex->tok_kind, QX_TOKEN_NAME);
    EXPECT_EQ(lex->tok_line, 2u);
    EXPECT_EQ(lex->tok_column, 9u);
    qx_lexer_free(lex);
}

// ---- the file reader over a host file

intptr_t fd_of(qx_obj_t f) { return QX_OBJ_SMALL_INT_VALUE(f); }

size_t host_buffer_size;
size_t host_reads;

// Every failed open raises the same OSError code, without looking at errno.
qx_obj_t host_open(qstr name) {
    int fd = open(qstr_str(name), O_RDONLY);
    if (fd < 0) {
        qx_raise_OSError(2);
    }
    // The file object is just the descriptor as a small int, which fd_of unpacks for reading and
    // closing.
    return QX_OBJ_NEW_SMALL_INT(fd);
}
// Counts each call, including the one that finds the end and returns 0. The error is written on
// success too, as 0.
intptr_t host_read(qx_obj_t f, uint8_t *buf, size_t n, int *err) {
    ++host_reads;
    ssize_t got = read(int(fd_of(f)), buf, n);
    *err = got < 0 ? 5 : 0;
    return got < 0 ? -1 : got;
}
intptr_t host_buffer(qx_obj_t) { return intptr_t(host_buffer_size); }
void host_close(qx_obj_t f) { close(int(fd_of(f))); }

const qx_reader_file_ops_t host_ops = {host_open, host_read, host_buffer, host_close};

TEST_F(Lexer, FileReaderMatchesMemoryReader) {
    // mkstemp writes the real name over the X's, so this must be a writable array.
    char path[] = "/tmp/tn_lexer_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    std::string src;
    // The lines are 31 bytes for i below 10 and 33 from there on: 310 + 990 = 1300 bytes in all.
    for (int i = 0; i < 40; ++i) {
        src += "value_" + std::to_string(i) + " = 'some text' + str(" + std::to_string(i) + ")\n";
    }
    ASSERT_EQ(write(fd, src.data(), src.size()), ssize_t(src.size()));
    close(fd);
    qx_reader_set_file_ops(&host_ops);
    // Takes over the lexer and frees it. END itself is not written, and positions are not
    // compared.
    auto kinds = [](qx_lexer_t *lex) {
        std::string out;
        for (; lex->tok_kind != QX_TOKEN_END; qx_lexer_to_next(lex)) {
            out += std::string(token_name(lex->tok_kind)) + ':' + escape_bytes(lex->vstr.buf, lex->vstr.len) + ' ';
        }
        qx_lexer_free(lex);
        return out;
    };
    const std::string expected = kinds(qx_lexer_new_from_str_len(QX_QSTR__lt_module_gt_, src.data(), src.size(), 0));
    // These sizes cover the default, the lower limit, a size used as it is and the upper limit. At
    // 9 bytes even the 11-byte literal 'some text' has to cross a refill.
    for (size_t bufsize : {0u, 3u, 100u, 1000u}) {
        host_buffer_size = bufsize;
        host_reads = 0;
        stub_event_checks = 0;
        EXPECT_EQ(kinds(qx_lexer_new_from_file(qstr_from_str(path))), expected) << bufsize;
        // One read per full buffer, then the short one that marks the end;
        // pending events are checked before every refill.
        size_t clamped = bufsize == 0 ? 25 : bufsize < 9 ? 9 : bufsize > 255 ? 255 : bufsize;
        // With 1300 bytes, a buffer of 100 takes 13 full reads and an empty 14th; one of 255 takes
        // 5 full reads and a short sixth.
        EXPECT_EQ(host_reads, src.size() / clamped + 1) << bufsize;
        // The first read fills the buffer without a check, hence one check fewer than reads.
        EXPECT_EQ(stub_event_checks + 1, host_reads) << bufsize;
    }
    unlink(path);
    qx_reader_set_file_ops(nullptr);
}

}  // namespace
