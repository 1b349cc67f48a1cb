/*
 * The bytecode interpreter.
 *
 * qx_execute_bytecode wraps the dispatch loop (vm_run) in one handler
 * record; a raise anywhere below lands in vm_catch, which finds the block
 * that takes the exception (or ends the frame), and the loop is entered again
 * from the frame. So vm_run keeps ip and sp in registers, and everything a
 * raise must see lives in the frame: cs->ip is the address of the running
 * instruction (written before each one), cs->exc_sp_idx the number of open
 * blocks (written whenever it changes), and cs->sp is saved by the two
 * instructions whose StopIteration is handled in place (FOR_ITER, YIELD_FROM).
 *
 * A block that is "running" is one whose handler lies at or before the
 * current instruction: its handler has started and the block is closed when
 * control leaves it. Unwinding (break/continue through finally, return)
 * runs every with- and finally-handler not yet started, leaving a marker on
 * the stack that END_FINALLY reads to resume: a small int n >= 0 with the
 * jump target below it (n blocks still to leave, bit 7 = drop a for
 * iterator), or -1 with the return value below it.
 *
 * Checkpoints (background callbacks, then the pending exception) follow
 * every jump, taken or not, the jump out of a handler, a finished unwinding
 * and a method call without star arguments.
 *
 * The collector scans a frame whole, so no slot above the stack top holds a
 * heap object: every instruction clears what it drops (a boolean or a small
 * int, no object, may stay), a finished loop its four iterator slots, and
 * cutting the stack for a handler clears up to cs->sp, a top the frame
 * reached: FOR_ITER, the calls, the subscripts, the general binary operation,
 * unpacking and the raises save it; the operands of another instruction that
 * raised above it (an attribute or name look-up) stay until the stack grows
 * over them. A closed block forgets the exception it handled.
 *
 * Loaded code is verified for stack and block discipline before it runs
 * (py/bc_verify.*); what that proof cannot cover is checked in the rare
 * instructions that depend on it: the *_DEREF slots hold cells, END_FINALLY
 * and the unwinding it resumes take only None, an exception or a marker over
 * a target in the code, defaults are a tuple and a dict. A failed check is
 * RuntimeError "corrupt bytecode". A dict store into a non-dict is TypeError.
 */

#include <atomic>

#include "py/bc.h"
#include "py/bc0.h"
#include "py/exact_sequence.h"
#include "py/gc.h"
#include "py/misc.h"
#include "py/nlr.h"
#include "py/objcell.h"
#include "py/objdict.h"
#include "py/objexcept.h"
#include "py/objfloat.h"
#include "py/objlist.h"
#include "py/objrange.h"
#include "py/objset.h"
#include "py/objslice.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/pystack.h"
#include "py/runtime_attr.h"
#include "py/runtime_call.h"
#include "py/runtime_iter.h"
#include "py/runtime_name.h"
#include "py/runtime_resume.h"
#include "py/state.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/translate/translate.h"

// Slots dropped from the value stack: nothing above the stack top may keep
// an object alive.
static inline void clear_slots(qx_obj_t* from, size_t n) {
    qx_clear_words(from, n);
}

// Everything above new_top, up to and including old_top, was dropped.
static inline void clear_above(qx_obj_t* new_top, const qx_obj_t* old_top) {
    if (old_top > new_top) {
        qx_clear_words(new_top + 1, static_cast<size_t>(old_top - new_top));
    }
}

static inline qx_obj_t* block_sp(const qx_exc_stack_t* blk) {
    return reinterpret_cast<qx_obj_t*>(blk->val_sp & ~QX_EXC_STACK_FINALLY);
}
static inline bool block_is_finally(const qx_exc_stack_t* blk) {
    return (blk->val_sp & QX_EXC_STACK_FINALLY) != 0;
}

// The operand of the call instructions: positional count | keyword count << 8.
static inline size_t call_n_pos(size_t unum) {
    return unum & 0xff;
}
static inline size_t call_n_kw(size_t unum) {
    return (unum >> 8) & 0xff;
}
// Words of arguments above the callee: the values and the keyword pairs.
static inline size_t call_words(size_t unum) {
    return call_n_pos(unum) + 2 * call_n_kw(unum);
}

// Two loads and two branches when nothing waits. The queue is looked at in
// line: run_all would first call the port's background hook, which is empty
// on this board.
static inline void run_background() {
    if (background_callback_pending()) {
        background_callback_run_all();
    }
}

static inline void checkpoint() {
    run_background();
    if (QX_STATE_THREAD(qx_pending_exception).load(std::memory_order_relaxed) != QX_OBJ_NULL) {
        qx_handle_pending(QX_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS);
    }
}

// Branch conditions are nearly always the booleans a comparison left.
static inline bool is_true(qx_obj_t o) {
    if (o == qx_const_true) {
        return true;
    }
    if (o == qx_const_false) {
        return false;
    }
    return qx_obj_is_true(o);
}

// Pops a jump's condition; a boolean, the usual case, is no heap object and
// is left in its slot.
static inline bool pop_is_true(qx_obj_t*& sp) {
    qx_obj_t o = *sp;
    if (o == qx_const_true || o == qx_const_false) {
        sp -= 1;
        return o == qx_const_true;
    }
    bool truth = qx_obj_is_true(o);
    *sp-- = QX_OBJ_NULL;
    return truth;
}

// Closing the innermost block forgets the exception it was handling.
static inline void close_block(qx_code_state_t* cs) {
    qx_code_state_exc_stack(cs)[--cs->exc_sp_idx].prev_exc = QX_OBJ_NULL;
}

// The exception some open block is handling, innermost first, or null.
static qx_obj_t handled_exception(qx_code_state_t* cs) {
    qx_exc_stack_t* exc_stack = qx_code_state_exc_stack(cs);
    for (size_t i = cs->exc_sp_idx; i-- > 0;) {
        if (exc_stack[i].prev_exc != QX_OBJ_NULL) {
            return exc_stack[i].prev_exc;
        }
    }
    return QX_OBJ_NULL;
}

