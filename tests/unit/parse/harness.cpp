// The lexer/parser test harness (see harness.h).
#include "tests/unit/parse/harness.h"

#include <cstdio>
#include <cstring>

#include "py/gc.h"
#include "py/nlr.h"
#include "py/obj.h"
#include "py/qstr.h"
#include "py/state.h"
#include "py/objexcept.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/print.h"

namespace {

// Runs source text through the lexer or the parser and renders the outcome as one string that a
// test can compare. An entry point packs its arguments and an output string into a context struct
// for run_protected, which catches a raised exception, and record then copies the details into
// plain strings. Parse trees are walked by dump_node, which hands constant objects to dump_obj.
// All of this needs a live VmTest, whose constructor sets up this static array as the heap. The
// array is shared, so two VmTest objects must not be alive at once.
alignas(16) uint8_t heap[1 << 20];

// Expanded from the grammar's own rule list, so a rule's number indexes its name.
const char *const rule_names[] = {
#define X(name, ...) #name,
    QX_GRAMMAR_RULES(X)
#undef X
};

// Indexed by token kind, so the entries must stay in the order of the token enum.
const char *const token_texts[] = {
    "END", "INVALID", "DEDENT_MISMATCH", "LONELY_STRING_OPEN", "MALFORMED_FSTRING", "NEWLINE", "INDENT",
    "DEDENT", "NAME", "INTEGER", "FLOAT_OR_IMAG", "STRING", "BYTES", "...",
    "False", "None", "True", "__debug__", "and", "as", "assert", "async", "await", "break", "class",
    "continue", "def", "del", "elif", "else", "except", "finally", "for", "from", "global", "if", "import",
    "in", "is", "lambda", "nonlocal", "not", "or", "pass", "raise", "return", "try", "while", "with", "yield",
    ":=", "~", "<", ">", "==", "<=", ">=", "!=", "|", "^", "&", "<<", ">>", "+", "-", "*", "@", "//", "/", "%",
    "**", "|=", "^=", "&=", "<<=", ">>=", "+=", "-=", "*=", "@=", "//=", "/=", "%=", "**=",
    "(", ")", "[", "]", "{", "}", ",", ":", ".", ";", "=", "->",
};
// Catches a token added or removed without its text, but not two entries swapped.
static_assert(sizeof(token_texts) / sizeof(token_texts[0]) == QX_TOKEN_NUMBER_OF);

// Returns null when fn finishes and the raised object when it jumps out. A jump skips destructors
// in the frames it leaves, so fn should hold no C++ object that owns memory.
qx_obj_t run_protected(void (*fn)(void *), void *ctx) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        fn(ctx);
        // Needed only on the normal path, as a jump has already taken nlr off the handler chain.
        nlr_pop();
        return QX_OBJ_NULL;
    }
    return nlr.ret_val;
}

std::string printed(qx_obj_t o, qx_print_kind_t kind) {
    std::string text;
    qx_print_t print{&text, [](void *data, const char *str, size_t len) { static_cast<std::string *>(data)->append(str, len); }};
    qx_obj_print_helper(&print, o, kind);
    return text;
}

// Clears the result first, so a Raised reused over several calls keeps nothing from the last one.
void record(qx_obj_t exc, Raised *raised) {
    if (raised == nullptr) {
        return;
    }
    *raised = Raised{};
    if (exc == QX_OBJ_NULL) {
        return;
    }
    raised->raised = true;
    raised->type = qstr_str(qx_obj_get_type(exc)->name);
    // The text is copied out now because the exception object dies with the test's heap.
    raised->text = printed(exc, PRINT_STR);
    size_t n = 0;
    size_t *tb = nullptr;
    qx_obj_exception_get_traceback(exc, &n, &tb);
    // The newest entry (the lexer's or parser's) is the last triple.
    if (n >= 3) {
        // Entries are file, line and block: with n = 6 the newest starts at tb[3] and its line is
        // tb[4]. Without an entry the line stays 0, which str() shows as "@0".
        raised->file = qstr_str(static_cast<qstr>(tb[n - 3]));
        raised->line = tb[n - 2];
    }
}

