/*
 * The table-driven parser.
 *
 * Recursive descent without recursion: the rule stack holds the rules being
 * matched (with the index of the argument to try next), the result stack the
 * nodes made so far.  A rule that fails sets `backtrack` and is popped; the
 * rule below it decides whether that is an alternative failing (OR), an
 * optional part missing (AND), the end of a list, or a syntax error (a
 * mismatch once tokens were consumed).
 *
 * Nodes are built as rules finish, and that is where the tree is made
 * smaller: parenthesised expressions vanish, constant operands are folded,
 * constant tuples become objects, `const()` names are bound, lone constants
 * become `pass`.  Folding runs the runtime's operators under a handler, so an
 * error (1 / 0) just leaves the expression for run time; operations whose
 * result could be huge (powers, shifts, products) are only folded when the
 * result is known to stay small.
 *
 * The rule stack is bounded: its depth is the nesting depth of the source,
 * and the compiler walks the tree that deep on the machine stack.
 */
#include "py/parse.h"

#include <cstring>
#include <initializer_list>

#include "py/map.h"
#include "py/misc.h"
#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/parsenum_obj.h"
#include "py/qstr.h"
#include "py/raise.h"
#include "py/runtime.h"
#include "py/runtime_attr.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// ---- grammar tables

constexpr uint8_t RULE_ACT_KIND_MASK = 0x30;
// The low four bits hold the argument count of an OR or AND rule, or the form number of a list
// rule, so a counted rule can have at most 15 arguments.
constexpr uint8_t RULE_ACT_ARG_MASK = 0x0f;
constexpr uint8_t RULE_ACT_OR = 0x10;
constexpr uint8_t RULE_ACT_AND = 0x20;
constexpr uint8_t RULE_ACT_LIST = 0x30;
constexpr uint8_t RULE_ACT_ALLOW_IDENT = 0x40;  // pass-through
constexpr uint8_t RULE_ACT_ADD_BLANK = 0x80;   // extra blank

// An argument packs its kind in the top four bits and a token kind or rule id in the low twelve.
constexpr uint16_t RULE_ARG_KIND_MASK = 0xf000;
constexpr uint16_t RULE_ARG_ARG_MASK = 0x0fff;
constexpr uint16_t RULE_ARG_TOK = 0x1000;
constexpr uint16_t RULE_ARG_RULE = 0x2000;
constexpr uint16_t RULE_ARG_OPT_RULE = 0x3000;

namespace act {
constexpr uint8_t NONE = 0;
constexpr uint8_t OR = RULE_ACT_OR;
constexpr uint8_t AND = RULE_ACT_AND;
// Form 1 is items with separators between them, form 2 items without separators, form 3 like form
// 1 with a trailing separator allowed. step_list reads bit 0 of the form as "separators alternate
// with items", so the numbers cannot be chosen freely.
constexpr uint8_t LIST = RULE_ACT_LIST | 1;
constexpr uint8_t ONE_OR_MORE = RULE_ACT_LIST | 2;
constexpr uint8_t LIST_WITH_END = RULE_ACT_LIST | 3;
constexpr uint8_t PT = RULE_ACT_ALLOW_IDENT;
constexpr uint8_t EB = RULE_ACT_ADD_BLANK;
}  // namespace act

// Merges the argument count into OR and AND actions: AND | PT with three arguments becomes 0x63.
// Lists keep their form number, and a zero action stays zero.
constexpr uint8_t act_byte(uint8_t a, size_t n_args) {
    uint8_t kind = a & RULE_ACT_KIND_MASK;
    return kind == RULE_ACT_OR || kind == RULE_ACT_AND ? uint8_t(a | n_args) : a;
}

#define tok(k) uint16_t(RULE_ARG_TOK | QX_TOKEN_##k)
#define rule(r) uint16_t(RULE_ARG_RULE | RULE_##r)
#define opt(r) uint16_t(RULE_ARG_OPT_RULE | RULE_##r)

constexpr uint8_t rule_arg_count[] = {
#define X(name, a, ...) uint8_t(std::initializer_list<uint16_t>{__VA_ARGS__}.size()),
    QX_GRAMMAR_RULES(X)
#undef X
};

constexpr uint8_t rule_act_table[] = {
#define X(name, a, ...) act_byte([] { using namespace act; return uint8_t(a); }(), std::initializer_list<uint16_t>{__VA_ARGS__}.size()),
    QX_GRAMMAR_RULES(X)
#undef X
};

// The argument lists joined end to end in rule order. The comma is emitted only for a rule with
// arguments, so an empty list adds nothing.
constexpr uint16_t rule_arg_combined_table[] = {
#define X(name, a, ...) __VA_ARGS__ __VA_OPT__(, )
    QX_GRAMMAR_RULES(X)
#undef X
};

#undef tok
#undef rule
#undef opt

static_assert(sizeof(rule_act_table) == RULE_NUMBER_OF);
static_assert(sizeof(rule_arg_combined_table) / sizeof(uint16_t) == 452);
// const_object is not matched against tokens; it is only a kind for nodes made while parsing, so
// its action must be empty.
static_assert(rule_act_table[RULE_const_object] == 0);

struct offset_table_t {
    uint8_t offset[RULE_NUMBER_OF];
};

// Offsets run past 255 but are kept in one byte each. Rules from 100 on have 0x100 taken off,
// which rule_arg_offset puts back: offset 300 is stored as 44 and read as 44 | 0x100 = 300.
constexpr offset_table_t make_offset_table() {
    offset_table_t t{};
    size_t at = 0;
    for (size_t r = 0; r < RULE_NUMBER_OF; ++r) {
        t.offset[r] = uint8_t(at - (r >= 100 ? 0x100 : 0));
        at += rule_arg_count[r];
    }
    return t;
}

constexpr offset_table_t rule_arg_offset_table = make_offset_table();

constexpr size_t rule_arg_offset(size_t r) { return rule_arg_offset_table.offset[r] | (r >= 100 ? 0x100 : 0); }

// Checks at compile time that rule 100 is still the right split. A grammar change that pushes an
// earlier rule's offset past 255, or leaves a later one below 256, fails here instead of reading
// the wrong arguments.
constexpr bool offsets_round_trip() {
    size_t at = 0;
    for (size_t r = 0; r < RULE_NUMBER_OF; ++r) {
        if (rule_arg_offset(r) != at) {
            return false;
        }
        at += rule_arg_count[r];
    }
    return true;
}
static_assert(offsets_round_trip());