// Also called while an exception is being caught, where nothing may raise:
// an exception object that refuses the store simply keeps no context.
// The chain lives in the native exception: an instance of a derived class
// would keep a plain member that neither printing nor the handlers see.
static void store_chain_attr(qx_obj_t exc, qstr attr, qx_obj_t value) {
    qx_store_attr(QX_OBJ_FROM_PTR(qx_obj_exception_get_native(exc)), attr, value);
}

static void set_context(qx_obj_t exc, qx_obj_t context) {
    if (context == QX_OBJ_NULL || context == exc) {
        return;
    }
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        store_chain_attr(exc, QX_QSTR___context__, context);
        nlr_pop();
    }
}

[[noreturn]] static void raise_corrupt() {
    qx_raise_msg(&qx_type_RuntimeError, QX_ERROR_TEXT("corrupt bytecode"));
}

static void check_corrupt(bool ok) {
    if (!ok) {
        raise_corrupt();
    }
}

static qx_obj_t cell_at(qx_obj_t slot) {
    check_corrupt(qx_obj_is_type(slot, &qx_type_cell));
    return slot;
}

// The first instruction of fun's code record.
static const uint8_t* code_start(const qx_obj_fun_bc_t* fun) {
    const uint8_t* ip = fun->bytecode;
    qx_bc_prelude_t p;
    qx_bc_decode_prelude(&ip, &p);
    return ip + p.n_info + p.n_cell;
}

static void check_defaults(const qx_obj_t* def_args) {
    check_corrupt(def_args[0] == QX_OBJ_NULL || qx_obj_is_type(def_args[0], &qx_type_tuple));
    check_corrupt(def_args[1] == QX_OBJ_NULL || qx_obj_is_dict_or_ordereddict(def_args[1]));
}

static size_t decode_jump_unsigned(const uint8_t** ip) {
    return static_cast<size_t>(qx_bc_decode_jump(ip, false));
}

static void add_traceback(qx_code_state_t* cs, qx_obj_t exc) {
    const qx_obj_fun_bc_t* fun = cs->fun_bc;
    const uint8_t* ip = fun->bytecode;
    qx_bc_prelude_t p;
    qx_bc_decode_prelude(&ip, &p);
    const uint8_t* info_top = ip + p.n_info;
    const uint8_t* code_start = info_top + p.n_cell;
    const uint8_t* line_info = qx_decode_uint_skip(ip);
    for (size_t i = 0; i < p.n_pos_args + p.n_kwonly_args; ++i) {
        line_info = qx_decode_uint_skip(line_info);
    }
    size_t line = qx_bc_get_line(line_info, info_top, static_cast<size_t>(cs->ip - code_start));
    const uint16_t* qstrs = fun->context->constants.qstr_table;
    qx_obj_exception_add_traceback(exc, qstrs[0], line, qx_obj_fun_bc_get_name(fun));
}

// An exception arrived at the running instruction: true when this frame goes
// on (cs->ip and cs->sp say where), false when the exception leaves it. Out of
// line, so that what it keeps of the exception lies in a frame of its own,
// cleared after the catch, not in the caller's, which lives on.
__attribute__((noinline)) static bool vm_catch(qx_code_state_t* cs, qx_obj_t exc) {
    const uint8_t* ip = cs->ip;
    if (qx_obj_exception_match(exc, &qx_type_StopIteration)) {
        if (*ip == QX_BC_FOR_ITER) {
            const uint8_t* after = ip + 1;
            size_t offset = decode_jump_unsigned(&after);
            cs->sp -= 4;
            clear_slots(cs->sp + 1, 4);
            cs->ip = after + offset;
            return true;
        }
        if (*ip == QX_BC_YIELD_FROM) {
            cs->sp -= 1;
            cs->sp[1] = QX_OBJ_NULL;
            *cs->sp = qx_obj_exception_get_value(exc);
            cs->ip = ip + 1;
            return true;
        }
    }
    if (*ip != QX_BC_END_FINALLY && *ip != QX_BC_RAISE_LAST) {
        add_traceback(cs, exc);
    }
    qx_obj_t context = handled_exception(cs);
    qx_exc_stack_t* exc_stack = qx_code_state_exc_stack(cs);
    for (; cs->exc_sp_idx > 0; close_block(cs)) {
        qx_exc_stack_t* blk = &exc_stack[cs->exc_sp_idx - 1];
        if (blk->handler > ip) {
            set_context(exc, context);
            blk->prev_exc = exc;
            // cs->sp is a top this frame reached (see the head of the file).
            qx_obj_t* reached = cs->sp;
            cs->sp = block_sp(blk);
            clear_above(cs->sp, reached);
            *++cs->sp = exc;
            cs->ip = blk->handler;
            return true;
        }
    }
    // Leaving the frame from inside a handler: the handled exception is the
    // context, unless a deeper frame already gave it the one handled there.
    const qx_obj_exception_t* native = qx_obj_exception_get_native(exc);
    if (native != nullptr && native->context == QX_OBJ_NULL) {
        set_context(exc, context);
    }
    return false;
}

// Instances of classes made at run time start with their member map.
struct instance_head_t {
    qx_obj_base_t base;
    qx_map_t members;
};

// The members map first, as the instance's own look-up does; `__class__` is
// always the type, whatever a store of that name left in the map.
static qx_obj_t load_attr(qx_obj_t base, qstr qst) {
    if (qst != QX_QSTR___class__ && qx_obj_is_obj(base) && base != QX_OBJ_NULL &&
        (static_cast<qx_obj_base_t*>(base)->type->flags & QX_TYPE_FLAG_INSTANCE_TYPE) != 0) {
        qx_map_elem_t* e =
            qx_map_lookup(&static_cast<instance_head_t*>(base)->members, QX_OBJ_NEW_QSTR(qst), QX_MAP_LOOKUP);
        if (e != nullptr) {
            return e->value;
        }
    }
    return qx_load_attr(base, qst);
}

[[noreturn]] static void raise_unbound_local() {
    qx_raise_msg(&qx_type_NameError, QX_ERROR_TEXT("local variable referenced before assignment"));
}

static qx_obj_t check_bound(qx_obj_t o) {
    if (o == QX_OBJ_NULL) {
        raise_unbound_local();
    }
    return o;
}