// Carries the arguments through run_protected's void pointer. The output string belongs to the
// caller, so tokens written before a raise are kept.
struct lex_ctx_t {
    const std::string *src;
    std::string *out;
};

void append_token(std::string *out, const qx_lexer_t *lex) {
    if (!out->empty()) {
        *out += ' ';
    }
    // The kind is both the index into token_texts and the test for the kinds whose text sits in
    // the lexer's vstr.
    unsigned k = lex->tok_kind;
    *out += token_texts[k];
    if (k == QX_TOKEN_NAME || k == QX_TOKEN_INTEGER || k == QX_TOKEN_FLOAT_OR_IMAG || k == QX_TOKEN_STRING ||
        k == QX_TOKEN_BYTES) {
        *out += ':' + escape_bytes(lex->vstr.buf, lex->vstr.len);
    }
}

void lex_all(void *p) {
    auto *ctx = static_cast<lex_ctx_t *>(p);
    qx_lexer_t *lex = qx_lexer_new_from_str_len(QX_QSTR__lt_module_gt_, ctx->src->data(), ctx->src->size(), 0);
    for (;;) {
        // The lexer already holds its first token when it is created, so the loop appends before
        // it advances. END is written too, then ends the loop.
        append_token(ctx->out, lex);
        if (lex->tok_kind == QX_TOKEN_END) {
            break;
        }
        qx_lexer_to_next(lex);
    }
    qx_lexer_free(lex);
}

void dump_obj(std::string *out, qx_obj_t o);

void dump_str_obj(std::string *out, const char *prefix, qx_obj_t o) {
    size_t len = 0;
    const char *data = qx_obj_str_get_data(o, &len);
    *out += prefix;
    *out += "'" + escape_bytes(data, len) + "'";
}

// The order of the tests matters. Small ints and interned strings share their type with the boxed
// int and str objects, so they are tested first; the "int:" and "str:" prefixes then show that a
// value is boxed.
void dump_obj(std::string *out, qx_obj_t o) {
    char buf[64];
    const qx_obj_type_t *t = qx_obj_get_type(o);
    if (qx_obj_is_small_int(o)) {
        *out += std::to_string(QX_OBJ_SMALL_INT_VALUE(o));
    } else if (t == &qx_type_int) {
        *out += "int:" + printed(o, PRINT_REPR);
    } else if (qx_obj_is_float(o)) {
        // %g keeps six significant digits, so 2 ** 0.5 prints as f:1.41421.
        snprintf(buf, sizeof buf, "f:%g", double(qx_obj_float_get(o)));
        *out += buf;
    } else if (qx_obj_is_qstr(o)) {
        *out += "'" + escape_bytes(qstr_str(QX_OBJ_QSTR_VALUE(o)), qstr_len(QX_OBJ_QSTR_VALUE(o))) + "'";
    } else if (o == qx_const_none || o == qx_const_true || o == qx_const_false) {
        *out += o == qx_const_none ? "None" : o == qx_const_true ? "True" : "False";
    } else if (o == qx_const_ellipsis) {
        *out += "...";
    } else if (t == &qx_type_str) {
        dump_str_obj(out, "str:", o);
    } else if (t == &qx_type_bytes) {
        dump_str_obj(out, "b", o);
    } else if (t == &qx_type_complex) {
        qx_float_t real, imag;
        qx_obj_get_complex(o, &real, &imag);
        snprintf(buf, sizeof buf, "c:(%g,%g)", double(real), double(imag));
        *out += buf;
    } else if (t == &qx_type_tuple) {
        size_t len = 0;
        qx_obj_t *items = nullptr;
        qx_obj_tuple_get(o, &len, &items);
        *out += "(";
        for (size_t i = 0; i < len; ++i) {
            if (i) {
                *out += ", ";
            }
            // Recursion handles nested tuples. A single item gets a trailing comma, as in "(1,)",
            // and an empty tuple prints as "()".
            dump_obj(out, items[i]);
        }
        *out += len == 1 ? ",)" : ")";
    } else {
        *out += "?obj";
    }
}