const uint16_t *get_rule_arg(size_t rule_id) { return &rule_arg_combined_table[rule_arg_offset(rule_id)]; }

// ---- parser state

constexpr size_t RULE_STACK_INIT = 64;
constexpr size_t RESULT_STACK_INIT = 32;
constexpr size_t STACK_GROW = 16;
constexpr size_t RULE_STACK_MAX = 2048;
constexpr size_t CHUNK_MIN = 16;
constexpr size_t SHORT_STRING_MAX = 10;
// Folded integers stay below this many bits; larger ones are left to run time.
constexpr unsigned FOLD_INT_BITS_MAX = 128;

// Line and rule id share one word, so a rule id must fit in eight bits. arg_i is the argument to
// try when the entry is next popped.
struct rule_stack_t {
    size_t src_line : 24;
    size_t rule_id : 8;
    size_t arg_i;
};

// State of one parse. Both stacks may move when they grow, so pointers into them do not survive a
// push. cur_chunk is the chunk being filled and is not yet on tree.chunk; consts maps names bound
// by const() to their values.
struct parser_t {
    size_t rule_stack_alloc;
    size_t rule_stack_top;
    rule_stack_t *rule_stack;

    size_t result_stack_alloc;
    size_t result_stack_top;
    qx_parse_node_t *result_stack;

    qx_lexer_t *lexer;
    qx_parse_tree_t tree;
    qx_parse_chunk_t *cur_chunk;
    qx_map_t consts;
};

// node comes first because only its address is handed over, and the callback casts its context to
// this whole struct.
struct lexer_free_callback_t {
    nlr_jump_callback_node_t node;
    qx_lexer_t *lexer;
};

void free_lexer_on_jump(void *ctx) {
    auto *cb = static_cast<lexer_free_callback_t *>(ctx);
    qx_lexer_free(cb->lexer);
}

// The first allocation that succeeds, halving the request as long as that
// leaves more than one entry.
void *alloc_stack(size_t *alloc, size_t entry_size) {
    // Asked for 32 entries it tries 32, 16, 8, 4 and 2, and writes back the size it got, so the
    // caller's capacity matches the block. Null means that even two entries did not fit.
    for (size_t n = *alloc; n > 1; n /= 2) {
        void *p = m_malloc_maybe(n * entry_size);
        if (p != nullptr) {
            *alloc = n;
            return p;
        }
    }
    return nullptr;
}

// ---- node memory

void chain_current_chunk(parser_t *parser) {
    // Closes the current chunk: trims it to its used bytes and puts it at the head of the tree's
    // list. used and next share a union, so used must be read before next is written.
    qx_parse_chunk_t *chunk = parser->cur_chunk;
    if (chunk == nullptr) {
        return;
    }
    size_t used = chunk->union_.used;
    (void)m_realloc_maybe(chunk, sizeof(qx_parse_chunk_t) + used, false);
    chunk->alloc = used;
    chunk->union_.next = parser->tree.chunk;
    parser->tree.chunk = chunk;
    parser->cur_chunk = nullptr;
}

// Hands out bytes from the current chunk, growing it in place if needed. Nodes are referred to by
// address, so the chunk must not move; when it cannot grow where it is, it is chained and a new
// one is started.
void *parser_alloc(parser_t *parser, size_t num_bytes) {
    qx_parse_chunk_t *chunk = parser->cur_chunk;
    if (chunk != nullptr && chunk->union_.used + num_bytes > chunk->alloc) {
        size_t grown = chunk->alloc + num_bytes;
        if (m_realloc_maybe(chunk, sizeof(qx_parse_chunk_t) + grown, false) != nullptr) {
            chunk->alloc = grown;
        } else {
            chain_current_chunk(parser);
            chunk = nullptr;
        }
    }
    if (chunk == nullptr) {
        size_t alloc = num_bytes > CHUNK_MIN ? num_bytes : CHUNK_MIN;
        chunk = static_cast<qx_parse_chunk_t *>(m_malloc(sizeof(qx_parse_chunk_t) + alloc));
        chunk->alloc = alloc;
        chunk->union_.used = 0;
        parser->cur_chunk = chunk;
    }
    uint8_t *p = chunk->data + chunk->union_.used;
    chunk->union_.used += num_bytes;
    return p;
}

size_t struct_node_size(size_t num_nodes) { return sizeof(qx_parse_node_struct_t) + num_nodes * sizeof(qx_parse_node_t); }

// A node that is the last thing in the current chunk goes back to it.
void give_back_node(parser_t *parser, qx_parse_node_t pn) {
    // Memory goes back only in reverse order of allocation. A leaf or small int takes no chunk
    // memory, and a node with later ones behind it stays until the tree is cleared.
    qx_parse_chunk_t *chunk = parser->cur_chunk;
    if (!qx_parse_node_is_struct(pn) || chunk == nullptr) {
        return;
    }
    size_t size = struct_node_size(qx_parse_node_struct_num_nodes(qx_parse_node_struct(pn)));
    auto *p = reinterpret_cast<uint8_t *>(pn);
    if (p + size == chunk->data + chunk->union_.used) {
        chunk->union_.used -= size;
    }
}

// kind_num_nodes packs the rule id in the low eight bits and the child count above them: rule 5
// with 3 children is 0x305. The children are left unset, so the caller must fill them all.
qx_parse_node_struct_t *new_struct_node(parser_t *parser, size_t src_line, size_t rule_id, size_t num_nodes) {
    auto *pns = static_cast<qx_parse_node_struct_t *>(parser_alloc(parser, struct_node_size(num_nodes)));
    pns->source_line = uint32_t(src_line);
    pns->kind_num_nodes = rule_id | (num_nodes << 8);
    return pns;
}

// ---- stacks

void push_rule(parser_t *parser, size_t src_line, size_t rule_id, size_t arg_i) {
    if (parser->rule_stack_top >= parser->rule_stack_alloc) {
        // From 64 entries, steps of 16 reach 2048, and the next one, 2064, raises instead of
        // allocating.
        size_t alloc = parser->rule_stack_alloc + STACK_GROW;
        if (alloc > RULE_STACK_MAX) {
            qx_raise_recursion_depth();
        }
        parser->rule_stack = static_cast<rule_stack_t *>(m_realloc(parser->rule_stack, alloc * sizeof(rule_stack_t)));
        parser->rule_stack_alloc = alloc;
    }
    rule_stack_t *rs = &parser->rule_stack[parser->rule_stack_top++];
    rs->src_line = src_line;
    rs->rule_id = rule_id;
    rs->arg_i = arg_i;
}

