/*
 * Pairing-heap operations. Meld links two roots; deleting a root pairs its
 * children in one left-to-right pass; deleting an inner node splices the
 * pairing of its children into its place among its siblings.
 */
#include "py/pairheap.h"

namespace {

bool is_parent_mark(const qx_pairheap_t* p) {
    return (reinterpret_cast<uintptr_t>(p) & 1) != 0;
}

// Bit 0 is free for the mark because a node holds pointers, which keep its address even.
qx_pairheap_t* mark_parent(qx_pairheap_t* p) {
    return reinterpret_cast<qx_pairheap_t*>(reinterpret_cast<uintptr_t>(p) | 1);
}

qx_pairheap_t* unmark(qx_pairheap_t* p) {
    return reinterpret_cast<qx_pairheap_t*>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t{1});
}

// The end of a sibling list: none, or the parent mark.
bool is_end(const qx_pairheap_t* p) {
    return p == nullptr || is_parent_mark(p);
}

}  // namespace

// Both arguments must be roots. On a tie heap2 becomes the root, since only a strict less-than
// keeps heap1 on top.
qx_pairheap_t* qx_pairheap_meld(qx_pairheap_lt_t lt, qx_pairheap_t* heap1, qx_pairheap_t* heap2) {
    if (heap1 == nullptr) {
        return heap2;
    }
    if (heap2 == nullptr) {
        return heap1;
    }
    if (lt(heap1, heap2)) {
        // The loser goes last here. child_last is read only when child is set, so a leftover value
        // in it does no harm.
        if (heap1->child == nullptr) {
            heap1->child = heap2;
        } else {
            heap1->child_last->next = heap2;
        }
        heap1->child_last = heap2;
        heap2->next = mark_parent(heap1);
        return heap1;
    }
    // The loser goes first here, so child_last changes only when there was no child before.
    heap1->next = heap2->child;
    heap2->child = heap1;
    if (heap1->next == nullptr) {
        heap2->child_last = heap1;
        heap1->next = mark_parent(heap2);
    }
    return heap2;
}

// Children a b c d e give meld(a, b), then that with meld(c, d), then that with e. Each next is
// read before it is cleared.
qx_pairheap_t* qx_pairheap_pairing(qx_pairheap_lt_t lt, qx_pairheap_t* child) {
    qx_pairheap_t* heap = nullptr;
    while (!is_end(child)) {
        qx_pairheap_t* n1 = child;
        child = n1->next;
        n1->next = nullptr;
        if (!is_end(child)) {
            qx_pairheap_t* n2 = child;
            child = n2->next;
            n2->next = nullptr;
            n1 = qx_pairheap_meld(lt, n1, n2);
        }
        heap = qx_pairheap_meld(lt, heap, n1);
    }
    if (heap != nullptr) {
        heap->next = nullptr;
    }
    return heap;
}

qx_pairheap_t* qx_pairheap_delete(qx_pairheap_lt_t lt, qx_pairheap_t* heap, qx_pairheap_t* node) {
    if (node == heap) {
        qx_pairheap_t* child = heap->child;
        heap->child = nullptr;
        return qx_pairheap_pairing(lt, child);
    }
    // A null next on a node other than the root means it is in no heap.
    if (node->next == nullptr) {
        return heap;
    }
    // Only the last sibling's link leads to the parent.
    qx_pairheap_t* last = node;
    while (!is_parent_mark(last->next)) {
        last = last->next;
    }
    qx_pairheap_t* parent = unmark(last->next);
    qx_pairheap_t* repl = qx_pairheap_pairing(lt, node->child);
    qx_pairheap_t* after = node->next;
    // What now stands where the node stood, and links on to what followed it.
    qx_pairheap_t* tail = repl;
    // after may be the parent mark, which then passes to the replacement as the new last child.
    if (repl != nullptr) {
        repl->next = after;
    }
    if (parent->child == node) {
        parent->child = repl != nullptr ? repl : (is_parent_mark(after) ? nullptr : after);
    } else {
        qx_pairheap_t* prev = parent->child;
        while (prev->next != node) {
            prev = prev->next;
        }
        prev->next = repl != nullptr ? repl : after;
        if (repl == nullptr) {
            tail = prev;
        }
    }
    if (is_parent_mark(after)) {
        parent->child_last = tail;
    }
    // The null next marks the node as out of the heap, so it can be inserted again.
    node->child = nullptr;
    node->next = nullptr;
    return heap;
}
