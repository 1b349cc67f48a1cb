/*
 * An intrusive pairing heap: each member object starts with a node, so the
 * heap allocates nothing. A node's `next` is its next sibling, or, for the
 * last child, its parent's address with bit 0 set; null means the node is
 * in no heap. Ordering is a less-than function given to each operation.
 */
#pragma once

#include <cstdint>

#include "py/obj.h"

struct qx_pairheap_t {
    qx_obj_base_t base;
    qx_pairheap_t* child;
    qx_pairheap_t* child_last;
    qx_pairheap_t* next;
};

using qx_pairheap_lt_t = bool (*)(qx_pairheap_t* a, qx_pairheap_t* b);

inline void qx_pairheap_init_node(qx_pairheap_t* node) {
    node->child = nullptr;
    node->child_last = nullptr;
    node->next = nullptr;
}

// Each answers the new root (null for an empty heap).
qx_pairheap_t* qx_pairheap_meld(qx_pairheap_lt_t lt, qx_pairheap_t* heap1, qx_pairheap_t* heap2);
qx_pairheap_t* qx_pairheap_pairing(qx_pairheap_lt_t lt, qx_pairheap_t* child);
qx_pairheap_t* qx_pairheap_delete(qx_pairheap_lt_t lt, qx_pairheap_t* heap, qx_pairheap_t* node);