// Absent children print as "-", so the position of each remaining child stays visible.
void dump_node(std::string *out, qx_parse_node_t pn) {
    if (qx_parse_node_is_null(pn)) {
        *out += "-";
    } else if (qx_parse_node_is_small_int(pn)) {
        *out += std::to_string(qx_parse_node_leaf_small_int(pn));
    } else if (qx_parse_node_is_id(pn)) {
        *out += qstr_str(qx_parse_node_leaf_arg(pn));
    } else if (qx_parse_node_leaf_kind(pn) == QX_PARSE_NODE_STRING) {
        qstr q = qx_parse_node_leaf_arg(pn);
        *out += "'" + escape_bytes(qstr_str(q), qstr_len(q)) + "'";
    } else if (qx_parse_node_is_token(pn)) {
        *out += token_texts[qx_parse_node_leaf_arg(pn)];
    } else {
        const qx_parse_node_struct_t *pns = qx_parse_node_struct(pn);
        size_t kind = qx_parse_node_struct_kind(pns);
        // This rule's first slot holds an object word, not a child node, so it must not reach the
        // loop below.
        if (kind == RULE_const_object) {
            dump_obj(out, qx_obj_from_word(pns->nodes[0]));
            return;
        }
        *out += rule_names[kind];
        *out += "(";
        for (size_t i = 0; i < qx_parse_node_struct_num_nodes(pns); ++i) {
            if (i) {
                *out += " ";
            }
            dump_node(out, pns->nodes[i]);
        }
        *out += ")";
    }
}

struct parse_ctx_t {
    const std::string *src;
    qx_parse_input_kind_t kind;
    std::string *out;
};

void parse_all(void *p) {
    auto *ctx = static_cast<parse_ctx_t *>(p);
    qx_lexer_t *lex = qx_lexer_new_from_str_len(QX_QSTR__lt_module_gt_, ctx->src->data(), ctx->src->size(), 0);
    qx_parse_tree_t tree = qx_parse(lex, ctx->kind);
    // The tree has to be written out before it is cleared; if qx_parse raises, nothing has been
    // written.
    dump_node(ctx->out, tree.root);
    qx_parse_tree_clear(&tree);
}

}  // namespace

VmTest::VmTest() {
    qx_stack_ctrl_init();
    qx_stack_set_limit(256 * 1024);
    gc_init(heap, heap + sizeof heap);
    qstr_init();
    QX_STATE_VM(qx_optimise_value) = 0;
}

// Drops heap and strings together, so no object or qstr may be kept beyond the fixture.
VmTest::~VmTest() {
    gc_deinit();
    qstr_reset();
}

std::string Raised::str() const {
    if (!raised) {
        return "ok";
    }
    return type + ": " + text + " @" + std::to_string(line);
}

// Backslash and quote are escaped as well, so the quoted output is unambiguous: a newline becomes
// \x0a and a quote \x27.
std::string escape_bytes(const char *data, size_t len) {
    std::string s;
    for (size_t i = 0; i < len; ++i) {
        // Without the unsigned cast a byte such as 0xff could be negative and print as ffffffff.
        auto c = uint8_t(data[i]);
        if (c >= 0x20 && c < 0x7f && c != '\\' && c != '\'') {
            s += char(c);
        } else {
            char buf[8];
            snprintf(buf, sizeof buf, "\\x%02x", c);
            s += buf;
        }
    }
    return s;
}

const char *token_name(unsigned kind) { return token_texts[kind]; }

std::string lex_tokens(const std::string &src, Raised *raised) {
    std::string out;
    lex_ctx_t ctx{&src, &out};
    record(run_protected(lex_all, &ctx), raised);
    return out;
}

std::string parse_tree(const std::string &src, qx_parse_input_kind_t kind, Raised *raised) {
    std::string out;
    parse_ctx_t ctx{&src, kind, &out};
    record(run_protected(parse_all, &ctx), raised);
    return out;
}

// The "! " prefix keeps an error from matching an expected tree and puts its message in the test
// output.
std::string parse_file(const std::string &src) {
    Raised r;
    std::string tree = parse_tree(src, QX_PARSE_FILE_INPUT, &r);
    return r.raised ? "! " + r.str() : tree;
}
