/*
 * The code-record verifier: abstract interpretation of the instructions
 * over their control-flow graph, following the virtual machine's own rules.
 *
 * A state is the value stack as a list of slot kinds plus the open
 * exception blocks (handler, stack depth, finally or not). States are kept
 * at join points (jump targets, handlers and the entry) and widened there
 * until nothing changes; a straight run between join points is walked from
 * the state at its start. Join points must agree on depth and blocks.
 *
 * Slot kinds say what a slot may hold, because the machine trusts it:
 * objects, null, objects or null (method self slots, null defaults, delete
 * values), the four raw words of a stack iterator, and the state a finally
 * handler starts with (None, an exception, or a small-int marker over a word
 * that is not an object: one abstract slot, two physical ones when some
 * unwinding can leave a marker there).
 * That state can only be consumed whole by END_FINALLY or WITH_CLEANUP, or
 * split by the `is None` / `__class__` tests the `async with` exit code
 * makes. Each finally handler collects the unwindings (jump target and
 * block count, or return) that can be pending when it runs, so that its
 * END_FINALLY resumes every one of them from the state it really has.
 *
 * The stack may never reach the locals: its room is n_state less the
 * highest local slot any instruction, argument or cell names.
 */
#include "py/bc_verify.h"

#include <cstring>

#include "py/bc.h"
#include "py/bc0.h"
#include "py/misc.h"
#include "py/obj.h"
#include "py/qstr.h"
#include "py/runtime.h"
#include "supervisor/shared/translate/translate.h"

namespace {

enum : uint8_t {
    K_OBJ = 1,
    K_NUL,      // an object or null
    K_NULL,     // null
    K_NONE,
    K_SINT,
    K_QSTR,
    K_LIST,
    K_DICT,
    K_SET,
    K_EXC,      // an exception
    K_EXCNONE,  // an exception or None
    K_INTCLS,   // the class of a small int
    K_ITER0,    // the four raw words of a stack iterator, lowest first
    K_ITER1,
    K_ITER2,
    K_ITER3,
    // Kinds from here on carry the finally handler they come from.
    K_FIN,        // a finally handler's start state
    K_FINNN,      // the same, known not to be None
    K_FINCOPY,    // a copy of its top word
    K_FINNNCOPY,
    K_ISNONE,     // FINCOPY is None
    K_CLS,        // FINNNCOPY.__class__
    K_ISMARK,     // CLS is the class of a small int
    K_MARK,       // the small-int marker, split off
    K_COMP,       // the word below the marker
};

using slot_t = uint32_t;

constexpr slot_t mk(uint8_t kind, uint32_t tag = 0) {
    return kind | tag << 8;
}
constexpr uint8_t kind_of(slot_t s) {
    return s & 0xff;
}
constexpr uint32_t tag_of(slot_t s) {
    return s >> 8;
}
constexpr bool is_tagged(slot_t s) {
    return kind_of(s) >= K_FIN;
}
constexpr bool is_fin(slot_t s) {
    return kind_of(s) == K_FIN || kind_of(s) == K_FINNN;
}
constexpr bool is_iter(slot_t s) {
    return kind_of(s) >= K_ITER0 && kind_of(s) <= K_ITER3;
}
constexpr bool is_obj(slot_t s) {
    uint8_t k = kind_of(s);
    return (k >= K_OBJ && k <= K_INTCLS && k != K_NUL && k != K_NULL) || (k >= K_FINCOPY && k <= K_MARK);
}
constexpr bool is_obj_or_null(slot_t s) {
    return is_obj(s) || kind_of(s) == K_NUL || kind_of(s) == K_NULL;
}

struct vblock_t {
    uint32_t handler;  // offset of the handler
    uint16_t depth;    // stack slots below the block's top
    uint16_t fin;      // a with- or finally-block
};

struct vstate_t {
    size_t depth;
    size_t n_blocks;
    bool set;
    slot_t* slots;
    vblock_t* blocks;
};

constexpr uint32_t DESC_RETURN = UINT32_MAX;
constexpr size_t MAX_DESCS = 4096;

struct verifier_t {
    const uint8_t* code;
    size_t len;
    size_t cap;  // stack slots
    size_t n_exc;
    const uint16_t* qstrs;
    uint32_t* targets;  // sorted offsets of the join points
    size_t n_targets;
    vstate_t* states;   // one per join point
    uint32_t* queue;
    bool* queued;
    size_t n_queue;
    uint32_t* descs;    // (handler join point, pending unwinding) pairs
    size_t n_descs;
    bool* pending;      // per join point: a finally handler some unwinding enters
    bool redo;          // a handler gained an unwinding: walk everything again
    size_t low;         // lowest depth the current instruction reached
    vstate_t scratch[3];
};

struct insn_t {
    uint8_t op;
    size_t arg;
    uint8_t byte;
    uint32_t target;
    uint32_t next;
};

}  // namespace