void push_rule_from_arg(parser_t *parser, size_t arg) {
    push_rule(parser, parser->lexer->tok_line, arg & RULE_ARG_ARG_MASK, 0);
}

uint8_t peek_rule(const parser_t *parser, size_t n) { return uint8_t(parser->rule_stack[parser->rule_stack_top - 1 - n].rule_id); }

void push_result_node(parser_t *parser, qx_parse_node_t pn) {
    if (parser->result_stack_top >= parser->result_stack_alloc) {
        size_t alloc = parser->result_stack_alloc + STACK_GROW;
        parser->result_stack = static_cast<qx_parse_node_t *>(m_realloc(parser->result_stack, alloc * sizeof(qx_parse_node_t)));
        parser->result_stack_alloc = alloc;
    }
    parser->result_stack[parser->result_stack_top++] = pn;
}

qx_parse_node_t pop_result(parser_t *parser) { return parser->result_stack[--parser->result_stack_top]; }
qx_parse_node_t peek_result(const parser_t *parser, size_t pos) { return parser->result_stack[parser->result_stack_top - 1 - pos]; }

// ---- constants

qx_parse_node_t make_node_const_object(parser_t *parser, size_t src_line, qx_obj_t obj) {
    qx_parse_node_struct_t *pns = new_struct_node(parser, src_line, RULE_const_object, 1);
    pns->nodes[0] = qx_obj_word(obj);
    return qx_parse_node_t(pns);
}

qx_parse_node_t make_node_const_object_optimised(parser_t *parser, size_t src_line, qx_obj_t obj) {
    if (qx_obj_is_small_int(obj)) {
        return qx_obj_word(obj);
    }
    return make_node_const_object(parser, src_line, obj);
}

bool is_int_obj(qx_obj_t o) { return qx_obj_is_small_int(o) || qx_obj_get_type(o) == &qx_type_int; }
bool is_number_obj(qx_obj_t o) { return is_int_obj(o) || qx_obj_is_float(o); }

// The number a node stands for, or null.
qx_obj_t node_number(qx_parse_node_t pn) {
    // Strings, tuples and tokens such as True give null, so an expression that uses them is not
    // folded as a number.
    if (qx_parse_node_is_small_int(pn)) {
        return qx_obj_from_word(pn);
    }
    if (qx_parse_node_is_struct_kind(pn, RULE_const_object)) {
        qx_obj_t o = qx_obj_from_word(qx_parse_node_struct(pn)->nodes[0]);
        if (is_number_obj(o)) {
            return o;
        }
    }
    return QX_OBJ_NULL;
}

// Bits of a small int's magnitude; big ints answer "too many" so that
// operations that could make them larger are never folded.
unsigned int_bits(qx_obj_t o) {
    if (!qx_obj_is_small_int(o)) {
        return FOLD_INT_BITS_MAX + 1;
    }
    // 5 has three bits, -1 has one and 0 has none.
    intptr_t v = QX_OBJ_SMALL_INT_VALUE(o);
    uintptr_t mag = v < 0 ? uintptr_t(-v) : uintptr_t(v);
    unsigned bits = 0;
    for (; mag != 0; mag >>= 1) {
        ++bits;
    }
    return bits;
}

// Whether lhs op rhs on ints is known to stay small enough to fold.
bool int_result_is_small(qx_binary_op_t op, qx_obj_t lhs, qx_obj_t rhs) {
    if (!is_int_obj(lhs) || !is_int_obj(rhs)) {
        return true;
    }
    unsigned a = int_bits(lhs);
    switch (op) {
        case QX_BINARY_OP_MULTIPLY:
            // A product needs at most the sum of its operands' bits: 255 * 255 counts 8 + 8 = 16
            // and folds. A big int already counts 129, which stops any product.
            return a + int_bits(rhs) <= FOLD_INT_BITS_MAX;
        case QX_BINARY_OP_LSHIFT: {
            // A negative count raises when folded, which leaves it to run time.
            qx_int_t count = qx_obj_is_small_int(rhs) ? QX_OBJ_SMALL_INT_VALUE(rhs) : qx_int_t(FOLD_INT_BITS_MAX);
            // 1 << 127 counts 1 + 127 = 128 bits and folds; 1 << 128 counts 129 and does not.
            return count < 0 || a + uint64_t(count) <= FOLD_INT_BITS_MAX;
        }
        case QX_BINARY_OP_POWER: {
            qx_int_t exp = qx_obj_is_small_int(rhs) ? QX_OBJ_SMALL_INT_VALUE(rhs) : qx_int_t(FOLD_INT_BITS_MAX);
            // 0, 1 and -1 stay small under any power, and an exponent of zero or less cannot give
            // a large int. 10 ** 20 counts 4 * 20 = 80 and folds; 10 ** 40 counts 160 and does
            // not.
            return exp <= 0 || a <= 1 || uint64_t(a) * uint64_t(exp) <= FOLD_INT_BITS_MAX;
        }
        default:
            return true;
    }
}

struct fold_op_t {
    bool is_binary;
    unsigned op;
};

// Runs one operation under a handler; null when it raised or its result
// is not a real number.
qx_obj_t try_fold(fold_op_t f, qx_obj_t lhs, qx_obj_t rhs) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) != 0) {
        // A keyboard interrupt or a reload that arrives meanwhile is the program's, not the fold's.
        if (!qx_obj_exception_match(nlr.ret_val, &qx_type_Exception)) {
            nlr_jump(nlr.ret_val);
        }
        return QX_OBJ_NULL;
    }
    qx_obj_t res = f.is_binary ? qx_binary_op(qx_binary_op_t(f.op), lhs, rhs) : qx_unary_op(qx_unary_op_t(f.op), lhs);
    nlr_pop();
    return is_number_obj(res) ? res : QX_OBJ_NULL;
}

// The operator tokens and the binary operators must be numbered in the same order from the pipe
// on, since the mapping is a plain shift.
qx_binary_op_t binary_op_of_token(qx_parse_node_t tok) {
    return qx_binary_op_t(qx_parse_node_leaf_arg(tok) - QX_TOKEN_OP_PIPE + QX_BINARY_OP_OR);
}