// __exit__ of a with-block: the two method slots at exit, then three arguments.
// The argument array may lie in the loop's own frame, scanned for as long as
// the loop runs, so it is cleared through a volatile view the compiler keeps.
static qx_obj_t call_exit(const qx_obj_t* exit, qx_obj_t a, qx_obj_t b) {
    qx_obj_t args[5] = {exit[0], exit[1], a, b, qx_const_none};
    qx_obj_t result = qx_call_method_n_kw(3, 0, args);
    volatile qx_obj_t* dead = args;
    for (size_t i = 0; i < 5; ++i) {
        dead[i] = QX_OBJ_NULL;
    }
    return result;
}

// The subscript of BUILD_SLICE + LOAD/STORE_SUBSCR on a container that takes
// a slice living only for the call.
static bool subscr_with_stack_slice(qx_obj_t** sp_io, uint8_t next_op, qx_obj_t start, qx_obj_t stop,
                                    qx_obj_t step) {
    qx_obj_t* sp = *sp_io;
    bool is_load = next_op == QX_BC_LOAD_SUBSCR;
    if (!is_load && next_op != QX_BC_STORE_SUBSCR) {
        return false;
    }
    qx_obj_t container = sp[-1];
    if ((qx_obj_get_type(container)->flags & QX_TYPE_FLAG_SUBSCR_ALLOWS_STACK_SLICE) == 0) {
        return false;
    }
    qx_obj_slice_t slice = {{&qx_type_slice}, start, stop, step};
    if (is_load) {
        sp -= 1;
        *sp = qx_obj_subscr(container, &slice, QX_OBJ_SENTINEL);
    } else {
        qx_obj_subscr(container, &slice, sp[-2]);
        sp -= 3;
    }
    *sp_io = sp;
    return true;
}