[[noreturn]] static void refuse() {
    qx_raise_ValueError(QX_ERROR_TEXT("incompatible .qxy file"));
}

static insn_t decode(const verifier_t& v, uint32_t at) {
    using F = qx_opcode_format_t;
    const uint8_t* p = v.code + at;
    insn_t in = {*p++, 0, 0, 0, 0};
    switch (qx_opcode_format(in.op)) {
        case F::QSTR:
        case F::UINT:
        case F::CONST_OBJ:
        case F::CHILD:
            in.arg = qx_decode_uint(&p);
            break;
        case F::CHILD_BYTE:
            in.arg = qx_decode_uint(&p);
            in.byte = *p++;
            break;
        case F::SMALL_INT:
            qx_decode_sint(&p);
            break;
        case F::JUMP_SIGNED:
        case F::JUMP_FORWARD:
        case F::JUMP_SIGNED_BYTE: {
            intptr_t off = qx_bc_decode_jump(&p, qx_opcode_jump_is_signed(in.op));
            in.target = static_cast<uint32_t>((p - v.code) + off);
            if (in.op == QX_BC_UNWIND_JUMP) {
                in.byte = *p++;
            }
            break;
        }
        default:
            break;
    }
    in.next = static_cast<uint32_t>(p - v.code);
    return in;
}

static bool has_target(uint8_t op) {
    using F = qx_opcode_format_t;
    F f = qx_opcode_format(op);
    return f == F::JUMP_SIGNED || f == F::JUMP_FORWARD || f == F::JUMP_SIGNED_BYTE;
}

static size_t rank_of(const verifier_t& v, uint32_t offset) {
    size_t lo = 0, hi = v.n_targets;
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (v.targets[mid] < offset) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    if (lo == v.n_targets || v.targets[lo] != offset) {
        refuse();
    }
    return lo;
}

// ---- states ----------------------------------------------------------------

static void alloc_state(const verifier_t& v, vstate_t* s) {
    s->depth = 0;
    s->n_blocks = 0;
    s->set = false;
    s->slots = m_new<slot_t>(v.cap + 1);
    s->blocks = m_new<vblock_t>(v.n_exc + 1);
}

static void free_state(vstate_t* s) {
    m_free(s->slots);
    m_free(s->blocks);
}

static void copy_state(vstate_t* dst, const vstate_t* src) {
    dst->depth = src->depth;
    dst->n_blocks = src->n_blocks;
    dst->set = true;
    memcpy(dst->slots, src->slots, src->depth * sizeof(slot_t));
    memcpy(dst->blocks, src->blocks, src->n_blocks * sizeof(vblock_t));
}

// Slots in use: a finally start state takes a second one only when some
// unwinding can leave its marker there.
static size_t physical(const verifier_t& v, const vstate_t* s) {
    size_t n = s->depth;
    for (size_t i = 0; i < s->depth; ++i) {
        n += is_fin(s->slots[i]) && v.pending[tag_of(s->slots[i])] ? 1 : 0;
    }
    return n;
}

static void check_room(const verifier_t& v, const vstate_t* s, size_t extra) {
    if (physical(v, s) + extra > v.cap) {
        refuse();
    }
}

static void push(const verifier_t& v, vstate_t* s, slot_t slot) {
    if (s->depth >= v.cap) {
        refuse();
    }
    s->slots[s->depth++] = slot;
}

static slot_t pop(verifier_t* v, vstate_t* s) {
    if (s->depth == 0) {
        refuse();
    }
    s->depth -= 1;
    v->low = QX_MIN(v->low, s->depth);
    return s->slots[s->depth];
}

static slot_t pop_obj(verifier_t* v, vstate_t* s) {
    slot_t slot = pop(v, s);
    if (!is_obj(slot)) {
        refuse();
    }
    return slot;
}

static void pop_obj_or_null(verifier_t* v, vstate_t* s) {
    if (!is_obj_or_null(pop(v, s))) {
        refuse();
    }
}

static void pop_objs(verifier_t* v, vstate_t* s, size_t n) {
    if (n > s->depth) {
        refuse();
    }
    for (size_t i = 0; i < n; ++i) {
        pop_obj(v, s);
    }
}

static slot_t top(const vstate_t* s) {
    if (s->depth == 0) {
        refuse();
    }
    return s->slots[s->depth - 1];
}