// Folds operand (op operand)* on the result stack.  `fixed_op` is the
// operator of the rules whose separators are not kept; otherwise operator
// tokens alternate with the operands.
qx_obj_t fold_binary_chain(const qx_parse_node_t *nodes, size_t n, int fixed_op) {
    // For 7 - 2 + 1 the nodes are 7, -, 2, +, 1 and the step is 2: folding from the left gives 5,
    // then 6. With a fixed operator the nodes are operands only and the step is 1.
    size_t step = fixed_op >= 0 ? 1 : 2;
    qx_obj_t acc = node_number(nodes[0]);
    for (size_t i = step; acc != QX_OBJ_NULL && i < n; i += step) {
        qx_obj_t rhs = node_number(nodes[i]);
        if (rhs == QX_OBJ_NULL) {
            return QX_OBJ_NULL;
        }
        qx_binary_op_t op = fixed_op >= 0 ? qx_binary_op_t(fixed_op) : binary_op_of_token(nodes[i - 1]);
        if (!int_result_is_small(op, acc, rhs)) {
            return QX_OBJ_NULL;
        }
        acc = try_fold({true, unsigned(op)}, acc, rhs);
    }
    return acc;
}

qx_obj_t fold_factor(const qx_parse_node_t *nodes) {
    qx_obj_t arg = node_number(nodes[1]);
    if (arg == QX_OBJ_NULL) {
        return QX_OBJ_NULL;
    }
    unsigned op;
    if (qx_parse_node_is_token_kind(nodes[0], QX_TOKEN_OP_PLUS)) {
        op = QX_UNARY_OP_POSITIVE;
    } else if (qx_parse_node_is_token_kind(nodes[0], QX_TOKEN_OP_MINUS)) {
        op = QX_UNARY_OP_NEGATIVE;
    } else {
        // What is neither plus nor minus is taken as inversion, which needs an int: ~1.5 is left
        // alone.
        if (!is_int_obj(arg)) {
            return QX_OBJ_NULL;
        }
        op = QX_UNARY_OP_INVERT;
    }
    return try_fold({false, op}, arg, QX_OBJ_NULL);
}

// errno.NAME, when NAME is a number (not a method) of the errno module.
qx_obj_t fold_errno_attr(const qx_parse_node_t *nodes, size_t n) {
    if (n != 2 || nodes[0] != qx_parse_node_new_leaf(QX_PARSE_NODE_ID, QX_QSTR_errno) ||
        !qx_parse_node_is_struct_kind(nodes[1], RULE_trailer_period)) {
        return QX_OBJ_NULL;
    }
    qx_obj_t module = qx_module_get_builtin(QX_QSTR_errno, true);
    if (module == QX_OBJ_NULL) {
        return QX_OBJ_NULL;
    }
    qx_obj_t dest[2] = {QX_OBJ_NULL, QX_OBJ_NULL};
    qx_load_method_maybe(module, qstr(qx_parse_node_leaf_arg(qx_parse_node_struct(nodes[1])->nodes[0])), dest);
    // A name the module lacks stays an attribute load, so it raises AttributeError when run.
    if (dest[0] == QX_OBJ_NULL || dest[1] != QX_OBJ_NULL || !is_number_obj(dest[0])) {
        return QX_OBJ_NULL;
    }
    return dest[0];
}

// Folds a finished numeric rule; null when it does not fold.
qx_obj_t fold_constants(size_t rule_id, const qx_parse_node_t *nodes, size_t n) {
    // Rules with one possible operator leave only operands on the stack. Shift, arithmetic and
    // term rules can mix operators, so -1 asks for the operator nodes between the operands.
    switch (rule_id) {
        case RULE_expr: return fold_binary_chain(nodes, n, QX_BINARY_OP_OR);
        case RULE_xor_expr: return fold_binary_chain(nodes, n, QX_BINARY_OP_XOR);
        case RULE_and_expr: return fold_binary_chain(nodes, n, QX_BINARY_OP_AND);
        case RULE_power: return fold_binary_chain(nodes, n, QX_BINARY_OP_POWER);
        case RULE_shift_expr:
        case RULE_arith_expr:
        case RULE_term: return fold_binary_chain(nodes, n, -1);
        case RULE_factor_2: return fold_factor(nodes);
        case RULE_atom_expr_normal: return fold_errno_attr(nodes, n);
        default: return QX_OBJ_NULL;
    }
}

bool all_const(const qx_parse_node_t *nodes, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (!qx_parse_node_is_const(nodes[i])) {
            return false;
        }
    }
    return true;
}

// Pops the n constant items on top of the result stack into a tuple node.
void push_const_tuple(parser_t *parser, size_t src_line, size_t n) {
    // Converts all items before popping, because giving a node back lets the next allocation
    // overwrite it. Popping from the last item down lets each node in turn be the end of the
    // chunk, so the tuple's own node can reuse the space.
    qx_parse_node_t *nodes = &parser->result_stack[parser->result_stack_top - n];
    qx_obj_t *items = m_new<qx_obj_t>(n);
    for (size_t i = 0; i < n; ++i) {
        items[i] = qx_parse_node_convert_to_obj(nodes[i]);
    }
    qx_obj_t tuple = qx_obj_new_tuple(n, items);
    m_free(items);
    for (size_t i = n; i > 0; --i) {
        give_back_node(parser, pop_result(parser));
    }
    push_result_node(parser, make_node_const_object(parser, src_line, tuple));
}

// or/and chains: constants decide or drop out.
size_t fold_logic_chain(qx_parse_node_t *nodes, size_t n, bool is_or) {
    // In 0 or x or 5 or y, 0 is neutral and dropped, x is kept, and 5 decides and ends the chain,
    // leaving x and 5. The last operand is kept even when neutral, because x or 0 can have the
    // value 0; so at least one node remains.
    size_t kept = 0;
    for (size_t i = 0; i < n; ++i) {
        qx_parse_node_t pn = nodes[i];
        bool last = i + 1 == n;
        bool decides = is_or ? qx_parse_node_is_const_true(pn) : qx_parse_node_is_const_false(pn);
        bool neutral = is_or ? qx_parse_node_is_const_false(pn) : qx_parse_node_is_const_true(pn);
        if (!last && neutral) {
            continue;
        }
        nodes[kept++] = pn;
        if (decides) {
            break;
        }
    }
    return kept;
}

[[noreturn]] void raise_syntax_error_at(qx_lexer_t *lex, size_t line, const qx_obj_type_t *type, qx_rom_error_text_t msg) {
    qx_obj_t exc = qx_obj_new_exception_msg(type, msg);
    qx_obj_exception_add_traceback(exc, lex->source_name, line, QX_QSTRnull);
    nlr_jump(exc);
}

