/*
 * The parse tree: what the parser hands to the compiler.
 *
 * A parse node is one word.  0 is the null node (an absent optional part);
 * other words are leaves tagged in their low bits (a small int is its own
 * object word, an identifier or a string constant carries an interned
 * string number, a token carries its kind) or, with low bits 00, point at a
 * rule node {line, rule id | child count << 8, children}.  A constant that
 * fits no leaf is a RULE_const_object node holding one object word.
 *
 * Rule nodes live in chunks chained from the tree; the tree owns them until
 * qx_parse_tree_clear.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/grammar.h"
#include "py/lexer.h"
#include "py/obj.h"

using qx_parse_node_t = uintptr_t;

inline constexpr qx_parse_node_t QX_PARSE_NODE_NULL = 0;
inline constexpr uintptr_t QX_PARSE_NODE_SMALL_INT = 0x1;
inline constexpr uintptr_t QX_PARSE_NODE_ID = 0x2;
inline constexpr uintptr_t QX_PARSE_NODE_STRING = 0x6;
inline constexpr uintptr_t QX_PARSE_NODE_TOKEN = 0xa;

struct qx_parse_node_struct_t {
    uint32_t source_line;
    uintptr_t kind_num_nodes;
    qx_parse_node_t nodes[];
};

inline bool qx_parse_node_is_null(qx_parse_node_t pn) { return pn == QX_PARSE_NODE_NULL; }
inline bool qx_parse_node_is_leaf(qx_parse_node_t pn) { return (pn & 3) != 0; }
inline bool qx_parse_node_is_struct(qx_parse_node_t pn) { return pn != QX_PARSE_NODE_NULL && (pn & 3) == 0; }
inline bool qx_parse_node_is_small_int(qx_parse_node_t pn) { return (pn & 1) != 0; }
inline uintptr_t qx_parse_node_leaf_kind(qx_parse_node_t pn) { return pn & 0xf; }
inline uintptr_t qx_parse_node_leaf_arg(qx_parse_node_t pn) { return pn >> 4; }
inline intptr_t qx_parse_node_leaf_small_int(qx_parse_node_t pn) { return intptr_t(pn) >> 1; }
inline bool qx_parse_node_is_id(qx_parse_node_t pn) { return (pn & 0xf) == QX_PARSE_NODE_ID; }
inline bool qx_parse_node_is_token(qx_parse_node_t pn) { return (pn & 0xf) == QX_PARSE_NODE_TOKEN; }
inline bool qx_parse_node_is_token_kind(qx_parse_node_t pn, qx_token_kind_t k) {
    return pn == ((uintptr_t(k) << 4) | QX_PARSE_NODE_TOKEN);
}
inline qx_parse_node_t qx_parse_node_new_leaf(uintptr_t kind, uintptr_t arg) { return kind | (arg << 4); }

inline const qx_parse_node_struct_t *qx_parse_node_struct(qx_parse_node_t pn) {
    return reinterpret_cast<const qx_parse_node_struct_t *>(pn);
}
inline uintptr_t qx_parse_node_struct_kind(const qx_parse_node_struct_t *pns) { return pns->kind_num_nodes & 0xff; }
inline size_t qx_parse_node_struct_num_nodes(const qx_parse_node_struct_t *pns) { return pns->kind_num_nodes >> 8; }
inline bool qx_parse_node_is_struct_kind(qx_parse_node_t pn, uintptr_t rule) {
    return qx_parse_node_is_struct(pn) && qx_parse_node_struct_kind(qx_parse_node_struct(pn)) == rule;
}

struct qx_parse_chunk_t {
    size_t alloc;
    union {
        size_t used;
        qx_parse_chunk_t *next;
    } union_;
    uint8_t data[];
};

struct qx_parse_tree_t {
    qx_parse_node_t root;
    qx_parse_chunk_t *chunk;
};

enum qx_parse_input_kind_t {
    QX_PARSE_SINGLE_INPUT = 0,
    QX_PARSE_FILE_INPUT = 1,
    QX_PARSE_EVAL_INPUT = 2,
};

// Parses the whole token stream; always frees the lexer.
qx_parse_tree_t qx_parse(qx_lexer_t *lex, qx_parse_input_kind_t input_kind);
void qx_parse_tree_clear(qx_parse_tree_t *tree);

// 0 for a null node; a node of `rule` gives its children; any other node is
// a list of one.
size_t qx_parse_node_extract_list(qx_parse_node_t *pn, uintptr_t rule, qx_parse_node_t **nodes);

bool qx_parse_node_is_const(qx_parse_node_t pn);
bool qx_parse_node_is_const_false(qx_parse_node_t pn);
bool qx_parse_node_is_const_true(qx_parse_node_t pn);
// The object of a constant node (qx_parse_node_is_const must hold).
qx_obj_t qx_parse_node_convert_to_obj(qx_parse_node_t pn);