static bool merge_slot(slot_t a, slot_t b, slot_t* out) {
    if (a == b) {
        *out = a;
    } else if (kind_of(a) == K_FIN && b == mk(K_NONE)) {
        *out = a;
    } else if (kind_of(b) == K_FIN && a == mk(K_NONE)) {
        *out = b;
    } else if (is_obj(a) && is_obj(b)) {
        *out = mk(K_OBJ);
    } else if (is_obj_or_null(a) && is_obj_or_null(b)) {
        *out = mk(K_NUL);
    } else {
        return false;
    }
    return true;
}

static void enqueue(verifier_t* v, size_t rank) {
    if (!v->queued[rank]) {
        v->queued[rank] = true;
        v->queue[v->n_queue++] = static_cast<uint32_t>(rank);
    }
}

static void merge_into(verifier_t* v, uint32_t offset, const vstate_t* src) {
    size_t rank = rank_of(*v, offset);
    vstate_t* dst = &v->states[rank];
    if (!dst->set) {
        copy_state(dst, src);
        enqueue(v, rank);
        return;
    }
    if (dst->depth != src->depth || dst->n_blocks != src->n_blocks ||
        memcmp(dst->blocks, src->blocks, src->n_blocks * sizeof(vblock_t)) != 0) {
        refuse();
    }
    bool changed = false;
    for (size_t i = 0; i < src->depth; ++i) {
        slot_t m;
        if (!merge_slot(dst->slots[i], src->slots[i], &m)) {
            refuse();
        }
        changed |= m != dst->slots[i];
        dst->slots[i] = m;
    }
    if (changed) {
        enqueue(v, rank);
    }
}

// ---- control transfers the machine makes itself -----------------------------

static void add_desc(verifier_t* v, uint32_t handler_rank, uint32_t desc) {
    for (size_t i = 0; i < v->n_descs; ++i) {
        if (v->descs[2 * i] == handler_rank && v->descs[2 * i + 1] == desc) {
            return;
        }
    }
    if (v->n_descs >= MAX_DESCS) {
        refuse();
    }
    v->descs = m_renew<uint32_t>(v->descs, 2 * (v->n_descs + 1));
    v->descs[2 * v->n_descs] = handler_rank;
    v->descs[2 * v->n_descs + 1] = desc;
    v->n_descs += 1;
    v->pending[handler_rank] = true;
    v->redo = true;
}

// Block i of s takes control: the stack is cut back to the block's depth
// (whose slots, below `avail`, s still holds) and the start value pushed.
static void enter_handler(verifier_t* v, const vstate_t* s, size_t i, size_t avail, bool with_desc, uint32_t desc) {
    const vblock_t blk = s->blocks[i];
    if (blk.depth > avail) {
        refuse();
    }
    uint32_t h = static_cast<uint32_t>(rank_of(*v, blk.handler));
    vstate_t* ns = &v->scratch[2];
    ns->depth = blk.depth;
    ns->n_blocks = i + 1;
    for (size_t k = 0; k < blk.depth; ++k) {
        if (is_tagged(s->slots[k]) && tag_of(s->slots[k]) == h) {
            refuse();
        }
        ns->slots[k] = s->slots[k];
    }
    memcpy(ns->blocks, s->blocks, ns->n_blocks * sizeof(vblock_t));
    push(*v, ns, blk.fin ? mk(K_FIN, h) : mk(K_EXC));
    check_room(*v, ns, 0);
    merge_into(v, blk.handler, ns);
    if (with_desc) {
        add_desc(v, h, desc);
    }
}

// An exception at `at`: blocks whose handler has started are closed, the
// first other one takes it.
static void raise_edge(verifier_t* v, const vstate_t* s, uint32_t at, size_t avail) {
    for (size_t i = s->n_blocks; i-- > 0;) {
        if (s->blocks[i].handler > at) {
            enter_handler(v, s, i, avail, false, 0);
            return;
        }
    }
}

// The four slots on top hold a for-loop iterator: the raw words of one on
// the stack, or null over the iterator object (two slots unused).
static bool has_iter_on_top(const vstate_t* s) {
    if (s->depth < 4) {
        return false;
    }
    const slot_t* p = s->slots + s->depth - 4;
    return (kind_of(p[0]) == K_ITER0 && kind_of(p[3]) == K_ITER3) || (kind_of(p[0]) == K_NULL && is_obj(p[1]));
}

