/*
 * The lexer (see lexer.h for the token model).
 *
 * next_char keeps the three look-ahead characters and the position of chr0;
 * the token producers only look at chr0..chr2 and advance, never backtrack.
 * Injected text (the `.format(...)` tail of an f-string) is read from
 * inject_chrs before the reader; the look-ahead characters that were current
 * when the text was injected are stored behind it, so they come back after
 * it.
 */
#include "py/lexer.h"

#include <cstring>

#include "py/misc.h"
#include "py/qstr.h"
#include "py/runtime.h"
#include "py/state.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// Turns a stream of bytes into tokens, one per call of qx_lexer_to_next, which leaves the kind,
// position and text in the lexer object. Bytes pass from the reader or the injected text through
// take_byte and next_char into three look-ahead characters, and those alone choose the token
// producer. Line starts are measured against a stack of indentations, and the resulting INDENT or
// DEDENT tokens are owed in emit_dent and paid out by later calls. An f-string becomes a plain
// string followed by a `.format(...)` call that is lexed like source text.
constexpr size_t TOKEN_TEXT_ALLOC = 32;
// The base level 0 occupies one entry for the lexer's whole life, so nine nested blocks fit before
// the stack first grows, to 18 entries.
constexpr size_t INDENT_STACK_ALLOC = 10;
constexpr size_t INDENT_STACK_GROW = 8;

// Zero can serve as the end mark because take_byte turns a zero byte of the source into 1.
bool is_end(const qx_lexer_t *lex) { return lex->chr0 == 0; }
bool is_char(const qx_lexer_t *lex, uint32_t c) { return lex->chr0 == c; }
bool is_char_or(const qx_lexer_t *lex, char a, char b) { return lex->chr0 == uint8_t(a) || lex->chr0 == uint8_t(b); }
bool is_following(const qx_lexer_t *lex, char c) { return lex->chr1 == uint8_t(c); }

