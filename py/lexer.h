/*
 * The lexer: turns a byte reader's stream into tokens, one at a time.
 *
 * Three characters of look-ahead (chr0 is the current one, 0 at the end) and
 * no backtracking.  Every source ends with a newline; CR and CR LF read as
 * LF; a NUL byte reads as byte 1.  Indentation is a stack of column offsets
 * whose entry 0 is always 0; INDENT and DEDENT tokens still owed are counted
 * in emit_dent.  Lexical errors are token kinds (INVALID, DEDENT_MISMATCH,
 * LONELY_STRING_OPEN, MALFORMED_FSTRING) that the parser turns into
 * exceptions.  f-strings become a plain string followed by the injected text
 * of a `.format(...)` call, read ahead of the rest of the input.
 *
 * Token numbers are fixed: the grammar tables and the compiler's operator
 * arithmetic depend on them.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/obj.h"
#include "py/reader.h"
#include "py/vstr.h"

enum qx_token_kind_t : uint8_t {
    QX_TOKEN_END,
    QX_TOKEN_INVALID,
    QX_TOKEN_DEDENT_MISMATCH,
    QX_TOKEN_LONELY_STRING_OPEN,
    QX_TOKEN_MALFORMED_FSTRING,
    QX_TOKEN_NEWLINE,
    QX_TOKEN_INDENT,
    QX_TOKEN_DEDENT,
    QX_TOKEN_NAME,
    QX_TOKEN_INTEGER,
    QX_TOKEN_FLOAT_OR_IMAG,
    QX_TOKEN_STRING,
    QX_TOKEN_BYTES,
    QX_TOKEN_ELLIPSIS,

    QX_TOKEN_KW_FALSE,
    QX_TOKEN_KW_NONE,
    QX_TOKEN_KW_TRUE,
    QX_TOKEN_KW___DEBUG__,
    QX_TOKEN_KW_AND,
    QX_TOKEN_KW_AS,
    QX_TOKEN_KW_ASSERT,
    QX_TOKEN_KW_ASYNC,
    QX_TOKEN_KW_AWAIT,
    QX_TOKEN_KW_BREAK,
    QX_TOKEN_KW_CLASS,
    QX_TOKEN_KW_CONTINUE,
    QX_TOKEN_KW_DEF,
    QX_TOKEN_KW_DEL,
    QX_TOKEN_KW_ELIF,
    QX_TOKEN_KW_ELSE,
    QX_TOKEN_KW_EXCEPT,
    QX_TOKEN_KW_FINALLY,
    QX_TOKEN_KW_FOR,
    QX_TOKEN_KW_FROM,
    QX_TOKEN_KW_GLOBAL,
    QX_TOKEN_KW_IF,
    QX_TOKEN_KW_IMPORT,
    QX_TOKEN_KW_IN,
    QX_TOKEN_KW_IS,
    QX_TOKEN_KW_LAMBDA,
    QX_TOKEN_KW_NONLOCAL,
    QX_TOKEN_KW_NOT,
    QX_TOKEN_KW_OR,
    QX_TOKEN_KW_PASS,
    QX_TOKEN_KW_RAISE,
    QX_TOKEN_KW_RETURN,
    QX_TOKEN_KW_TRY,
    QX_TOKEN_KW_WHILE,
    QX_TOKEN_KW_WITH,
    QX_TOKEN_KW_YIELD,

    QX_TOKEN_OP_ASSIGN,
    QX_TOKEN_OP_TILDE,

    // Comparisons, in the order of the binary comparison operations.
    QX_TOKEN_OP_LESS,
    QX_TOKEN_OP_MORE,
    QX_TOKEN_OP_DBL_EQUAL,
    QX_TOKEN_OP_LESS_EQUAL,
    QX_TOKEN_OP_MORE_EQUAL,
    QX_TOKEN_OP_NOT_EQUAL,

    // Binary operators, in the order of the binary operations.
    QX_TOKEN_OP_PIPE,
    QX_TOKEN_OP_CARET,
    QX_TOKEN_OP_AMPERSAND,
    QX_TOKEN_OP_DBL_LESS,
    QX_TOKEN_OP_DBL_MORE,
    QX_TOKEN_OP_PLUS,
    QX_TOKEN_OP_MINUS,
    QX_TOKEN_OP_STAR,
    QX_TOKEN_OP_AT,
    QX_TOKEN_OP_DBL_SLASH,
    QX_TOKEN_OP_SLASH,
    QX_TOKEN_OP_PERCENT,
    QX_TOKEN_OP_DBL_STAR,

    // Augmented assignments, in the same order.
    QX_TOKEN_DEL_PIPE_EQUAL,
    QX_TOKEN_DEL_CARET_EQUAL,
    QX_TOKEN_DEL_AMPERSAND_EQUAL,
    QX_TOKEN_DEL_DBL_LESS_EQUAL,
    QX_TOKEN_DEL_DBL_MORE_EQUAL,
    QX_TOKEN_DEL_PLUS_EQUAL,
    QX_TOKEN_DEL_MINUS_EQUAL,
    QX_TOKEN_DEL_STAR_EQUAL,
    QX_TOKEN_DEL_AT_EQUAL,
    QX_TOKEN_DEL_DBL_SLASH_EQUAL,
    QX_TOKEN_DEL_SLASH_EQUAL,
    QX_TOKEN_DEL_PERCENT_EQUAL,
    QX_TOKEN_DEL_DBL_STAR_EQUAL,

    QX_TOKEN_DEL_PAREN_OPEN,
    QX_TOKEN_DEL_PAREN_CLOSE,
    QX_TOKEN_DEL_BRACKET_OPEN,
    QX_TOKEN_DEL_BRACKET_CLOSE,
    QX_TOKEN_DEL_BRACE_OPEN,
    QX_TOKEN_DEL_BRACE_CLOSE,
    QX_TOKEN_DEL_COMMA,
    QX_TOKEN_DEL_COLON,
    QX_TOKEN_DEL_PERIOD,
    QX_TOKEN_DEL_SEMICOLON,
    QX_TOKEN_DEL_EQUAL,
    QX_TOKEN_DEL_MINUS_MORE,

    QX_TOKEN_NUMBER_OF,
};

static_assert(QX_TOKEN_KW_FALSE == 14 && QX_TOKEN_KW_YIELD == 49);
static_assert(QX_TOKEN_OP_ASSIGN == 50 && QX_TOKEN_OP_PIPE == 58 && QX_TOKEN_OP_DBL_STAR == 70);
static_assert(QX_TOKEN_DEL_PIPE_EQUAL == 71 && QX_TOKEN_DEL_DBL_STAR_EQUAL == 83);
static_assert(QX_TOKEN_DEL_PAREN_OPEN == 84 && QX_TOKEN_DEL_MINUS_MORE == 95 && QX_TOKEN_NUMBER_OF == 96);

struct qx_lexer_t {
    qstr source_name;
    qx_reader_t reader;

    uint32_t chr0;
    uint8_t chr1;
    uint8_t chr2;

    size_t line;
    size_t column;

    intptr_t emit_dent;
    intptr_t nested_bracket_level;

    size_t alloc_indent_level;
    size_t num_indent_level;
    uint16_t *indent_level;

    size_t tok_line;
    size_t tok_column;
    uint8_t tok_kind;  // a qx_token_kind_t
    vstr_t vstr;

    vstr_t inject_chrs;
    size_t inject_chrs_idx;  // 0: nothing is being injected
    vstr_t fstring_args;
};

qx_lexer_t *qx_lexer_new(qstr source_name, qx_reader_t reader);
qx_lexer_t *qx_lexer_new_from_str_len(qstr source_name, const char *str, size_t len, size_t free_len);
qx_lexer_t *qx_lexer_new_from_file(qstr filename);
void qx_lexer_to_next(qx_lexer_t *lex);
void qx_lexer_free(qx_lexer_t *lex);