// Leaving `count` blocks towards `target` (s is consumed).
static void unwind(verifier_t* v, vstate_t* s, uint32_t at, uint8_t count, uint32_t target) {
    while ((count & 0x7f) != 0) {
        count -= 1;
        if (s->n_blocks == 0) {
            refuse();
        }
        const vblock_t& blk = s->blocks[s->n_blocks - 1];
        if (s->depth < blk.depth) {
            refuse();
        }
        s->depth = blk.depth;
        if (blk.fin && blk.handler > at) {
            enter_handler(v, s, s->n_blocks - 1, s->depth, true, target << 8 | count);
            return;
        }
        s->n_blocks -= 1;
    }
    if (count & QX_BC_UNWIND_FOR_ITER) {
        if (!has_iter_on_top(s)) {
            refuse();
        }
        s->depth -= 4;
    }
    raise_edge(v, s, at, s->depth);
    merge_into(v, target, s);
}

// Returning the top of s from `at`: finally handlers not yet started run first.
static void do_return(verifier_t* v, const vstate_t* s, uint32_t at) {
    if (!is_obj(top(s))) {
        refuse();
    }
    for (size_t i = s->n_blocks; i-- > 0;) {
        const vblock_t& blk = s->blocks[i];
        if (blk.fin && blk.handler > at) {
            enter_handler(v, s, i, s->depth, true, DESC_RETURN);
            return;
        }
    }
}

// END_FINALLY over a finally start state of handler h resumes every
// unwinding that can be pending there; `base` is the state without it.
static void resume_pending(verifier_t* v, uint32_t h, const vstate_t* base, uint32_t at) {
    for (size_t i = 0; i < v->n_descs; ++i) {
        if (v->descs[2 * i] != h) {
            continue;
        }
        uint32_t desc = v->descs[2 * i + 1];
        vstate_t* s = &v->scratch[1];
        copy_state(s, base);
        if (desc == DESC_RETURN) {
            push(*v, s, mk(K_OBJ));  // the return value under the marker
            check_room(*v, s, 0);
            do_return(v, s, at);
        } else {
            unwind(v, s, at, static_cast<uint8_t>(desc & 0xff), desc >> 8);
        }
    }
}

// ---- instructions ------------------------------------------------------------

static slot_t copy_of(slot_t s) {
    if (is_iter(s) || kind_of(s) == K_COMP) {
        refuse();
    }
    if (kind_of(s) == K_FIN) {
        return mk(K_FINCOPY, tag_of(s));
    }
    if (kind_of(s) == K_FINNN) {
        return mk(K_FINNNCOPY, tag_of(s));
    }
    return is_tagged(s) ? mk(K_OBJ) : s;
}

// Items that ROT and DUP_TOP_TWO move must be single physical words.
static void check_movable(const vstate_t* s, size_t n) {
    if (s->depth < n) {
        refuse();
    }
    for (size_t i = s->depth - n; i < s->depth; ++i) {
        if (is_fin(s->slots[i]) || is_iter(s->slots[i])) {
            refuse();
        }
    }
}

static void do_call(verifier_t* v, vstate_t* s, uint8_t op, size_t arg) {
    bool var = op == QX_BC_CALL_FUNCTION_VAR_KW || op == QX_BC_CALL_METHOD_VAR_KW;
    bool method = op == QX_BC_CALL_METHOD || op == QX_BC_CALL_METHOD_VAR_KW;
    if (var && kind_of(pop(v, s)) != K_SINT) {
        refuse();
    }
    for (size_t i = 0; i < ((arg >> 8) & 0xff); ++i) {
        pop_obj(v, s);
        slot_t name = pop(v, s);
        if (kind_of(name) != K_QSTR && !(var && kind_of(name) == K_NULL)) {
            refuse();
        }
    }
    pop_objs(v, s, arg & 0xff);
    if (method) {
        pop_obj_or_null(v, s);
    }
    pop_obj(v, s);
    push(*v, s, mk(K_OBJ));
}

// The test of a split: on its true branch, the state on top becomes `yes`.
static void refine(const verifier_t& v, vstate_t* s, slot_t test, bool truth) {
    if (s->depth == 0) {
        return;
    }
    slot_t& t = s->slots[s->depth - 1];
    uint32_t h = tag_of(test);
    if (kind_of(test) == K_ISNONE && t == mk(K_FIN, h)) {
        t = truth ? mk(K_NONE) : mk(K_FINNN, h);
    } else if (kind_of(test) == K_ISMARK && t == mk(K_FINNN, h)) {
        if (truth) {
            t = mk(K_COMP, h);
            push(v, s, mk(K_MARK, h));
        } else {
            t = mk(K_EXC);
        }
    }
}