[[noreturn]] void raise_syntax_error(parser_t *parser) {
    qx_lexer_t *lex = parser->lexer;
    switch (lex->tok_kind) {
        case QX_TOKEN_INDENT:
            raise_syntax_error_at(lex, lex->tok_line, &qx_type_IndentationError, QX_ERROR_TEXT("unexpected indent"));
        case QX_TOKEN_DEDENT_MISMATCH:
            raise_syntax_error_at(lex, lex->tok_line, &qx_type_IndentationError,
                                  QX_ERROR_TEXT("unindent doesn't match any outer indent level"));
        case QX_TOKEN_MALFORMED_FSTRING:
            raise_syntax_error_at(lex, lex->tok_line, &qx_type_SyntaxError, QX_ERROR_TEXT("malformed f-string"));
        default:
            raise_syntax_error_at(lex, lex->tok_line, &qx_type_SyntaxError, QX_ERROR_TEXT("invalid syntax"));
    }
}

// `X = const(v)`: binds X to v.  Returns true when the statement was
// replaced (by `pass` for a private name, by `X = v` otherwise).
bool apply_const_definition(parser_t *parser, size_t src_line) {
    // Looks at the statement's two results, the target below the value. For X: int = const(5) the
    // value is the second child of the annotation node, and the annotation does not reach the new
    // statement.
    qx_parse_node_t target = peek_result(parser, 1);
    qx_parse_node_t value = peek_result(parser, 0);
    if (qx_parse_node_is_struct_kind(value, RULE_annassign)) {
        value = qx_parse_node_struct(value)->nodes[1];
    }
    if (!qx_parse_node_is_id(target) || !qx_parse_node_is_struct_kind(value, RULE_atom_expr_normal)) {
        return false;
    }
    const qx_parse_node_struct_t *call = qx_parse_node_struct(value);
    if (qx_parse_node_struct_num_nodes(call) != 2 ||
        call->nodes[0] != qx_parse_node_new_leaf(QX_PARSE_NODE_ID, QX_QSTR_const) ||
        !qx_parse_node_is_struct_kind(call->nodes[1], RULE_trailer_paren)) {
        return false;
    }
    qx_parse_node_t arg = qx_parse_node_struct(call->nodes[1])->nodes[0];
    if (!qx_parse_node_is_const(arg)) {
        // By now the shape is const(...), so an argument that did not fold is an error and not an
        // ordinary call.
        raise_syntax_error_at(parser->lexer, call->source_line, &qx_type_SyntaxError, QX_ERROR_TEXT("not a constant"));
    }
    qstr id = qstr(qx_parse_node_leaf_arg(target));
    // From here on token_result replaces the name wherever it is an atom, in whatever scope; uses
    // earlier in the source are not changed.
    qx_map_lookup(&parser->consts, QX_OBJ_NEW_QSTR(id), QX_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = qx_parse_node_convert_to_obj(arg);
    // Popped without give_back_node, because arg may lie in the chunk beneath the call node and is
    // still used below.
    pop_result(parser);
    pop_result(parser);
    // A name with a leading underscore gets no store from this statement, as its later uses are
    // replaced while parsing.
    if (qstr_str(id)[0] == '_') {
        push_result_node(parser, qx_parse_node_t(new_struct_node(parser, src_line, RULE_pass_stmt, 0)));
        return true;
    }
    qx_parse_node_struct_t *pns = new_struct_node(parser, src_line, RULE_expr_stmt, 2);
    pns->nodes[0] = target;
    pns->nodes[1] = arg;
    push_result_node(parser, qx_parse_node_t(pns));
    return true;
}

void push_folded(parser_t *parser, size_t n, qx_obj_t value) {
    // The operands leave the stack only; their chunk memory stays until the tree is cleared.
    parser->result_stack_top -= n;
    push_result_node(parser, make_node_const_object_optimised(parser, 0, value));
}

// Builds the node of a finished rule from its n results, folding on the way.
void push_result_rule(parser_t *parser, size_t src_line, size_t rule_id, size_t n) {
    // nodes points at the n results in source order. A case that returns has left the replacement
    // on the stack; a break goes on to build the node.
    qx_parse_node_t *nodes = &parser->result_stack[parser->result_stack_top - n];
    switch (rule_id) {
        case RULE_atom_paren:
            // (a) leaves a on the stack and makes no node. () keeps an atom_paren with a null
            // child, which counts as the empty tuple, and (a, b) with names keeps one around its
            // testlist_comp.
            if (!qx_parse_node_is_null(nodes[0]) && !qx_parse_node_is_struct_kind(nodes[0], RULE_testlist_comp)) {
                return;
            }
            break;
        case RULE_testlist_comp:
            // For (x,) the second part only records the trailing comma, so it is dropped and the
            // node has one child.
            if (qx_parse_node_is_struct_kind(nodes[1], RULE_testlist_comp_3b)) {
                pop_result(parser);
                n = 1;
            } else if (qx_parse_node_is_struct_kind(nodes[1], RULE_testlist_comp_3c)) {
                // testlist_comp_3c left the same node on the stack twice. One copy is popped and
                // the other becomes the result, retagged in its low eight bits with its child
                // count kept.
                qx_parse_node_t pn = pop_result(parser);
                auto *pns = const_cast<qx_parse_node_struct_t *>(qx_parse_node_struct(pn));
                pns->kind_num_nodes = RULE_testlist_comp | (pns->kind_num_nodes & ~uintptr_t(0xff));
                return;
            }
            // Only directly inside parentheses may the items become a tuple; the same rule inside
            // a list display must keep its items.
            if (parser->rule_stack_top > 0 && peek_rule(parser, 0) == RULE_atom_paren && all_const(nodes, n)) {
                push_const_tuple(parser, src_line, n);
                return;
            }
            break;
        case RULE_testlist_comp_3c:
            // The first item lies just below this rule's results and is taken in as well: (1, 2,
            // 3) arrives with n = 2 and goes on with three nodes.
            n += 1;
            nodes -= 1;
            if (parser->rule_stack_top >= 3 && peek_rule(parser, 0) == RULE_testlist_comp_3b &&
                peek_rule(parser, 1) == RULE_testlist_comp && peek_rule(parser, 2) == RULE_atom_paren &&
                all_const(nodes, n)) {
                // The tuple stands for the whole content of the parentheses, so the two rules in
                // between are dropped without running, and atom_paren finds the one result it
                // expects.
                parser->rule_stack_top -= 2;
                push_const_tuple(parser, src_line, n);
                return;
            }
            break;
        case RULE_or_test:
        case RULE_and_test: {
            size_t kept = fold_logic_chain(nodes, n, rule_id == RULE_or_test);
            // The kept nodes were moved to the front, so lowering the top drops exactly the rest.
            // A single one left is the value of the expression and needs no node.
            parser->result_stack_top -= n - kept;
            n = kept;
            if (n == 1) {
                return;
            }
            break;
        }
        case RULE_not_test_2:
            if (qx_parse_node_is_const_false(nodes[0]) || qx_parse_node_is_const_true(nodes[0])) {
                bool was_false = qx_parse_node_is_const_false(nodes[0]);
                pop_result(parser);
                push_result_node(parser, qx_parse_node_new_leaf(QX_PARSE_NODE_TOKEN, was_false ? QX_TOKEN_KW_TRUE : QX_TOKEN_KW_FALSE));
                return;
            }
            break;
        case RULE_expr_stmt:
            if (!qx_parse_node_is_null(nodes[1]) && apply_const_definition(parser, src_line)) {
                return;
            }
            break;
        case RULE_testlist_star_expr:
        case RULE_testlist:
        case RULE_subscriptlist:
            // x = 1, 2 and a[1, 2] get their tuple here, without parentheses.
            if (all_const(nodes, n)) {
                push_const_tuple(parser, src_line, n);
                return;
            }
            break;
        default:
            if (qx_obj_t folded = fold_constants(rule_id, nodes, n); folded != QX_OBJ_NULL) {
                push_folded(parser, n, folded);
                return;
            }
            break;
    }
    qx_parse_node_struct_t *pns = new_struct_node(parser, src_line, rule_id, n);
    for (size_t i = n; i > 0; --i) {
        pns->nodes[i - 1] = pop_result(parser);
    }
    // The extra copy fills the slot of the first item, which was taken into this node, so the
    // enclosing testlist_comp still finds two results.
    if (rule_id == RULE_testlist_comp_3c) {
        push_result_node(parser, qx_parse_node_t(pns));
    }
    push_result_node(parser, qx_parse_node_t(pns));
}

// Must run before the lexer moves on, because text points into the lexer's buffer for the current
// token.
qx_parse_node_t token_result(parser_t *parser, size_t rule_id) {
    qx_lexer_t *lex = parser->lexer;
    const char *text = lex->vstr.buf;
    size_t len = lex->vstr.len;
    switch (lex->tok_kind) {
        case QX_TOKEN_NAME: {
            qstr id = qstr_from_strn(text, len);
            // Only a name used as an atom is replaced; the X in obj.X comes through another rule
            // and stays a name.
            if (rule_id == RULE_atom) {
                qx_map_elem_t *elem = qx_map_lookup(&parser->consts, QX_OBJ_NEW_QSTR(id), QX_MAP_LOOKUP);
                if (elem != nullptr) {
                    return make_node_const_object_optimised(parser, lex->tok_line, elem->value);
                }
            }
            return qx_parse_node_new_leaf(QX_PARSE_NODE_ID, id);
        }
        case QX_TOKEN_INTEGER:
            return make_node_const_object_optimised(parser, lex->tok_line, qx_parse_num_integer(text, len, 0, lex));
        case QX_TOKEN_FLOAT_OR_IMAG:
            return make_node_const_object(parser, lex->tok_line, qx_parse_num_decimal(text, len, true, false, lex));
        case QX_TOKEN_STRING: {
            // Up to ten bytes are interned in any case. A longer string uses an interned copy only
            // if there already is one and otherwise becomes an object of its own, which keeps long
            // literals out of the string pool.
            qstr qst = len <= SHORT_STRING_MAX ? qstr_from_strn(text, len) : qstr_find_strn(text, len);
            if (qst != QX_QSTRnull) {
                return qx_parse_node_new_leaf(QX_PARSE_NODE_STRING, qst);
            }
            return make_node_const_object(parser, lex->tok_line, qx_obj_new_str(text, len));
        }
        case QX_TOKEN_BYTES:
            return make_node_const_object(parser, lex->tok_line, qx_obj_new_bytes(reinterpret_cast<const uint8_t *>(text), len));
        default:
            return qx_parse_node_new_leaf(QX_PARSE_NODE_TOKEN, lex->tok_kind);
    }
}

void push_result_token(parser_t *parser, size_t rule_id) { push_result_node(parser, token_result(parser, rule_id)); }

bool token_matches(const parser_t *parser, uint16_t arg) {
    return parser->lexer->tok_kind == (arg & RULE_ARG_ARG_MASK);
}

bool is_token_arg(uint16_t arg) { return (arg & RULE_ARG_KIND_MASK) == RULE_ARG_TOK; }

// One step of an OR rule; returns the new backtrack flag.
bool step_or(parser_t *parser, size_t rule_id, size_t i, size_t src_line, bool backtrack) {
    // Coming back with i > 0 and no backtrack means the alternative tried last has matched and
    // left its result, so the rule is done.
    if (i > 0 && !backtrack) {
        return false;
    }
    const uint16_t *args = get_rule_arg(rule_id);
    size_t n = rule_act_table[rule_id] & RULE_ACT_ARG_MASK;
    for (; i < n; ++i) {
        if (is_token_arg(args[i])) {
            if (token_matches(parser, args[i])) {
                push_result_token(parser, rule_id);
                qx_lexer_to_next(parser->lexer);
                return false;
            }
        } else {
            // The last alternative needs no return to this rule: whether it matches or fails is
            // also the answer of the OR, and the rule stack stays lower.
            if (i + 1 < n) {
                push_rule(parser, src_line, rule_id, i + 1);
            }
            push_rule_from_arg(parser, args[i]);
            return false;
        }
    }
    return true;
}

// Replaces a finished expression statement that is only a constant by pass.
bool drop_lone_constant(parser_t *parser, size_t src_line, qx_parse_input_kind_t input_kind) {
    // Single input, which Python uses for interactive lines, keeps the constant because its value
    // is echoed. A non-null second result means the statement is more than an expression.
    if (input_kind == QX_PARSE_SINGLE_INPUT || !qx_parse_node_is_null(peek_result(parser, 0))) {
        return false;
    }
    qx_parse_node_t pn = peek_result(parser, 1);
    // A docstring or a bare 5 qualifies; a bare name does not, because loading it can raise
    // NameError.
    bool lone = (qx_parse_node_is_leaf(pn) && !qx_parse_node_is_id(pn)) || qx_parse_node_is_struct_kind(pn, RULE_const_object);
    if (!lone) {
        return false;
    }
    pop_result(parser);
    pop_result(parser);
    push_result_node(parser, qx_parse_node_t(new_struct_node(parser, src_line, RULE_pass_stmt, 0)));
    return true;
}

void finish_and(parser_t *parser, size_t rule_id, size_t src_line, qx_parse_input_kind_t input_kind) {
    if (rule_id == RULE_expr_stmt && drop_lone_constant(parser, src_line, input_kind)) {
        return;
    }
    const uint16_t *args = get_rule_arg(rule_id);
    uint8_t act = rule_act_table[rule_id];
    size_t n = act & RULE_ACT_ARG_MASK;
    size_t num_results = 0;
    size_t num_not_nil = 0;
    // Counts the results from the last argument to the first, as they lie on the stack. A rule
    // argument has left one, null for a missing optional part; a token has left one only if it was
    // a name.
    for (size_t x = n; x > 0; --x) {
        uint16_t arg = args[x - 1];
        if (is_token_arg(arg)) {
            if ((arg & RULE_ARG_ARG_MASK) == QX_TOKEN_NAME) {
                ++num_results;
                ++num_not_nil;
            }
        } else {
            num_not_nil += !qx_parse_node_is_null(peek_result(parser, num_results));
            ++num_results;
        }
    }
    // With a single non-null result the rule adds nothing, so that result stands for it: a and
    // null give just a. The loop removes them all and keeps the one.
    if (num_not_nil == 1 && (act & RULE_ACT_ALLOW_IDENT)) {
        qx_parse_node_t pn = QX_PARSE_NODE_NULL;
        for (size_t x = 0; x < num_results; ++x) {
            qx_parse_node_t p = pop_result(parser);
            if (!qx_parse_node_is_null(p)) {
                pn = p;
            }
        }
        push_result_node(parser, pn);
        return;
    }
    // Adds a null child at the end, so the node has one child more than the grammar gives it.
    if (act & RULE_ACT_ADD_BLANK) {
        push_result_node(parser, QX_PARSE_NODE_NULL);
        ++num_results;
    }
    push_result_rule(parser, src_line, rule_id, num_results);
}

// backtrack means the rule failed before matching anything, so another choice may still fit;
// syntax_error means it failed after it had begun.
enum class step_t { next, backtrack, syntax_error };

step_t step_and(parser_t *parser, size_t rule_id, size_t i, size_t src_line, bool backtrack, qx_parse_input_kind_t input_kind) {
    const uint16_t *args = get_rule_arg(rule_id);
    size_t n = rule_act_table[rule_id] & RULE_ACT_ARG_MASK;
    // The rule was pushed back with the index after the argument, so the one that failed is i - 1.
    // A missing optional part leaves a null, which keeps the children at fixed positions.
    if (backtrack) {
        if ((args[i - 1] & RULE_ARG_KIND_MASK) != RULE_ARG_OPT_RULE) {
            return i == 1 ? step_t::backtrack : step_t::syntax_error;
        }
        push_result_node(parser, QX_PARSE_NODE_NULL);
    }
    for (; i < n; ++i) {
        if (!is_token_arg(args[i])) {
            // The rule goes back first and its argument's rule on top, so it resumes at i + 1 once
            // that one is done.
            push_rule(parser, src_line, rule_id, i + 1);
            push_rule_from_arg(parser, args[i]);
            return step_t::next;
        }
        if (!token_matches(parser, args[i])) {
            return i == 0 ? step_t::backtrack : step_t::syntax_error;
        }
        // Other tokens leave no result, since the rule id already implies them.
        if ((args[i] & RULE_ARG_ARG_MASK) == QX_TOKEN_NAME) {
            push_result_token(parser, rule_id);
        }
        qx_lexer_to_next(parser->lexer);
    }
    finish_and(parser, rule_id, src_line, input_kind);
    return step_t::next;
}

// `failed` is the index of the element that did not match.
step_t finish_list(parser_t *parser, size_t rule_id, size_t failed, size_t src_line) {
    const uint16_t *args = get_rule_arg(rule_id);
    size_t form = rule_act_table[rule_id] & RULE_ACT_ARG_MASK;
    if (failed == 0) {
        return step_t::backtrack;
    }
    bool had_trailing_sep = false;
    // With separators, even indexes are items, so a failure at an even index comes right after a
    // separator. Form 3 takes it as a trailing one, form 1 refuses it.
    if (form != 2 && (failed & 1) == 0) {
        if (form == 1) {
            return step_t::syntax_error;
        }
        had_trailing_sep = true;
    }
    size_t num_results;
    if (form == 2) {
        num_results = failed;
    } else {
        // a, b, fails at 4, giving (4 + 1) / 2 = 2 items and 2 separators. a + b fails at 3,
        // giving 2 items and 1 separator. Separators count only when a rule matched them, as
        // tokens leave no result.
        size_t items = (failed + 1) / 2;
        size_t seps = failed / 2;
        num_results = items + (is_token_arg(args[1]) ? 0 : seps);
    }
    // A lone item stands for itself without a node. With a trailing separator it does not, so that
    // a, can still be told from a.
    if (num_results == 1 && !had_trailing_sep) {
        return step_t::next;
    }
    push_result_rule(parser, src_line, rule_id, num_results);
    return step_t::next;
}

step_t step_list(parser_t *parser, size_t rule_id, size_t i, size_t src_line, bool backtrack) {
    if (backtrack) {
        return finish_list(parser, rule_id, i - 1, src_line);
    }
    const uint16_t *args = get_rule_arg(rule_id);
    // This is 1 for forms 1 and 3, which makes odd indexes separators, and 0 for form 2, where
    // each element is an item.
    size_t alternate = rule_act_table[rule_id] & 1;
    for (;;) {
        bool is_sep = (i & alternate) != 0;
        uint16_t arg = args[is_sep ? 1 : 0];
        if (!is_token_arg(arg)) {
            push_rule(parser, src_line, rule_id, i + 1);
            push_rule_from_arg(parser, arg);
            return step_t::next;
        }
        if (!token_matches(parser, arg)) {
            return finish_list(parser, rule_id, i, src_line);
        }
        if (!is_sep) {
            push_result_token(parser, rule_id);
        }
        qx_lexer_to_next(parser->lexer);
        ++i;
    }
}

void run_parser(parser_t *parser, qx_parse_input_kind_t input_kind) {
    bool backtrack = false;
    while (parser->rule_stack_top > 0) {
        // The entry comes off before its step, which pushes it back if it has more to do.
        // backtrack carries the outcome of one step to whichever rule is popped next.
        rule_stack_t rs = parser->rule_stack[--parser->rule_stack_top];
        size_t rule_id = rs.rule_id;
        step_t step;
        switch (rule_act_table[rule_id] & RULE_ACT_KIND_MASK) {
            case RULE_ACT_OR:
                backtrack = step_or(parser, rule_id, rs.arg_i, rs.src_line, backtrack);
                continue;
            case RULE_ACT_AND:
                step = step_and(parser, rule_id, rs.arg_i, rs.src_line, backtrack, input_kind);
                break;
            default:
                step = step_list(parser, rule_id, rs.arg_i, rs.src_line, backtrack);
                break;
        }
        if (step == step_t::syntax_error) {
            raise_syntax_error(parser);
        }
        backtrack = step == step_t::backtrack;
    }
}

// Indexed by the input kind, so the order must follow the values of qx_parse_input_kind_t.
constexpr uint8_t start_rules[] = {RULE_single_input, RULE_file_input, RULE_eval_input};

}  // namespace