bool is_space_char(uint32_t c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\r'; }
bool is_digit_char(uint32_t c) { return c >= '0' && c <= '9'; }
bool is_letter_char(uint32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_hex_char(uint32_t c) { return is_digit_char(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_oct_char(uint32_t c) { return c >= '0' && c <= '7'; }
// Valid only for a character that passed is_hex_char. Setting bit 0x20 folds upper case to lower:
// 'F' becomes 'f', and 5 + 10 gives 15.
uint32_t hex_value(uint32_t c) { return is_digit_char(c) ? c - '0' : (c | 0x20) - 'a' + 10; }
bool is_quote_char(uint32_t c) { return c == '\'' || c == '"'; }
// Names take letters, digits, '_' and every byte of a UTF-8 sequence.
bool is_name_head(uint32_t c) { return is_letter_char(c) || c == '_' || c >= 0x80; }
bool is_name_tail(uint32_t c) { return is_name_head(c) || is_digit_char(c); }

// An index of 0 means that no injected text is pending. This is unambiguous because
// inject_fstring_args leaves the index at 3 or more. Reading the last injected byte resets both
// length and index, so the next call goes back to the reader.
uint32_t take_byte(qx_lexer_t *lex) {
    if (lex->inject_chrs_idx != 0) {
        uint32_t c = uint8_t(lex->inject_chrs.buf[lex->inject_chrs_idx++]);
        if (lex->inject_chrs_idx >= lex->inject_chrs.len) {
            lex->inject_chrs.len = 0;
            lex->inject_chrs_idx = 0;
        }
        return c;
    }
    uintptr_t c = lex->reader.readbyte(lex->reader.data);
    if (c == QX_READER_EOF) {
        return 0;
    }
    return c == 0 ? 1 : uint32_t(c);
}

// The position is updated from the character being left, before the shift. Columns count from 1
// and a tab moves to the next multiple of eight plus one: from column 1 or 5 to 9, from 9 to 17.
void next_char(qx_lexer_t *lex) {
    if (lex->chr0 == '\n') {
        lex->line += 1;
        lex->column = 1;
    } else if (lex->chr0 == '\t') {
        lex->column = (((lex->column - 1 + 8) / 8) * 8) + 1;
    } else {
        lex->column += 1;
    }
    lex->chr0 = lex->chr1;
    lex->chr1 = lex->chr2;
    lex->chr2 = uint8_t(take_byte(lex));
    // Line ends are unified at chr1, because the byte behind a '\r' must be known by then. A lone
    // '\r' and the pair '\r\n' both become a single '\n', so line counts once for either.
    if (lex->chr1 == '\r') {
        lex->chr1 = '\n';
        if (lex->chr2 == '\n') {
            lex->chr2 = uint8_t(take_byte(lex));
        }
    }
    // Supplies the newline that the last line of the input may lack, so its statement still gets a
    // NEWLINE token. An empty input has chr1 at 0 and gets none, and a final '\n' is not doubled.
    if (lex->chr2 == 0 && lex->chr1 != 0 && lex->chr1 != '\n') {
        lex->chr2 = '\n';
    }
}

// Returns true only when it stops on a newline that ends a logical line, and that newline is left
// in chr0. Inside brackets newlines are skipped like blanks. With stop_at_newline false it runs
// over any number of blank and comment lines.
bool skip_whitespace(qx_lexer_t *lex, bool stop_at_newline) {
    while (!is_end(lex)) {
        if (is_char(lex, '\n')) {
            if (stop_at_newline && lex->nested_bracket_level == 0) {
                return true;
            }
            next_char(lex);
        } else if (is_space_char(lex->chr0)) {
            next_char(lex);
        } else if (is_char(lex, '#')) {
            // Stops in front of the newline, not behind it, so the first branch still decides
            // whether that newline counts.
            while (!is_end(lex) && !is_char(lex, '\n')) {
                next_char(lex);
            }
        } else if (is_char(lex, '\\') && is_following(lex, '\n')) {
            next_char(lex);
            next_char(lex);
        } else {
            break;
        }
    }
    return false;
}

void add_chr0(qx_lexer_t *lex) { vstr_add_byte(&lex->vstr, uint8_t(lex->chr0)); }

// ---- indentation

uint16_t indent_top(const qx_lexer_t *lex) { return lex->indent_level[lex->num_indent_level - 1]; }

void indent_push(qx_lexer_t *lex, size_t indent) {
    if (lex->num_indent_level >= lex->alloc_indent_level) {
        size_t alloc = lex->alloc_indent_level + INDENT_STACK_GROW;
        lex->indent_level = static_cast<uint16_t *>(m_realloc(lex->indent_level, alloc * sizeof(uint16_t)));
        lex->alloc_indent_level = alloc;
    }
    lex->indent_level[lex->num_indent_level++] = uint16_t(indent);
}

// The token for the start of a new logical line: NEWLINE, with the change
// of indentation owed as INDENT/DEDENT tokens.
void lex_newline(qx_lexer_t *lex) {
    // Passing false swallows following blank and comment-only lines, so a run of them gives a
    // single NEWLINE and the column measured next is that of the first real character.
    skip_whitespace(lex, false);
    lex->tok_kind = QX_TOKEN_NEWLINE;
    size_t indent = lex->column - 1;
    if (indent > indent_top(lex)) {
        indent_push(lex, indent);
        // A plain assignment is enough: qx_lexer_to_next calls this function only when no INDENT
        // or DEDENT is owed.
        lex->emit_dent = 1;
        return;
    }
    // Each level popped owes one DEDENT. With levels 0, 4, 8 and a new indent of 0, two are popped
    // and emit_dent becomes -2. Level 0 stays, as no indent is below it. An indent of 2 also pops
    // both, but then differs from 0 and is a mismatch. At the end of input the column is 1, so
    // open blocks are closed the same way.
    while (indent < indent_top(lex)) {
        lex->num_indent_level -= 1;
        lex->emit_dent -= 1;
    }
    if (indent != indent_top(lex)) {
        lex->tok_kind = QX_TOKEN_DEDENT_MISMATCH;
    }
}

// ---- names and keywords

constexpr const char *keywords[] = {
    "False", "None", "True", "__debug__", "and", "as", "assert", "async", "await",
    "break", "class", "continue", "def", "del", "elif", "else", "except", "finally",
    "for", "from", "global", "if", "import", "in", "is", "lambda", "nonlocal",
    "not", "or", "pass", "raise", "return", "try", "while", "with", "yield",
};
// The kind is computed from the index in the table, so the table must have one entry for each
// keyword kind, in the same order, and that order must also be strcmp's.
static_assert(sizeof(keywords) / sizeof(keywords[0]) == QX_TOKEN_KW_YIELD - QX_TOKEN_KW_FALSE + 1);

void lex_name(qx_lexer_t *lex) {
    lex->tok_kind = QX_TOKEN_NAME;
    while (is_name_tail(lex->chr0)) {
        add_chr0(lex);
        next_char(lex);
    }
    const char *text = vstr_null_terminated_str(&lex->vstr);
    for (size_t i = 0; i < sizeof(keywords) / sizeof(keywords[0]); ++i) {
        int cmp = strcmp(text, keywords[i]);
        // The table is sorted, so the first keyword greater than the name ends the search: "apple"
        // stops at "as", the sixth entry. Upper case and '_' sort before lower case, which is why
        // "False" and "__debug__" come first.
        if (cmp < 0) {
            return;
        }
        if (cmp == 0) {
            lex->tok_kind = uint8_t(QX_TOKEN_KW_FALSE + i);
            if (lex->tok_kind == QX_TOKEN_KW___DEBUG__) {
                // The name is replaced by a constant here, so the parser gets True or False and no
                // kind of its own for __debug__.
                lex->tok_kind = QX_STATE_VM(qx_optimise_value) == 0 ? QX_TOKEN_KW_TRUE : QX_TOKEN_KW_FALSE;
            }
            return;
        }
    }
}

// ---- numbers

void lex_number(qx_lexer_t *lex) {
    // Set for 0b, 0o and 0x, where an 'e' must not start an exponent: 0x1e5 is one integer, while
    // 1e5 is a float.
    bool forced_integer = false;
    if (is_char(lex, '.')) {
        lex->tok_kind = QX_TOKEN_FLOAT_OR_IMAG;
    } else {
        lex->tok_kind = QX_TOKEN_INTEGER;
        uint8_t c1 = lex->chr1 | 0x20;
        forced_integer = is_char(lex, '0') && (c1 == 'b' || c1 == 'o' || c1 == 'x');
    }
    add_chr0(lex);
    next_char(lex);
    for (;;) {
        if (!forced_integer && is_char_or(lex, 'e', 'E')) {
            lex->tok_kind = QX_TOKEN_FLOAT_OR_IMAG;
            vstr_add_byte(&lex->vstr, 'e');
            next_char(lex);
            // A sign belongs to the number only directly after the exponent letter, so 1e+5 is one
            // token but 1+5 is three.
            if (is_char_or(lex, '+', '-')) {
                add_chr0(lex);
                next_char(lex);
            }
        } else if (is_letter_char(lex->chr0) || is_digit_char(lex->chr0) || is_char_or(lex, '.', '_')) {
            // Letters and digits are collected without checking that they suit the base; 12abc
            // becomes one INTEGER token with that text. A '.' or a 'j' changes only the kind.
            if (is_char_or(lex, '.', 'j') || is_char(lex, 'J')) {
                lex->tok_kind = QX_TOKEN_FLOAT_OR_IMAG;
            }
            // Underscores are dropped, so 1_000 leaves the text 1000.
            if (!is_char(lex, '_')) {
                add_chr0(lex);
            }
            next_char(lex);
        } else {
            return;
        }
    }
}

// ---- strings

struct literal_prefix_t {
    // Counts the prefix letters and the first quote character: 1 for 'x', 2 for b'x', 3 for rb'x'.
    // A triple quote adds nothing, as lex_literal detects it.
    size_t len;  // 0: no string starts here
    bool is_bytes;
    bool is_raw;
    bool is_fstring;
};

// Only looks ahead and consumes nothing, so a word such as "bread" can still be read as a name.
// Prefix letters are matched in lower case, in either order for r with b or f; u sets no flag.
literal_prefix_t string_prefix(const qx_lexer_t *lex) {
    uint32_t c0 = lex->chr0, c1 = lex->chr1;
    literal_prefix_t p{};
    auto mark = [&p](uint32_t c) {
        p.is_bytes |= c == 'b';
        p.is_raw |= c == 'r';
        p.is_fstring |= c == 'f';
    };
    if (is_quote_char(c0)) {
        p.len = 1;
    } else if ((c0 == 'b' || c0 == 'f' || c0 == 'r' || c0 == 'u') && is_quote_char(c1)) {
        mark(c0);
        p.len = 2;
    } else if (((c0 == 'b' || c0 == 'f') && c1 == 'r') || (c0 == 'r' && (c1 == 'b' || c1 == 'f'))) {
        if (is_quote_char(lex->chr2)) {
            mark(c0);
            mark(c1);
            p.len = 3;
        }
    }
    return p;
}

// Reading goes on after an error up to the literal's end. The error survives, because lex_string
// sets the normal kind once, before its first literal; a later error replaces an earlier one.
void set_error(qx_lexer_t *lex, qx_token_kind_t kind) { lex->tok_kind = kind; }

// Reads `count` hex digits after the escape letter; false if one is missing
// (the offending character is left for the literal's own loop).
bool read_hex(qx_lexer_t *lex, size_t count, uint32_t *value) {
    uint32_t v = 0;
    for (size_t i = 0; i < count; ++i) {
        // Testing chr1 before advancing leaves chr0 on the last digit taken. For \x41 the value
        // goes 4, then 4 * 16 + 1 = 65. Eight digits just fill the 32 bits.
        if (!is_hex_char(lex->chr1)) {
            return false;
        }
        next_char(lex);
        v = v * 16 + hex_value(lex->chr0);
    }
    *value = v;
    return true;
}

// chr0 is the character after a backslash in a non-raw literal.
void lex_escape(qx_lexer_t *lex, bool is_bytes) {
    // Each return leaves chr0 on the last character of the escape, since the loop in lex_literal
    // steps past it afterwards.
    uint32_t c = lex->chr0;
    uint32_t value;
    switch (c) {
        // An escaped newline adds nothing to the text, which continues on the next line.
        case '\n': return;
        case '\\': case '\'': case '"': vstr_add_byte(&lex->vstr, uint8_t(c)); return;
        case 'a': vstr_add_byte(&lex->vstr, 7); return;
        case 'b': vstr_add_byte(&lex->vstr, 8); return;
        case 'f': vstr_add_byte(&lex->vstr, 12); return;
        case 'n': vstr_add_byte(&lex->vstr, 10); return;
        case 'r': vstr_add_byte(&lex->vstr, 13); return;
        case 't': vstr_add_byte(&lex->vstr, 9); return;
        case 'v': vstr_add_byte(&lex->vstr, 11); return;
        case 'N': qx_raise_NotImplementedError(QX_ERROR_TEXT("unicode name escapes"));
        case 'x':
            if (!read_hex(lex, 2, &value)) {
                set_error(lex, QX_TOKEN_INVALID);
                return;
            }
            break;
        case 'u': case 'U':
            if (is_bytes) {
                vstr_add_byte(&lex->vstr, '\\');
                vstr_add_byte(&lex->vstr, uint8_t(c));
                return;
            }
            if (!read_hex(lex, c == 'u' ? 4 : 8, &value)) {
                set_error(lex, QX_TOKEN_INVALID);
                return;
            }
            break;
        default:
            if (!is_oct_char(c)) {
                vstr_add_byte(&lex->vstr, '\\');
                vstr_add_byte(&lex->vstr, uint8_t(c));
                return;
            }
            // Takes one to three octal digits: \101 goes 1, 8, 65.
            value = c - '0';
            for (int i = 1; i < 3 && is_oct_char(lex->chr1); ++i) {
                next_char(lex);
                value = value * 8 + (lex->chr0 - '0');
            }
            break;
    }
    // 0x110000 is one past the last Unicode code point. In bytes, only an octal escape can exceed
    // 0xff, for example \777, which is 511.
    if (value >= 0x110000 || (is_bytes && value > 0xff)) {
        set_error(lex, QX_TOKEN_INVALID);
    } else if (is_bytes) {
        vstr_add_byte(&lex->vstr, uint8_t(value));
    } else {
        vstr_add_char(&lex->vstr, value);
    }
}

// chr0 is the '{' that opens a replacement field.  The field's expression
// goes to fstring_args as "(expr),"; the literal keeps "{" and then the rest
// of the field as ordinary characters.
void lex_fstring_field(qx_lexer_t *lex, bool is_triple) {
    // For f"{x!r:>4}" this writes "(x)," to the arguments and "{" to the text, and stops at '!',
    // so the text becomes "{!r:>4}". A field inside the format part returns here from lex_literal:
    // f"{x:{w}}" gives "{:{}}" with the arguments "(x),(w),", in the order format() numbers them.
    // The parentheses keep an expression such as a, b a single argument.
    vstr_t *args = &lex->fstring_args;
    vstr_add_byte(args, '(');
    next_char(lex);
    size_t expr_start = args->len;
    int nesting = 0;
    while (!is_end(lex) && !(is_char(lex, '\n') && !is_triple)) {
        // Inside [ or { a ':' belongs to the expression, as in x[1:2], and a '}' may close a dict,
        // so the end is looked for at nesting 0 only.
        if (nesting == 0) {
            // Needs the character after the letter as well; in a != b the '!' is followed by '='
            // and stays in the expression.
            bool conversion = is_char(lex, '!') && (lex->chr1 == 'r' || lex->chr1 == 's') &&
                              (lex->chr2 == ':' || lex->chr2 == '}');
            if (is_char_or(lex, ':', '}') || conversion) {
                break;
            }
        }
        if (is_char_or(lex, '[', '{')) {
            nesting += 1;
        } else if (is_char_or(lex, ']', '}')) {
            nesting -= 1;
        }
        vstr_add_byte(args, uint8_t(lex->chr0));
        next_char(lex);
    }
    size_t expr_len = args->len - expr_start;
    // The form {x=} also prints its source: "x=" goes to the text ahead of the brace and the '='
    // leaves the argument, giving "x={}" with "(x),".
    if (expr_len > 0 && args->buf[args->len - 1] == '=') {
        vstr_add_strn(&lex->vstr, args->buf + expr_start, expr_len);
        vstr_cut_tail_bytes(args, 1);
        expr_len -= 1;
    }
    // Tested after the '=' is cut, so both {} and {=} are malformed.
    if (expr_len == 0) {
        set_error(lex, QX_TOKEN_MALFORMED_FSTRING);
    }
    vstr_add_str(args, "),");
    vstr_add_byte(&lex->vstr, '{');
}

// One literal of a string token, from its prefix to its closing quote(s).
void lex_literal(qx_lexer_t *lex, const literal_prefix_t &p) {
    for (size_t i = 1; i < p.len; ++i) {
        next_char(lex);
    }
    // Written once per token, as joined literals share one call. An f-string without fields gets
    // it too, and a non-zero length later tells lex_string to inject.
    if (p.is_fstring && lex->fstring_args.len == 0) {
        vstr_add_str(&lex->fstring_args, ".format(");
    }
    uint32_t quote = lex->chr0;
    size_t num_quotes = 1;
    // An empty string such as '' followed by something else fails this test; its second quote then
    // closes it in the first pass of the loop.
    if (lex->chr1 == quote && lex->chr2 == quote) {
        num_quotes = 3;
        next_char(lex);
        next_char(lex);
    }
    next_char(lex);
    size_t n_closing = 0;
    while (!is_end(lex) && n_closing < num_quotes && !(num_quotes == 1 && is_char(lex, '\n'))) {
        if (is_char(lex, quote)) {
            n_closing += 1;
            // A quote is stored before it is known whether it closes the literal. In """a"b""" the
            // inner quote stays, because b resets the count to 0; the three at the end are cut off
            // after the loop.
            add_chr0(lex);
        } else {
            n_closing = 0;
            if (p.is_fstring && is_char(lex, '{')) {
                if (is_following(lex, '{')) {
                    // The pair stays doubled, since format() turns it into one brace.
                    vstr_add_str(&lex->vstr, "{{");
                    next_char(lex);
                } else {
                    lex_fstring_field(lex, num_quotes == 3);
                    // chr0 already stands on the character behind the expression, so the advance
                    // at the loop's end must be skipped or the ':' or '}' would be lost.
                    continue;
                }
            } else if (is_char(lex, '\\')) {
                next_char(lex);
                // A raw literal keeps the backslash and the next character, and a quote taken here
                // is not counted as closing: r'\'' contains two characters.
                if (p.is_raw) {
                    vstr_add_byte(&lex->vstr, '\\');
                    if (is_end(lex)) {
                        break;
                    }
                    add_chr0(lex);
                } else if (!is_end(lex)) {
                    lex_escape(lex, p.is_bytes);
                }
            } else {
                add_chr0(lex);
            }
        }
        next_char(lex);
    }
    if (n_closing < num_quotes) {
        set_error(lex, QX_TOKEN_LONELY_STRING_OPEN);
    }
    vstr_cut_tail_bytes(&lex->vstr, n_closing);
}

// Puts the collected `.format(...)` text ahead of the remaining input.
void inject_fstring_args(qx_lexer_t *lex) {
    vstr_t *args = &lex->fstring_args;
    vstr_add_byte(args, ')');
    vstr_t *inj = &lex->inject_chrs;
    // With nothing pending, the look-ahead is saved as new text. Otherwise, as for an f-string
    // inside another one's field, those three characters were the last read from the buffer, so
    // stepping back by three puts them behind the insertion.
    if (lex->inject_chrs_idx == 0) {
        vstr_add_byte(inj, uint8_t(lex->chr0));
        vstr_add_byte(inj, lex->chr1);
        vstr_add_byte(inj, lex->chr2);
    } else {
        lex->inject_chrs_idx -= 3;
    }
    size_t at = lex->inject_chrs_idx;
    // The gap is opened before inj->buf is used, because growing may move the buffer.
    vstr_ins_blank_bytes(inj, at, args->len);
    memcpy(inj->buf + at, args->buf, args->len);
    args->len = 0;
    // For f"{x}"+1 the buffer now starts ".format((x),)+1", the look-ahead is ".fo" and the index
    // is 3. The look-ahead is set directly, without next_char, so line and column do not move.
    // ".format(" guarantees the three characters.
    lex->chr0 = uint8_t(inj->buf[at]);
    lex->chr1 = uint8_t(inj->buf[at + 1]);
    lex->chr2 = uint8_t(inj->buf[at + 2]);
    lex->inject_chrs_idx = at + 3;
}

void lex_string(qx_lexer_t *lex, literal_prefix_t p) {
    qx_token_kind_t kind = p.is_bytes ? QX_TOKEN_BYTES : QX_TOKEN_STRING;
    lex->tok_kind = kind;
    // Adjacent literals join into one token, but bytes and str do not mix; a literal of the other
    // sort waits for the next call. Across lines they join only inside brackets, where
    // skip_whitespace passes the newline. Injection waits until after the loop, so the format call
    // applies to the joined text.
    do {
        lex_literal(lex, p);
        skip_whitespace(lex, true);
        p = string_prefix(lex);
    } while (p.len != 0 && p.is_bytes == (kind == QX_TOKEN_BYTES));
    if (lex->fstring_args.len != 0) {
        inject_fstring_args(lex);
    }
}

// ---- operators and delimiters

struct op_entry_t {
    // Room for three characters and the terminating zero that strlen needs.
    char text[4];
    uint8_t kind;
};

// Longest texts first, so the first match is the longest one.
constexpr op_entry_t operators[] = {
    {"...", QX_TOKEN_ELLIPSIS}, {"<<=", QX_TOKEN_DEL_DBL_LESS_EQUAL}, {">>=", QX_TOKEN_DEL_DBL_MORE_EQUAL},
    {"**=", QX_TOKEN_DEL_DBL_STAR_EQUAL}, {"//=", QX_TOKEN_DEL_DBL_SLASH_EQUAL},
    {":=", QX_TOKEN_OP_ASSIGN}, {"==", QX_TOKEN_OP_DBL_EQUAL}, {"!=", QX_TOKEN_OP_NOT_EQUAL},
    {"<=", QX_TOKEN_OP_LESS_EQUAL}, {"<<", QX_TOKEN_OP_DBL_LESS}, {">=", QX_TOKEN_OP_MORE_EQUAL},
    {">>", QX_TOKEN_OP_DBL_MORE}, {"*=", QX_TOKEN_DEL_STAR_EQUAL}, {"**", QX_TOKEN_OP_DBL_STAR},
    {"+=", QX_TOKEN_DEL_PLUS_EQUAL}, {"-=", QX_TOKEN_DEL_MINUS_EQUAL}, {"->", QX_TOKEN_DEL_MINUS_MORE},
    {"&=", QX_TOKEN_DEL_AMPERSAND_EQUAL}, {"|=", QX_TOKEN_DEL_PIPE_EQUAL}, {"/=", QX_TOKEN_DEL_SLASH_EQUAL},
    {"//", QX_TOKEN_OP_DBL_SLASH}, {"%=", QX_TOKEN_DEL_PERCENT_EQUAL}, {"^=", QX_TOKEN_DEL_CARET_EQUAL},
    {"@=", QX_TOKEN_DEL_AT_EQUAL},
    {"(", QX_TOKEN_DEL_PAREN_OPEN}, {")", QX_TOKEN_DEL_PAREN_CLOSE}, {"[", QX_TOKEN_DEL_BRACKET_OPEN},
    {"]", QX_TOKEN_DEL_BRACKET_CLOSE}, {"{", QX_TOKEN_DEL_BRACE_OPEN}, {"}", QX_TOKEN_DEL_BRACE_CLOSE},
    {",", QX_TOKEN_DEL_COMMA}, {";", QX_TOKEN_DEL_SEMICOLON}, {"~", QX_TOKEN_OP_TILDE},
    {":", QX_TOKEN_DEL_COLON}, {".", QX_TOKEN_DEL_PERIOD}, {"=", QX_TOKEN_DEL_EQUAL},
    {"<", QX_TOKEN_OP_LESS}, {">", QX_TOKEN_OP_MORE}, {"*", QX_TOKEN_OP_STAR}, {"+", QX_TOKEN_OP_PLUS},
    {"-", QX_TOKEN_OP_MINUS}, {"&", QX_TOKEN_OP_AMPERSAND}, {"|", QX_TOKEN_OP_PIPE},
    {"/", QX_TOKEN_OP_SLASH}, {"%", QX_TOKEN_OP_PERCENT}, {"^", QX_TOKEN_OP_CARET}, {"@", QX_TOKEN_OP_AT},
};
// Five texts of three characters, 19 of two and 23 of one.
static_assert(sizeof(operators) / sizeof(operators[0]) == 47);

void lex_operator(qx_lexer_t *lex) {
    const uint8_t ahead[3] = {uint8_t(lex->chr0), lex->chr1, lex->chr2};
    for (const op_entry_t &op : operators) {
        size_t n = strlen(op.text);
        // At the end of input the zeros in ahead match no text. Two dots fail against "..." and
        // give two PERIOD tokens, one per call.
        if (memcmp(ahead, op.text, n) != 0) {
            continue;
        }
        for (size_t i = 0; i < n; ++i) {
            next_char(lex);
        }
        lex->tok_kind = op.kind;
        // The level tells skip_whitespace whether a newline ends the line or is mere space.
        if (n == 1 && strchr("([{", op.text[0])) {
            lex->nested_bracket_level += 1;
        } else if (n == 1 && strchr(")]}", op.text[0])) {
            lex->nested_bracket_level -= 1;
        }
        return;
    }
    lex->tok_kind = QX_TOKEN_INVALID;
    // Consuming the character lets the next call make progress.
    next_char(lex);
}

}  // namespace

void qx_lexer_to_next(qx_lexer_t *lex) {
    // The text of the previous token is gone from here on, so a caller must take it before asking
    // for the next token.
    lex->vstr.len = 0;
    bool had_physical_newline = skip_whitespace(lex, true);
    lex->tok_line = lex->line;
    lex->tok_column = lex->column;

    // Owed tokens come first, one per call, and before the end test, so blocks close ahead of END.
    // "if x:\n  y\n" gives if, x, ':', NEWLINE, INDENT, y, NEWLINE, DEDENT, END.
    if (lex->emit_dent < 0) {
        lex->tok_kind = QX_TOKEN_DEDENT;
        lex->emit_dent += 1;
    } else if (lex->emit_dent > 0) {
        lex->tok_kind = QX_TOKEN_INDENT;
        lex->emit_dent -= 1;
    } else if (had_physical_newline) {
        lex_newline(lex);
    } else if (is_end(lex)) {
        lex->tok_kind = QX_TOKEN_END;
    } else if (literal_prefix_t p = string_prefix(lex); p.len != 0) {
        lex_string(lex, p);
    } else if (is_name_head(lex->chr0)) {
        lex_name(lex);
    } else if (is_digit_char(lex->chr0) || (is_char(lex, '.') && is_digit_char(lex->chr1))) {
        // The digit behind a '.' separates .5 from the attribute or ellipsis dot that lex_operator
        // handles.
        lex_number(lex);
    } else {
        lex_operator(lex);
    }
}

// Some editors begin a UTF-8 file with a byte-order mark; it is not part of the program.
static void skip_byte_order_mark(qx_lexer_t *lex) {
    // The three bytes are above 0x80 and would otherwise be read as the start of the first name.
    if (lex->chr0 != 0xef || lex->chr1 != 0xbb || lex->chr2 != 0xbf) {
        return;
    }
    next_char(lex);
    next_char(lex);
    next_char(lex);
    // Skipping moved the column to 4; without the reset the first token would look indented.
    lex->column = 1;
}

qx_lexer_t *qx_lexer_new(qstr source_name, qx_reader_t reader) {
    auto *lex = static_cast<qx_lexer_t *>(m_malloc(sizeof(qx_lexer_t)));
    lex->source_name = source_name;
    lex->reader = reader;
    lex->line = 1;
    // The three advances that fill the look-ahead each add one, and the unsigned value wraps
    // through -1 and 0 to column 1 for the first character.
    lex->column = size_t(-2);
    lex->alloc_indent_level = INDENT_STACK_ALLOC;
    lex->num_indent_level = 1;
    lex->indent_level = static_cast<uint16_t *>(m_malloc(INDENT_STACK_ALLOC * sizeof(uint16_t)));
    lex->indent_level[0] = 0;
    vstr_init(&lex->vstr, TOKEN_TEXT_ALLOC);
    vstr_init(&lex->inject_chrs, 0);
    vstr_init(&lex->fstring_args, 0);
    next_char(lex);
    next_char(lex);
    next_char(lex);
    skip_byte_order_mark(lex);
    // The first token is read here, so the caller finds one ready and calls qx_lexer_to_next only
    // to move on.
    qx_lexer_to_next(lex);
    // No newline comes before the first line, so lex_newline has not measured it. In "  x" the
    // name starts at column 3 and is reported as INDENT. A NEWLINE is exempt: it comes from
    // leading blank or comment lines, and the indentation behind them was measured.
    if (lex->tok_column != 1 && lex->tok_kind != QX_TOKEN_NEWLINE) {
        lex->tok_kind = QX_TOKEN_INDENT;
    }
    return lex;
}

qx_lexer_t *qx_lexer_new_from_str_len(qstr source_name, const char *str, size_t len, size_t free_len) {
    qx_reader_t reader;
    qx_reader_new_mem(&reader, reinterpret_cast<const uint8_t *>(str), len, free_len);
    return qx_lexer_new(source_name, reader);
}

qx_lexer_t *qx_lexer_new_from_file(qstr filename) {
    qx_reader_t reader;
    qx_reader_new_file(&reader, filename);
    return qx_lexer_new(filename, reader);
}

void qx_lexer_free(qx_lexer_t *lex) {
    if (lex == nullptr) {
        return;
    }
    // The lexer owns its reader and closes it here. The lexer's own block goes last, since the
    // calls before it still read its fields.
    lex->reader.close(lex->reader.data);
    vstr_clear(&lex->vstr);
    vstr_clear(&lex->inject_chrs);
    vstr_clear(&lex->fstring_args);
    m_free(lex->indent_level);
    m_free(lex);
}