static void do_cond_jump(verifier_t* v, vstate_t* s, const insn_t& in) {
    slot_t test = pop_obj(v, s);
    bool jump_if = in.op == QX_BC_POP_JUMP_IF_TRUE;
    vstate_t* taken = &v->scratch[1];
    copy_state(taken, s);
    refine(*v, taken, test, jump_if);
    refine(*v, s, test, !jump_if);
    merge_into(v, in.target, taken);
}

static void do_end_finally(verifier_t* v, vstate_t* s, uint32_t at, bool* falls) {
    if (s->n_blocks == 0) {
        refuse();
    }
    s->n_blocks -= 1;
    slot_t t = pop(v, s);
    uint8_t k = kind_of(t);
    *falls = k == K_NONE || k == K_EXCNONE || k == K_FIN;
    if (k == K_MARK) {
        if (pop(v, s) != mk(K_COMP, tag_of(t))) {
            refuse();
        }
    } else if (k != K_NONE && k != K_EXC && k != K_EXCNONE && !is_fin(t)) {
        refuse();
    }
    if (k != K_NONE && k != K_MARK) {
        raise_edge(v, s, at, v->low);
    }
    if (k == K_FIN || k == K_FINNN || k == K_MARK) {
        resume_pending(v, tag_of(t), s, at);
    }
}

static void do_with_cleanup(verifier_t* v, vstate_t* s) {
    slot_t t = pop(v, s);
    uint8_t k = kind_of(t);
    pop_obj_or_null(v, s);
    pop_obj(v, s);
    if (is_fin(t)) {
        push(*v, s, mk(K_FIN, tag_of(t)));
    } else if (k == K_NONE) {
        push(*v, s, mk(K_NONE));
    } else if (k == K_EXC || k == K_EXCNONE) {
        push(*v, s, mk(K_EXCNONE));
    } else {
        refuse();
    }
}

static void push_block(const verifier_t& v, vstate_t* s, uint32_t handler, bool fin) {
    if (s->n_blocks >= v.n_exc || s->depth > UINT16_MAX) {
        refuse();
    }
    s->blocks[s->n_blocks++] = vblock_t{handler, static_cast<uint16_t>(s->depth), static_cast<uint16_t>(fin)};
}

static bool is_class_attr(const verifier_t& v, size_t arg) {
    return v.qstrs[arg] == QX_QSTR___class__;
}