static qx_vm_return_kind_t vm_run(qx_code_state_t* cs, qx_obj_t inject_exc) {
    static const void* const entry_table[] = {
#define INV &&entry_invalid
#define INV4 INV, INV, INV, INV
#define INV16 INV4, INV4, INV4, INV4
#define REP4(l) &&l, &&l, &&l, &&l
#define REP16(l) REP4(l), REP4(l), REP4(l), REP4(l)
        // 0x00
        INV16,
        // 0x10
        &&entry_LOAD_CONST_STRING, &&entry_LOAD_NAME, &&entry_LOAD_GLOBAL, &&entry_LOAD_ATTR,
        &&entry_LOAD_METHOD, &&entry_LOAD_SUPER_METHOD, &&entry_STORE_NAME, &&entry_STORE_GLOBAL,
        &&entry_STORE_ATTR, &&entry_DELETE_NAME, &&entry_DELETE_GLOBAL, &&entry_IMPORT_NAME,
        &&entry_IMPORT_FROM, INV, INV, INV,
        // 0x20
        &&entry_MAKE_CLOSURE, &&entry_MAKE_CLOSURE_DEFARGS, &&entry_LOAD_CONST_SMALL_INT, &&entry_LOAD_CONST_OBJ,
        &&entry_LOAD_FAST_N, &&entry_LOAD_DEREF, &&entry_STORE_FAST_N, &&entry_STORE_DEREF,
        &&entry_DELETE_FAST, &&entry_DELETE_DEREF, &&entry_BUILD_TUPLE, &&entry_BUILD_LIST,
        &&entry_BUILD_MAP, &&entry_BUILD_SET, &&entry_BUILD_SLICE, &&entry_STORE_COMP,
        // 0x30
        &&entry_UNPACK_SEQUENCE, &&entry_UNPACK_EX, &&entry_MAKE_FUNCTION, &&entry_MAKE_FUNCTION_DEFARGS,
        &&entry_CALL_FUNCTION, &&entry_CALL_FUNCTION_VAR_KW, &&entry_CALL_METHOD, &&entry_CALL_METHOD_VAR_KW,
        INV4, INV4,
        // 0x40
        &&entry_UNWIND_JUMP, INV, &&entry_JUMP, &&entry_POP_JUMP_IF_TRUE,
        &&entry_POP_JUMP_IF_FALSE, &&entry_JUMP_IF_TRUE_OR_POP, &&entry_JUMP_IF_FALSE_OR_POP, &&entry_SETUP_WITH,
        &&entry_SETUP_EXCEPT, &&entry_SETUP_FINALLY, &&entry_POP_EXCEPT_JUMP, &&entry_FOR_ITER,
        INV4,
        // 0x50
        &&entry_LOAD_CONST_FALSE, &&entry_LOAD_CONST_NONE, &&entry_LOAD_CONST_TRUE, &&entry_LOAD_NULL,
        &&entry_LOAD_BUILD_CLASS, &&entry_LOAD_SUBSCR, &&entry_STORE_SUBSCR, &&entry_DUP_TOP,
        &&entry_DUP_TOP_TWO, &&entry_POP_TOP, &&entry_ROT_TWO, &&entry_ROT_THREE,
        &&entry_WITH_CLEANUP, &&entry_END_FINALLY, &&entry_GET_ITER, &&entry_GET_ITER_STACK,
        // 0x60
        INV, INV, &&entry_STORE_MAP, &&entry_RETURN_VALUE,
        &&entry_RAISE_LAST, &&entry_RAISE_OBJ, &&entry_RAISE_FROM, &&entry_YIELD_VALUE,
        &&entry_YIELD_FROM, &&entry_IMPORT_STAR, INV, INV,
        INV4,
        // 0x70 - 0xAF
        REP16(entry_LOAD_CONST_SMALL_INT_MULTI), REP16(entry_LOAD_CONST_SMALL_INT_MULTI),
        REP16(entry_LOAD_CONST_SMALL_INT_MULTI), REP16(entry_LOAD_CONST_SMALL_INT_MULTI),
        // 0xB0, 0xC0
        REP16(entry_LOAD_FAST_MULTI), REP16(entry_STORE_FAST_MULTI),
        // 0xD0
        REP4(entry_UNARY_OP_MULTI), INV, INV, INV, &&entry_BINARY_OP_MULTI,
        REP4(entry_BINARY_OP_MULTI), REP4(entry_BINARY_OP_MULTI),
        // 0xE0
        REP16(entry_BINARY_OP_MULTI),
        // 0xF0
        REP4(entry_BINARY_OP_MULTI), REP4(entry_BINARY_OP_MULTI), &&entry_BINARY_OP_MULTI, &&entry_BINARY_OP_MULTI,
        INV4, INV, INV,
#undef INV
#undef INV4
#undef INV16
#undef REP4
#undef REP16
    };
    static_assert(sizeof entry_table / sizeof entry_table[0] == 256);

    const qx_obj_fun_bc_t* const fun = cs->fun_bc;
    const uint16_t* const qstr_table = fun->context->constants.qstr_table;
    qx_obj_t* const obj_table = fun->context->constants.obj_table;
    qx_obj_t* const fastn = &cs->state[cs->n_state - 1];
    qx_exc_stack_t* const exc_stack = qx_code_state_exc_stack(cs);
    const uint8_t* ip = cs->ip;
    qx_obj_t* sp = cs->sp;
    qx_obj_t throw_value = QX_OBJ_NULL;  // for the YIELD_FROM we resume at
    uint8_t op;
    size_t unum;
    const uint8_t* target;

#define DISPATCH()                  \
    do {                            \
        cs->ip = ip;                \
        op = *ip++;                 \
        goto* entry_table[op];      \
    } while (0)
#define DECODE_UINT()                                   \
    do {                                                \
        unum = 0;                                       \
        uint8_t b_;                                     \
        do {                                            \
            b_ = *ip++;                                 \
            unum = (unum << 7) | (b_ & 0x7f);           \
        } while (b_ & 0x80);                            \
    } while (0)
#define DECODE_QSTR() \
    DECODE_UINT();    \
    const qstr qst = qstr_table[unum]
#define DECODE_SLABEL() const intptr_t slab = qx_bc_decode_jump(&ip, true)
#define DECODE_ULABEL() const size_t ulab = decode_jump_unsigned(&ip)
#define PUSH(v) (*++sp = (v))
#define POP() (*sp--)
#define DROP(n)                      \
    do {                             \
        sp -= (n);                   \
        clear_slots(sp + 1, (n));    \
    } while (0)
#define TOP() (*sp)
#define JUMP_CHECKPOINT() \
    do {                  \
        checkpoint();     \
        DISPATCH();       \
    } while (0)
#define PUSH_BLOCK(handler_, finally_)                                                              \
    do {                                                                                            \
        qx_exc_stack_t* blk_ = &exc_stack[cs->exc_sp_idx++];                                        \
        blk_->handler = (handler_);                                                                 \
        blk_->val_sp = reinterpret_cast<uintptr_t>(sp) | ((finally_) ? QX_EXC_STACK_FINALLY : 0u); \
        blk_->prev_exc = QX_OBJ_NULL;                                                               \
    } while (0)

    if (inject_exc != QX_OBJ_NULL) {
        if (*ip != QX_BC_YIELD_FROM) {
            nlr_raise(qx_make_raise_obj(inject_exc));
        }
        throw_value = inject_exc;
    }
    DISPATCH();

entry_LOAD_CONST_STRING : {
    DECODE_QSTR();
    PUSH(QX_OBJ_NEW_QSTR(qst));
    DISPATCH();
}
entry_LOAD_NAME : {
    DECODE_QSTR();
    PUSH(qx_load_name(qst));
    DISPATCH();
}
entry_LOAD_GLOBAL : {
    DECODE_QSTR();
    PUSH(qx_load_global(qst));
    DISPATCH();
}
entry_LOAD_ATTR : {
    DECODE_QSTR();
    *sp = load_attr(*sp, qst);
    DISPATCH();
}
entry_LOAD_METHOD : {
    DECODE_QSTR();
    qx_load_method(*sp, qst, sp);
    sp += 1;
    DISPATCH();
}
entry_LOAD_SUPER_METHOD : {
    DECODE_QSTR();
    sp -= 1;
    qx_load_super_method(qst, sp - 1);
    sp[1] = QX_OBJ_NULL;
    DISPATCH();
}
entry_STORE_NAME : {
    DECODE_QSTR();
    qx_store_name(qst, TOP());
    DROP(1);
    DISPATCH();
}
entry_STORE_GLOBAL : {
    DECODE_QSTR();
    qx_store_global(qst, TOP());
    DROP(1);
    DISPATCH();
}
entry_STORE_ATTR : {
    DECODE_QSTR();
    qx_store_attr(sp[0], qst, sp[-1]);
    DROP(2);
    DISPATCH();
}
entry_DELETE_NAME : {
    DECODE_QSTR();
    qx_delete_name(qst);
    DISPATCH();
}
entry_DELETE_GLOBAL : {
    DECODE_QSTR();
    qx_delete_global(qst);
    DISPATCH();
}
entry_IMPORT_NAME : {
    DECODE_QSTR();
    sp[-1] = qx_import_name(qst, sp[0], sp[-1]);
    DROP(1);
    DISPATCH();
}
entry_IMPORT_FROM : {
    DECODE_QSTR();
    qx_obj_t o = qx_import_from(*sp, qst);
    PUSH(o);
    DISPATCH();
}
entry_IMPORT_STAR : {
    qx_import_all(TOP());
    DROP(1);
    DISPATCH();
}

entry_MAKE_CLOSURE : {
    DECODE_UINT();
    size_t n_closed = *ip++;
    qx_obj_t* top = sp;
    sp = sp + 1 - n_closed;
    *sp = qx_make_closure_from_proto_fun(fun->child_table[unum], fun->context, n_closed, sp);
    clear_above(sp, top);
    DISPATCH();
}
entry_MAKE_CLOSURE_DEFARGS : {
    DECODE_UINT();
    size_t n_closed = *ip++;
    qx_obj_t* top = sp;
    sp -= 2 + n_closed - 1;
    check_defaults(sp);
    *sp = qx_make_closure_from_proto_fun(fun->child_table[unum], fun->context, 0x100 | n_closed, sp);
    clear_above(sp, top);
    DISPATCH();
}
entry_MAKE_FUNCTION : {
    DECODE_UINT();
    PUSH(qx_make_function_from_proto_fun(fun->child_table[unum], fun->context, nullptr));
    DISPATCH();
}
entry_MAKE_FUNCTION_DEFARGS : {
    DECODE_UINT();
    sp -= 1;
    check_defaults(sp);
    *sp = qx_make_function_from_proto_fun(fun->child_table[unum], fun->context, sp);
    sp[1] = QX_OBJ_NULL;
    DISPATCH();
}

entry_LOAD_CONST_SMALL_INT : {
    PUSH(QX_OBJ_NEW_SMALL_INT(qx_decode_sint(&ip)));
    DISPATCH();
}
entry_LOAD_CONST_OBJ : {
    DECODE_UINT();
    PUSH(obj_table[unum]);
    DISPATCH();
}
entry_LOAD_CONST_FALSE : {
    PUSH(qx_const_false);
    DISPATCH();
}
entry_LOAD_CONST_NONE : {
    PUSH(qx_const_none);
    DISPATCH();
}
entry_LOAD_CONST_TRUE : {
    PUSH(qx_const_true);
    DISPATCH();
}
entry_LOAD_NULL : {
    PUSH(QX_OBJ_NULL);
    DISPATCH();
}
entry_LOAD_CONST_SMALL_INT_MULTI : {
    PUSH(QX_OBJ_NEW_SMALL_INT(static_cast<qx_int_t>(op) - 0x80));
    DISPATCH();
}

entry_LOAD_FAST_N : {
    DECODE_UINT();
    PUSH(check_bound(fastn[-static_cast<intptr_t>(unum)]));
    DISPATCH();
}
entry_LOAD_FAST_MULTI : {
    qx_obj_t o = fastn[-(op - QX_BC_LOAD_FAST_MULTI)];
    if (o == QX_OBJ_NULL) {
        raise_unbound_local();
    }
    PUSH(o);
    DISPATCH();
}
entry_STORE_FAST_N : {
    DECODE_UINT();
    fastn[-static_cast<intptr_t>(unum)] = TOP();
    DROP(1);
    DISPATCH();
}
entry_STORE_FAST_MULTI : {
    fastn[-(op - QX_BC_STORE_FAST_MULTI)] = TOP();
    DROP(1);
    DISPATCH();
}
entry_DELETE_FAST : {
    DECODE_UINT();
    check_bound(fastn[-static_cast<intptr_t>(unum)]);
    fastn[-static_cast<intptr_t>(unum)] = QX_OBJ_NULL;
    DISPATCH();
}
entry_LOAD_DEREF : {
    DECODE_UINT();
    PUSH(check_bound(qx_obj_cell_get(cell_at(fastn[-static_cast<intptr_t>(unum)]))));
    DISPATCH();
}
entry_STORE_DEREF : {
    DECODE_UINT();
    qx_obj_cell_set(cell_at(fastn[-static_cast<intptr_t>(unum)]), TOP());
    DROP(1);
    DISPATCH();
}
entry_DELETE_DEREF : {
    DECODE_UINT();
    qx_obj_t cell = cell_at(fastn[-static_cast<intptr_t>(unum)]);
    check_bound(qx_obj_cell_get(cell));
    qx_obj_cell_set(cell, QX_OBJ_NULL);
    DISPATCH();
}

entry_BUILD_TUPLE : {
    DECODE_UINT();
    qx_obj_t* top = sp;
    sp = sp + 1 - unum;
    *sp = qx_obj_new_tuple(unum, sp);
    clear_above(sp, top);
    DISPATCH();
}
entry_BUILD_LIST : {
    DECODE_UINT();
    qx_obj_t* top = sp;
    sp = sp + 1 - unum;
    *sp = qx_obj_new_list(unum, sp);
    clear_above(sp, top);
    DISPATCH();
}
entry_BUILD_SET : {
    DECODE_UINT();
    qx_obj_t* top = sp;
    sp = sp + 1 - unum;
    *sp = qx_obj_new_set(unum, sp);
    clear_above(sp, top);
    DISPATCH();
}
entry_BUILD_MAP : {
    DECODE_UINT();
    PUSH(qx_obj_new_dict(unum));
    DISPATCH();
}
entry_STORE_MAP : {
    sp -= 2;
    if (!qx_obj_is_dict_or_ordereddict(sp[0])) {
        // Also reachable from source: the compiler fills OrderedDict({...}) in place.
        qx_raise_TypeError(QX_ERROR_TEXT("dict expected"));
    }
    qx_obj_dict_store(sp[0], sp[2], sp[1]);
    clear_slots(sp + 1, 2);
    DISPATCH();
}
entry_BUILD_SLICE : {
    DECODE_UINT();
    qx_obj_t* top = sp;
    qx_obj_t step = unum == 3 ? POP() : qx_const_none;
    qx_obj_t stop = POP();
    qx_obj_t start = TOP();
    uint8_t next_op = *ip;
    if (subscr_with_stack_slice(&sp, next_op, start, stop, step)) {
        ip += 1;
        clear_above(sp, top);
        DISPATCH();
    }
    *sp = qx_obj_new_slice(start, stop, step);
    clear_above(sp, top);
    DISPATCH();
}
entry_STORE_COMP : {
    // The collection sits i slots below the lowest of the items added.
    DECODE_UINT();
    size_t kind = unum & 3;
    size_t n_items = kind == 1 ? 2 : 1;
    qx_obj_t collection = sp[-static_cast<intptr_t>((unum >> 2) + n_items - 1)];
    if (kind == 0) {
        qx_obj_list_append(collection, sp[0]);
    } else if (kind == 1) {
        qx_obj_dict_store(collection, sp[0], sp[-1]);
    } else {
        qx_obj_set_store(collection, sp[0]);
    }
    DROP(n_items);
    DISPATCH();
}
entry_UNPACK_SEQUENCE : {
    DECODE_UINT();
    qx_obj_t* top = sp;
    cs->sp = sp - 1 + unum;  // the items are stored there as they come
    qx_unpack_sequence(sp[0], unum, sp);
    sp = sp - 1 + unum;
    clear_above(sp, top);
    DISPATCH();
}
entry_UNPACK_EX : {
    DECODE_UINT();
    cs->sp = sp + (unum & 0xff) + ((unum >> 8) & 0xff);
    qx_unpack_ex(sp[0], unum, sp);
    sp += (unum & 0xff) + ((unum >> 8) & 0xff);
    DISPATCH();
}

entry_CALL_FUNCTION : {
    DECODE_UINT();
    qx_obj_t* top = sp;
    cs->sp = top;
    sp -= call_words(unum);
    *sp = qx_call_function_n_kw_inline(*sp, call_n_pos(unum), call_n_kw(unum), sp + 1);
    clear_above(sp, top);
    DISPATCH();
}
entry_CALL_FUNCTION_VAR_KW : {
    DECODE_UINT();
    qx_obj_t* top = sp;
    cs->sp = top;
    sp -= call_words(unum) + 1;
    *sp = qx_call_method_n_kw_var(false, unum, sp);
    clear_above(sp, top);
    DISPATCH();
}
entry_CALL_METHOD : {
    DECODE_UINT();
    qx_obj_t* top = sp;
    cs->sp = top;
    sp -= call_words(unum) + 1;
    *sp = qx_call_method_n_kw_inline(call_n_pos(unum), call_n_kw(unum), sp);
    clear_above(sp, top);
    JUMP_CHECKPOINT();
}
entry_CALL_METHOD_VAR_KW : {
    DECODE_UINT();
    qx_obj_t* top = sp;
    cs->sp = top;
    sp -= call_words(unum) + 2;
    *sp = qx_call_method_n_kw_var(true, unum, sp);
    clear_above(sp, top);
    DISPATCH();
}

entry_JUMP : {
    DECODE_SLABEL();
    ip += slab;
    JUMP_CHECKPOINT();
}
entry_POP_JUMP_IF_TRUE : {
    DECODE_SLABEL();
    if (pop_is_true(sp)) {
        ip += slab;
    }
    JUMP_CHECKPOINT();
}
entry_POP_JUMP_IF_FALSE : {
    DECODE_SLABEL();
    if (!pop_is_true(sp)) {
        ip += slab;
    }
    JUMP_CHECKPOINT();
}
entry_JUMP_IF_TRUE_OR_POP : {
    DECODE_ULABEL();
    if (is_true(TOP())) {
        ip += ulab;
    } else {
        DROP(1);
    }
    JUMP_CHECKPOINT();
}
entry_JUMP_IF_FALSE_OR_POP : {
    DECODE_ULABEL();
    if (!is_true(TOP())) {
        ip += ulab;
    } else {
        DROP(1);
    }
    JUMP_CHECKPOINT();
}

entry_SETUP_WITH : {
    DECODE_ULABEL();
    qx_obj_t manager = TOP();
    qx_load_method(manager, QX_QSTR___exit__, sp);
    qx_load_method(manager, QX_QSTR___enter__, sp + 2);
    qx_obj_t entered = qx_call_method_n_kw(0, 0, sp + 2);
    sp += 1;
    PUSH_BLOCK(ip + ulab, true);
    PUSH(entered);
    sp[1] = QX_OBJ_NULL;  // __enter__'s self
    DISPATCH();
}
entry_SETUP_EXCEPT : {
    DECODE_ULABEL();
    PUSH_BLOCK(ip + ulab, false);
    DISPATCH();
}
entry_SETUP_FINALLY : {
    DECODE_ULABEL();
    PUSH_BLOCK(ip + ulab, true);
    DISPATCH();
}
entry_POP_EXCEPT_JUMP : {
    DECODE_ULABEL();
    close_block(cs);
    ip += ulab;
    JUMP_CHECKPOINT();
}
entry_WITH_CLEANUP : {
    qx_obj_t top = TOP();
    if (top == qx_const_none) {
        call_exit(sp - 2, qx_const_none, qx_const_none);
        DROP(2);
        *sp = qx_const_none;
    } else if (qx_obj_is_small_int(top)) {
        call_exit(sp - 3, qx_const_none, qx_const_none);
        sp[-3] = sp[-1];
        sp[-2] = sp[0];
        DROP(2);
    } else {
        qx_obj_t type = QX_OBJ_FROM_PTR(qx_obj_get_type(top));
        bool swallow = qx_obj_is_true(call_exit(sp - 2, type, top));
        DROP(2);
        *sp = swallow ? qx_const_none : top;
    }
    DISPATCH();
}
entry_END_FINALLY : {
    check_corrupt(cs->exc_sp_idx > 0);
    close_block(cs);
    qx_obj_t top = TOP();
    DROP(1);
    if (top == qx_const_none) {
        DISPATCH();
    }
    if (!qx_obj_is_small_int(top)) {
        check_corrupt(qx_obj_is_exception_instance(top));
        cs->sp = sp;
        nlr_raise(top);
    }
    qx_int_t marker = QX_OBJ_SMALL_INT_VALUE(top);
    if (marker < 0) {
        goto return_value;
    }
    unum = static_cast<size_t>(marker);
    target = static_cast<const uint8_t*>(TOP());
    DROP(1);
    check_corrupt(unum <= 0xff && target >= code_start(fun));
    goto unwind;
}
entry_UNWIND_JUMP : {
    DECODE_SLABEL();
    target = ip + slab;  // relative to the end of the label, before the count byte
    unum = *ip++;
    goto unwind;
}
unwind:
    while ((unum & 0x7f) != 0) {
        unum -= 1;
        check_corrupt(cs->exc_sp_idx > 0);
        qx_exc_stack_t* blk = &exc_stack[cs->exc_sp_idx - 1];
        qx_obj_t* top = sp;
        sp = block_sp(blk);
        clear_above(sp, top);
        if (block_is_finally(blk) && blk->handler > cs->ip) {
            PUSH(QX_OBJ_FROM_PTR(target));
            PUSH(QX_OBJ_NEW_SMALL_INT(static_cast<qx_int_t>(unum)));
            ip = blk->handler;
            DISPATCH();
        }
        close_block(cs);
    }
    if (unum & 0x80) {
        DROP(4);
    }
    ip = target;
    JUMP_CHECKPOINT();

entry_RETURN_VALUE:
return_value:
    while (cs->exc_sp_idx > 0) {
        qx_exc_stack_t* blk = &exc_stack[cs->exc_sp_idx - 1];
        if (block_is_finally(blk) && blk->handler > cs->ip) {
            qx_obj_t value = TOP();
            qx_obj_t* top = sp;
            sp = block_sp(blk);
            clear_above(sp, top);
            PUSH(value);
            PUSH(QX_OBJ_NEW_SMALL_INT(-1));
            ip = blk->handler;
            DISPATCH();
        }
        close_block(cs);
    }
    cs->sp = sp;
    run_background();
    return QX_VM_RETURN_NORMAL;

entry_GET_ITER : {
    *sp = qx_getiter(*sp, nullptr);
    DISPATCH();
}
entry_GET_ITER_STACK : {
    qx_obj_iter_buf_t* buf = reinterpret_cast<qx_obj_iter_buf_t*>(sp);
    qx_obj_t it = qx_getiter(*sp, buf);
    if (it != QX_OBJ_FROM_PTR(buf)) {
        sp[0] = QX_OBJ_NULL;
        sp[1] = it;
    }
    sp += 3;
    DISPATCH();
}
entry_FOR_ITER : {
    DECODE_ULABEL();
    qx_obj_t it = sp[-3] == QX_OBJ_NULL ? sp[-2] : QX_OBJ_FROM_PTR(&sp[-3]);
    qx_obj_t value;
    if (qx_obj_is_type(it, &qx_type_range_it)) {
        // In the stack slots or passed in (a generator expression's): stepped here.
        value = qx_obj_range_it_next(static_cast<qx_obj_range_it_t*>(it));
    } else {
        cs->sp = sp;
        value = qx_iternext_allow_raise(it);
    }
    if (value == QX_OBJ_STOP_ITERATION) {
        // A generator's return value is of no use to a for loop.
        QX_STATE_THREAD(stop_iteration_arg) = QX_OBJ_NULL;
        DROP(4);
        ip += ulab;
    } else {
        PUSH(value);
    }
    DISPATCH();
}

entry_LOAD_BUILD_CLASS : {
    PUSH(qx_load_build_class());
    DISPATCH();
}
entry_LOAD_SUBSCR : {
    if (qx_obj_t* item = qx_exact_sequence_slot(sp[-1], sp[0], true)) {
        sp[-1] = *item;
        DROP(1);
        DISPATCH();
    }
    cs->sp = sp;
    sp[-1] = qx_obj_subscr(sp[-1], sp[0], QX_OBJ_SENTINEL);
    DROP(1);
    DISPATCH();
}
entry_STORE_SUBSCR : {
    // A null value is a deletion.
    qx_obj_t* item = sp[-2] == QX_OBJ_NULL ? nullptr : qx_exact_sequence_slot(sp[-1], sp[0], false);
    if (item != nullptr) {
        *item = sp[-2];
        DROP(3);
        DISPATCH();
    }
    cs->sp = sp;
    qx_obj_subscr(sp[-1], sp[0], sp[-2]);
    DROP(3);
    DISPATCH();
}
entry_DUP_TOP : {
    qx_obj_t o = TOP();
    PUSH(o);
    DISPATCH();
}
entry_DUP_TOP_TWO : {
    sp += 2;
    sp[0] = sp[-2];
    sp[-1] = sp[-3];
    DISPATCH();
}
entry_POP_TOP : {
    DROP(1);
    DISPATCH();
}
entry_ROT_TWO : {
    qx_obj_t o = sp[0];
    sp[0] = sp[-1];
    sp[-1] = o;
    DISPATCH();
}
entry_ROT_THREE : {
    qx_obj_t o = sp[0];
    sp[0] = sp[-1];
    sp[-1] = sp[-2];
    sp[-2] = o;
    DISPATCH();
}

entry_RAISE_LAST : {
    qx_obj_t exc = handled_exception(cs);
    if (exc == QX_OBJ_NULL) {
        qx_raise_msg(&qx_type_RuntimeError, QX_ERROR_TEXT("no active exception to reraise"));
    }
    cs->sp = sp;
    nlr_raise(exc);
}
entry_RAISE_OBJ : {
    cs->sp = sp;
    qx_obj_t exc = qx_make_raise_obj(TOP());
    set_context(exc, handled_exception(cs));
    nlr_raise(exc);
}
entry_RAISE_FROM : {
    cs->sp = sp;
    qx_obj_t cause = POP();
    qx_obj_t exc = qx_make_raise_obj(TOP());
    set_context(exc, handled_exception(cs));
    store_chain_attr(exc, QX_QSTR___cause__, cause);
    nlr_raise(exc);
}

entry_YIELD_VALUE:
    cs->ip = ip;
    cs->sp = sp;
    return QX_VM_RETURN_YIELD;
entry_YIELD_FROM : {
    qx_obj_t thrown = throw_value;
    throw_value = QX_OBJ_NULL;
    cs->sp = sp;
    qx_obj_t result;
    qx_vm_return_kind_t kind =
        qx_resume(sp[-1], thrown != QX_OBJ_NULL ? QX_OBJ_NULL : sp[0], thrown, &result);
    if (kind == QX_VM_RETURN_YIELD) {
        *sp = result;
        cs->sp = sp;
        return QX_VM_RETURN_YIELD;  // cs->ip still at this instruction
    }
    if (kind == QX_VM_RETURN_EXCEPTION) {
        nlr_raise(result);
    }
    DROP(1);
    *sp = result;
    if (thrown != QX_OBJ_NULL && qx_obj_exception_match(thrown, &qx_type_GeneratorExit)) {
        nlr_raise(qx_make_raise_obj(thrown));
    }
    DISPATCH();
}

entry_UNARY_OP_MULTI : {
    *sp = qx_unary_op(static_cast<qx_unary_op_t>(op - QX_BC_UNARY_OP_MULTI), *sp);
    DISPATCH();
}
entry_BINARY_OP_MULTI : {
    qx_obj_t rhs = POP();
    qx_obj_t lhs = TOP();
    qx_binary_op_t bop = static_cast<qx_binary_op_t>(op - QX_BC_BINARY_OP_MULTI);
    if (qx_obj_is_small_int(lhs) && qx_obj_is_small_int(rhs)) {
        // The common small-int cases, answered in place.
        const auto l = static_cast<intptr_t>(qx_obj_word(lhs));
        const auto r = static_cast<intptr_t>(qx_obj_word(rhs));
        qx_int_t a = QX_OBJ_SMALL_INT_VALUE(lhs);
        qx_int_t b = QX_OBJ_SMALL_INT_VALUE(rhs);
        switch (bop) {
            // On the words 2a + 1 and 2b + 1, a 32-bit overflow is exactly
            // a result outside the small-int range.
            case QX_BINARY_OP_ADD:
            case QX_BINARY_OP_INPLACE_ADD:
                if (intptr_t w; !__builtin_add_overflow(l - 1, r, &w)) {
                    *sp = qx_obj_from_word(static_cast<uintptr_t>(w));
                    DISPATCH();
                }
                break;
            case QX_BINARY_OP_SUBTRACT:
            case QX_BINARY_OP_INPLACE_SUBTRACT:
                if (intptr_t w; !__builtin_sub_overflow(l, r - 1, &w)) {
                    *sp = qx_obj_from_word(static_cast<uintptr_t>(w));
                    DISPATCH();
                }
                break;
            case QX_BINARY_OP_LESS:
                *sp = qx_obj_new_bool(a < b);
                DISPATCH();
            case QX_BINARY_OP_MORE:
                *sp = qx_obj_new_bool(a > b);
                DISPATCH();
            case QX_BINARY_OP_LESS_EQUAL:
                *sp = qx_obj_new_bool(a <= b);
                DISPATCH();
            case QX_BINARY_OP_MORE_EQUAL:
                *sp = qx_obj_new_bool(a >= b);
                DISPATCH();
            case QX_BINARY_OP_EQUAL:
                *sp = qx_obj_new_bool(a == b);
                DISPATCH();
            case QX_BINARY_OP_NOT_EQUAL:
                *sp = qx_obj_new_bool(a != b);
                DISPATCH();
            case QX_BINARY_OP_MULTIPLY:
            case QX_BINARY_OP_INPLACE_MULTIPLY:
                if (intptr_t w; !__builtin_mul_overflow(a, r - 1, &w)) {
                    *sp = qx_obj_from_word(static_cast<uintptr_t>(w) | 1u);
                    DISPATCH();
                }
                break;
            case QX_BINARY_OP_FLOOR_DIVIDE:
            case QX_BINARY_OP_INPLACE_FLOOR_DIVIDE:
                if (b != 0) {
                    qx_int_t q = qx_small_int_floor_divide(a, b);
                    if (QX_SMALL_INT_FITS(q)) {  // only MIN // -1 leaves the range
                        *sp = QX_OBJ_NEW_SMALL_INT(q);
                        DISPATCH();
                    }
                }
                break;
            case QX_BINARY_OP_TRUE_DIVIDE:
            case QX_BINARY_OP_INPLACE_TRUE_DIVIDE:
                if (b != 0) {
                    *sp = qx_obj_new_float(static_cast<qx_float_t>(a) / static_cast<qx_float_t>(b));
                    DISPATCH();
                }
                break;
            case QX_BINARY_OP_MODULO:
            case QX_BINARY_OP_INPLACE_MODULO:
                if (b != 0) {
                    *sp = QX_OBJ_NEW_SMALL_INT(qx_small_int_modulo(a, b));
                    DISPATCH();
                }
                break;
            case QX_BINARY_OP_RSHIFT:
            case QX_BINARY_OP_INPLACE_RSHIFT:
                if (b >= 0) {
                    *sp = QX_OBJ_NEW_SMALL_INT(a >> QX_MIN(b, qx_int_t{31}));
                    DISPATCH();
                }
                break;
            case QX_BINARY_OP_LSHIFT:
            case QX_BINARY_OP_INPLACE_LSHIFT:
                if (b >= 0 && b < 31 && QX_SMALL_INT_FITS(static_cast<long long>(a) << b)) {
                    *sp = QX_OBJ_NEW_SMALL_INT(a << b);
                    DISPATCH();
                }
                break;
            case QX_BINARY_OP_AND:
            case QX_BINARY_OP_INPLACE_AND:
                *sp = QX_OBJ_NEW_SMALL_INT(a & b);
                DISPATCH();
            case QX_BINARY_OP_OR:
            case QX_BINARY_OP_INPLACE_OR:
                *sp = QX_OBJ_NEW_SMALL_INT(a | b);
                DISPATCH();
            case QX_BINARY_OP_XOR:
            case QX_BINARY_OP_INPLACE_XOR:
                *sp = QX_OBJ_NEW_SMALL_INT(a ^ b);
                DISPATCH();
            default:
                break;
        }
    }
    if (qx_obj_t r = qx_float_pair_op(bop, lhs, rhs)) {
        *sp = r;
        DISPATCH();
    }
    cs->sp = sp + 1;
    *sp = qx_binary_op(bop, lhs, rhs);
    sp[1] = QX_OBJ_NULL;
    DISPATCH();
}

entry_invalid:
    cs->state[0] = qx_obj_new_exception_msg(&qx_type_NotImplementedError, QX_ERROR_TEXT("opcode"));
    return QX_VM_RETURN_EXCEPTION;

#undef DISPATCH
#undef DECODE_UINT
#undef DECODE_QSTR
#undef DECODE_SLABEL
#undef DECODE_ULABEL
#undef PUSH
#undef POP
#undef DROP
#undef TOP
#undef JUMP_CHECKPOINT
#undef PUSH_BLOCK
}

// The stretch of stack below the handler's frame zeroed after a catch.
constexpr size_t CAUGHT_DEAD_STACK_BYTES = 1024;

qx_vm_return_kind_t qx_execute_bytecode(qx_code_state_t* cs, qx_obj_t inject_exc) {
    // Read again after a jump, so kept in memory.
    qx_obj_t volatile inject = inject_exc;
    nlr_buf_t nlr;
    for (;;) {
        if (nlr_push(&nlr) == 0) {
            qx_vm_return_kind_t kind = vm_run(cs, inject);
            QX_STATE_THREAD(nlr_top) = nlr.prev;  // nlr_pop, in line: every call and resume passes here
            return kind;
        }
        inject = QX_OBJ_NULL;
        if (!vm_catch(cs, nlr.ret_val)) {
            cs->state[0] = nlr.ret_val;
            return QX_VM_RETURN_EXCEPTION;
        }
        // A caught exception must not live on where the frame does not look:
        // in the record (pushed again for the handler) or in the frames of
        // the raise left below, over which the loop is entered again.
        nlr.ret_val = QX_OBJ_NULL;
        gc_helper_clear_dead_stack(CAUGHT_DEAD_STACK_BYTES);
    }
}