// Runs the start rule for input_kind over the lexer's tokens. The returned tree owns its chunks,
// which the caller releases with qx_parse_tree_clear.
qx_parse_tree_t qx_parse(qx_lexer_t *lex, qx_parse_input_kind_t input_kind) {
    lexer_free_callback_t on_jump;
    on_jump.lexer = lex;
    // Pushed before anything here that can raise, so that an exception frees the lexer. on_jump
    // lives in this frame, so it must be popped before the return.
    nlr_push_jump_callback(&on_jump.node, free_lexer_on_jump);

    parser_t parser{};
    parser.lexer = lex;
    parser.rule_stack_alloc = RULE_STACK_INIT;
    parser.rule_stack = static_cast<rule_stack_t *>(alloc_stack(&parser.rule_stack_alloc, sizeof(rule_stack_t)));
    parser.result_stack_alloc = RESULT_STACK_INIT;
    parser.result_stack = static_cast<qx_parse_node_t *>(alloc_stack(&parser.result_stack_alloc, sizeof(qx_parse_node_t)));
    if (parser.rule_stack == nullptr || parser.result_stack == nullptr) {
        qx_raise_msg(&qx_type_MemoryError, QX_ERROR_TEXT("Unable to init parser"));
    }
    qx_map_init(&parser.consts, 0);

    push_rule(&parser, lex->tok_line, start_rules[input_kind], 0);
    run_parser(&parser, input_kind);

    // Puts the last chunk on the tree's list so that the tree owns it. Trimming does not move it,
    // so the node addresses on the result stack still hold.
    chain_current_chunk(&parser);
    // An empty rule stack alone does not mean success: the start rule may have failed, or input
    // may remain after it.
    if (lex->tok_kind != QX_TOKEN_END || parser.result_stack_top != 1) {
        raise_syntax_error(&parser);
    }
    parser.tree.root = parser.result_stack[0];

    m_free(parser.rule_stack);
    m_free(parser.result_stack);
    qx_map_deinit(&parser.consts);
    nlr_pop_jump_callback(true);
    return parser.tree;
}