// Stack effects of the instructions that neither branch nor touch blocks.
static void do_plain(verifier_t* v, vstate_t* s, const insn_t& in) {
    const verifier_t& cv = *v;
    uint8_t op = in.op;
    if (op >= QX_BC_LOAD_CONST_SMALL_INT_MULTI && op < QX_BC_LOAD_FAST_MULTI) {
        push(cv, s, mk(K_SINT));
        return;
    }
    if (op >= QX_BC_LOAD_FAST_MULTI && op < QX_BC_STORE_FAST_MULTI) {
        push(cv, s, mk(K_OBJ));
        return;
    }
    if (op >= QX_BC_STORE_FAST_MULTI && op < QX_BC_UNARY_OP_MULTI) {
        pop_obj_or_null(v, s);
        return;
    }
    if (op >= QX_BC_UNARY_OP_MULTI && op < QX_BC_BINARY_OP_MULTI) {
        pop_obj(v, s);
        push(cv, s, mk(K_OBJ));
        return;
    }
    if (op >= QX_BC_BINARY_OP_MULTI) {
        slot_t rhs = pop_obj(v, s);
        slot_t lhs = pop_obj(v, s);
        slot_t result = mk(K_OBJ);
        if (op == QX_BC_BINARY_OP_MULTI + static_cast<int>(QX_BINARY_OP_IS)) {
            if (kind_of(lhs) == K_FINCOPY && rhs == mk(K_NONE)) {
                result = mk(K_ISNONE, tag_of(lhs));
            } else if (kind_of(lhs) == K_CLS && rhs == mk(K_INTCLS)) {
                result = mk(K_ISMARK, tag_of(lhs));
            }
        }
        push(cv, s, result);
        return;
    }
    switch (op) {
        case QX_BC_LOAD_CONST_STRING:
            push(cv, s, mk(K_QSTR));
            break;
        case QX_BC_LOAD_NAME:
        case QX_BC_LOAD_GLOBAL:
        case QX_BC_LOAD_CONST_OBJ:
        case QX_BC_LOAD_FAST_N:
        case QX_BC_LOAD_DEREF:
        case QX_BC_LOAD_CONST_FALSE:
        case QX_BC_LOAD_CONST_TRUE:
        case QX_BC_LOAD_BUILD_CLASS:
        case QX_BC_MAKE_FUNCTION:
            push(cv, s, mk(K_OBJ));
            break;
        case QX_BC_LOAD_CONST_NONE:
            push(cv, s, mk(K_NONE));
            break;
        case QX_BC_LOAD_CONST_SMALL_INT:
            push(cv, s, mk(K_SINT));
            break;
        case QX_BC_LOAD_NULL:
            push(cv, s, mk(K_NULL));
            break;
        case QX_BC_LOAD_ATTR: {
            slot_t o = pop_obj(v, s);
            slot_t result = mk(K_OBJ);
            if (is_class_attr(cv, in.arg) && kind_of(o) == K_FINNNCOPY) {
                result = mk(K_CLS, tag_of(o));
            } else if (is_class_attr(cv, in.arg) && kind_of(o) == K_SINT) {
                result = mk(K_INTCLS);
            }
            push(cv, s, result);
            break;
        }
        case QX_BC_LOAD_METHOD:
            pop_obj(v, s);
            push(cv, s, mk(K_OBJ));
            push(cv, s, mk(K_NUL));
            break;
        case QX_BC_LOAD_SUPER_METHOD:
            pop_objs(v, s, 3);
            push(cv, s, mk(K_OBJ));
            push(cv, s, mk(K_NUL));
            break;
        case QX_BC_STORE_NAME:
        case QX_BC_STORE_GLOBAL:
        case QX_BC_IMPORT_STAR:
            pop_obj(v, s);
            break;
        case QX_BC_STORE_FAST_N:
        case QX_BC_STORE_DEREF:
            pop_obj_or_null(v, s);
            break;
        case QX_BC_STORE_ATTR:
            pop_obj(v, s);
            pop_obj_or_null(v, s);
            break;
        case QX_BC_STORE_SUBSCR:
            pop_objs(v, s, 2);
            pop_obj_or_null(v, s);
            break;
        case QX_BC_DELETE_NAME:
        case QX_BC_DELETE_GLOBAL:
        case QX_BC_DELETE_FAST:
        case QX_BC_DELETE_DEREF:
            break;
        case QX_BC_IMPORT_NAME:
        case QX_BC_LOAD_SUBSCR:
            pop_objs(v, s, 2);
            push(cv, s, mk(K_OBJ));
            break;
        case QX_BC_IMPORT_FROM:
            if (!is_obj(top(s))) {
                refuse();
            }
            push(cv, s, mk(K_OBJ));
            break;
        case QX_BC_MAKE_CLOSURE:
        case QX_BC_MAKE_CLOSURE_DEFARGS:
            pop_objs(v, s, in.byte);
            if (op == QX_BC_MAKE_CLOSURE_DEFARGS) {
                pop_obj_or_null(v, s);
                pop_obj_or_null(v, s);
            }
            push(cv, s, mk(K_OBJ));
            break;
        case QX_BC_MAKE_FUNCTION_DEFARGS:
            pop_obj_or_null(v, s);
            pop_obj_or_null(v, s);
            push(cv, s, mk(K_OBJ));
            break;
        case QX_BC_BUILD_TUPLE:
        case QX_BC_BUILD_LIST:
        case QX_BC_BUILD_SET:
            pop_objs(v, s, in.arg);
            push(cv, s, mk(op == QX_BC_BUILD_TUPLE ? K_OBJ : op == QX_BC_BUILD_LIST ? K_LIST : K_SET));
            break;
        case QX_BC_BUILD_MAP:
            push(cv, s, mk(K_DICT));
            break;
        case QX_BC_BUILD_SLICE:
            pop_objs(v, s, in.arg == 3 ? 3 : 2);
            push(cv, s, mk(K_OBJ));
            break;
        case QX_BC_STORE_MAP:
            pop_objs(v, s, 2);
            if (!is_obj(top(s))) {
                refuse();
            }
            break;
        case QX_BC_STORE_COMP: {
            static constexpr uint8_t collection[] = {K_LIST, K_DICT, K_SET, K_SET};
            size_t n_items = (in.arg & 3) == 1 ? 2 : 1;
            size_t below = (in.arg >> 2) + n_items;
            if (below > s->depth || s->slots[s->depth - below] != mk(collection[in.arg & 3])) {
                refuse();
            }
            pop_objs(v, s, n_items);
            break;
        }
        case QX_BC_UNPACK_SEQUENCE:
        case QX_BC_UNPACK_EX: {
            pop_obj(v, s);
            size_t n = op == QX_BC_UNPACK_SEQUENCE ? in.arg : (in.arg & 0xff) + 1 + ((in.arg >> 8) & 0xff);
            if (n > cv.cap) {
                refuse();
            }
            for (size_t i = 0; i < n; ++i) {
                push(cv, s, mk(K_OBJ));
            }
            break;
        }
        case QX_BC_CALL_FUNCTION:
        case QX_BC_CALL_FUNCTION_VAR_KW:
        case QX_BC_CALL_METHOD:
        case QX_BC_CALL_METHOD_VAR_KW:
            do_call(v, s, op, in.arg);
            break;
        case QX_BC_DUP_TOP:
            push(cv, s, copy_of(top(s)));
            break;
        case QX_BC_DUP_TOP_TWO: {
            check_movable(s, 2);
            slot_t a = s->slots[s->depth - 2];
            slot_t b = s->slots[s->depth - 1];
            push(cv, s, copy_of(a));
            push(cv, s, copy_of(b));
            break;
        }
        case QX_BC_POP_TOP:
            if (is_fin(pop(v, s))) {
                refuse();
            }
            break;
        case QX_BC_ROT_TWO:
        case QX_BC_ROT_THREE: {
            size_t n = op == QX_BC_ROT_TWO ? 2 : 3;
            check_movable(s, n);
            slot_t* p = s->slots + s->depth - n;
            slot_t t = p[n - 1];
            memmove(p + 1, p, (n - 1) * sizeof(slot_t));
            p[0] = t;
            break;
        }
        case QX_BC_WITH_CLEANUP:
            do_with_cleanup(v, s);
            break;
        case QX_BC_GET_ITER:
            pop_obj(v, s);
            push(cv, s, mk(K_OBJ));
            break;
        case QX_BC_GET_ITER_STACK:
            pop_obj(v, s);
            for (uint8_t k = K_ITER0; k <= K_ITER3; ++k) {
                push(cv, s, mk(k));
            }
            break;
        case QX_BC_YIELD_VALUE:
            pop_obj(v, s);
            push(cv, s, mk(K_OBJ));
            break;
        case QX_BC_YIELD_FROM:
            pop_objs(v, s, 2);
            push(cv, s, mk(K_OBJ));
            break;
        default:
            refuse();
    }
}

// One instruction from s; false when control does not reach the next one.
static bool step(verifier_t* v, vstate_t* s, const insn_t& in, uint32_t at) {
    v->low = s->depth;
    switch (in.op) {
        case QX_BC_JUMP:
            raise_edge(v, s, at, s->depth);
            merge_into(v, in.target, s);
            return false;
        case QX_BC_POP_JUMP_IF_TRUE:
        case QX_BC_POP_JUMP_IF_FALSE:
            do_cond_jump(v, s, in);
            raise_edge(v, s, at, v->low);
            return true;
        case QX_BC_JUMP_IF_TRUE_OR_POP:
        case QX_BC_JUMP_IF_FALSE_OR_POP:
            if (!is_obj(top(s))) {
                refuse();
            }
            merge_into(v, in.target, s);
            pop(v, s);
            raise_edge(v, s, at, v->low);
            return true;
        case QX_BC_SETUP_WITH:
            pop_obj(v, s);
            raise_edge(v, s, at, v->low);
            push(*v, s, mk(K_OBJ));
            push(*v, s, mk(K_NUL));
            push_block(*v, s, in.target, true);
            push(*v, s, mk(K_OBJ));
            check_room(*v, s, 1);  // __enter__ is looked up one slot higher
            return true;
        case QX_BC_SETUP_EXCEPT:
        case QX_BC_SETUP_FINALLY:
            push_block(*v, s, in.target, in.op == QX_BC_SETUP_FINALLY);
            return true;
        case QX_BC_POP_EXCEPT_JUMP:
            if (s->n_blocks == 0) {
                refuse();
            }
            s->n_blocks -= 1;
            raise_edge(v, s, at, s->depth);
            merge_into(v, in.target, s);
            return false;
        case QX_BC_FOR_ITER: {
            if (!has_iter_on_top(s)) {
                refuse();
            }
            raise_edge(v, s, at, s->depth);
            vstate_t* done = &v->scratch[1];
            copy_state(done, s);
            done->depth -= 4;
            merge_into(v, in.target, done);
            push(*v, s, mk(K_OBJ));
            check_room(*v, s, 0);
            return true;
        }
        case QX_BC_UNWIND_JUMP: {
            vstate_t* u = &v->scratch[1];
            copy_state(u, s);
            unwind(v, u, at, in.byte, in.target);
            return false;
        }
        case QX_BC_END_FINALLY: {
            bool falls;
            do_end_finally(v, s, at, &falls);
            return falls;
        }
        case QX_BC_RETURN_VALUE:
            do_return(v, s, at);
            return false;
        case QX_BC_RAISE_OBJ:
        case QX_BC_RAISE_FROM:
            if (in.op == QX_BC_RAISE_FROM) {
                pop_obj(v, s);
            }
            if (!is_obj(top(s))) {
                refuse();
            }
            raise_edge(v, s, at, v->low);
            return false;
        case QX_BC_RAISE_LAST:
            raise_edge(v, s, at, s->depth);
            return false;
        default:
            do_plain(v, s, in);
            check_room(*v, s, 0);
            raise_edge(v, s, at, v->low);
            return true;
    }
}