void qx_parse_tree_clear(qx_parse_tree_t *tree) {
    qx_parse_chunk_t *chunk = tree->chunk;
    while (chunk != nullptr) {
        // next has to be read before the chunk that holds it is freed.
        qx_parse_chunk_t *next = chunk->union_.next;
        m_free(chunk);
        chunk = next;
    }
    tree->chunk = nullptr;
    tree->root = QX_PARSE_NODE_NULL;
}

// Lets a caller loop over a list that may have been reduced to its only item: null gives 0 nodes,
// a node of kind rule gives its children, and anything else gives 1 with nodes pointing at pn
// itself, which must then outlive the loop.
size_t qx_parse_node_extract_list(qx_parse_node_t *pn, uintptr_t rule, qx_parse_node_t **nodes) {
    if (qx_parse_node_is_null(*pn)) {
        *nodes = nullptr;
        return 0;
    }
    if (qx_parse_node_is_struct_kind(*pn, rule)) {
        auto *pns = const_cast<qx_parse_node_struct_t *>(qx_parse_node_struct(*pn));
        *nodes = pns->nodes;
        return qx_parse_node_struct_num_nodes(pns);
    }
    *nodes = pn;
    return 1;
}

bool qx_parse_node_is_const(qx_parse_node_t pn) {
    if (qx_parse_node_is_small_int(pn) || qx_parse_node_leaf_kind(pn) == QX_PARSE_NODE_STRING) {
        return true;
    }
    if (qx_parse_node_is_token(pn)) {
        uintptr_t k = qx_parse_node_leaf_arg(pn);
        return k == QX_TOKEN_ELLIPSIS || k == QX_TOKEN_KW_FALSE || k == QX_TOKEN_KW_NONE || k == QX_TOKEN_KW_TRUE;
    }
    if (qx_parse_node_is_struct_kind(pn, RULE_const_object)) {
        return true;
    }
    // () is the parenthesis form that keeps a null child, and it stands for the empty tuple.
    return qx_parse_node_is_struct_kind(pn, RULE_atom_paren) && qx_parse_node_is_null(qx_parse_node_struct(pn)->nodes[0]);
}