// The straight run from join point `rank` up to the next join point or the
// end of its flow.
static void walk(verifier_t* v, size_t rank) {
    vstate_t* cur = &v->scratch[0];
    copy_state(cur, &v->states[rank]);
    uint32_t at = v->targets[rank];
    size_t next_join = rank + 1;
    for (;;) {
        insn_t in = decode(*v, at);
        if (!step(v, cur, in, at)) {
            return;
        }
        at = in.next;
        if (at >= v->len) {
            refuse();
        }
        while (next_join < v->n_targets && v->targets[next_join] < at) {
            ++next_join;
        }
        if (next_join < v->n_targets && v->targets[next_join] == at) {
            merge_into(v, at, cur);
            return;
        }
    }
}

// The join points, in order, and the deepest local an instruction names.
static size_t scan(verifier_t* v) {
    size_t map_len = v->len / 8 + 1;
    uint8_t* map = m_new<uint8_t>(map_len);
    memset(map, 0, map_len);
    map[0] = 1;
    size_t n = 1, locals = 0;
    for (uint32_t at = 0; at < v->len;) {
        insn_t in = decode(*v, at);
        if (has_target(in.op) && !(map[in.target / 8] & (1u << (in.target % 8)))) {
            map[in.target / 8] |= 1u << (in.target % 8);
            ++n;
        }
        if (in.op >= QX_BC_LOAD_FAST_N && in.op <= QX_BC_DELETE_DEREF) {
            locals = QX_MAX(locals, in.arg + 1);
        } else if (in.op >= QX_BC_LOAD_FAST_MULTI && in.op < QX_BC_UNARY_OP_MULTI) {
            locals = QX_MAX(locals, static_cast<size_t>((in.op & 0x0f) + 1));
        }
        at = in.next;
    }
    v->targets = m_new<uint32_t>(n);
    v->n_targets = 0;
    for (uint32_t at = 0; at < v->len; ++at) {
        if (map[at / 8] & (1u << (at % 8))) {
            v->targets[v->n_targets++] = at;
        }
    }
    m_free(map);
    return locals;
}

void qx_bc_verify(const qx_bc_verify_code_t& code) {
    verifier_t v = {};
    v.code = code.code;
    v.len = code.len;
    v.n_exc = code.n_exc_stack;
    v.qstrs = code.qstr_table;
    size_t locals = QX_MAX(scan(&v), code.n_fixed_locals);
    if (locals > code.n_state) {
        refuse();
    }
    v.cap = code.n_state - locals;
    v.states = m_new<vstate_t>(v.n_targets);
    for (size_t i = 0; i < v.n_targets; ++i) {
        alloc_state(v, &v.states[i]);
    }
    for (vstate_t& s : v.scratch) {
        alloc_state(v, &s);
    }
    v.queue = m_new<uint32_t>(v.n_targets);
    v.queued = m_new<bool>(v.n_targets);
    memset(v.queued, 0, v.n_targets * sizeof(bool));
    v.pending = m_new<bool>(v.n_targets);
    memset(v.pending, 0, v.n_targets * sizeof(bool));
    v.states[0].set = true;
    enqueue(&v, 0);
    do {
        v.redo = false;
        while (v.n_queue > 0) {
            size_t rank = v.queue[--v.n_queue];
            v.queued[rank] = false;
            walk(&v, rank);
        }
        if (v.redo) {
            for (size_t i = 0; i < v.n_targets; ++i) {
                if (v.states[i].set) {
                    enqueue(&v, i);
                }
            }
        }
    } while (v.n_queue > 0);
    for (size_t i = 0; i < v.n_targets; ++i) {
        free_state(&v.states[i]);
    }
    for (vstate_t& s : v.scratch) {
        free_state(&s);
    }
    m_free(v.states);
    m_free(v.queue);
    m_free(v.queued);
    m_free(v.pending);
    m_free(v.targets);
    m_free(v.descs);
}