// Expects a node that qx_parse_node_is_const accepts, because whatever is not recognised ends up
// as the empty tuple. Small ints and interned strings have the same word as node and as object, so
// they need no conversion.
qx_obj_t qx_parse_node_convert_to_obj(qx_parse_node_t pn) {
    if (qx_parse_node_is_small_int(pn) || qx_parse_node_leaf_kind(pn) == QX_PARSE_NODE_STRING) {
        return qx_obj_from_word(pn);
    }
    if (qx_parse_node_is_token(pn)) {
        switch (qx_parse_node_leaf_arg(pn)) {
            case QX_TOKEN_ELLIPSIS: return qx_const_ellipsis;
            case QX_TOKEN_KW_FALSE: return qx_const_false;
            case QX_TOKEN_KW_TRUE: return qx_const_true;
            default: return qx_const_none;
        }
    }
    if (qx_parse_node_is_struct_kind(pn, RULE_const_object)) {
        return qx_obj_from_word(qx_parse_node_struct(pn)->nodes[0]);
    }
    return qx_obj_new_tuple(0, nullptr);
}

// A node that is not constant is neither false nor true here, so fold_logic_chain keeps it.
bool qx_parse_node_is_const_false(qx_parse_node_t pn) {
    return qx_parse_node_is_const(pn) && !qx_obj_is_true(qx_parse_node_convert_to_obj(pn));
}

bool qx_parse_node_is_const_true(qx_parse_node_t pn) {
    return qx_parse_node_is_const(pn) && qx_obj_is_true(qx_parse_node_convert_to_obj(pn));
}
