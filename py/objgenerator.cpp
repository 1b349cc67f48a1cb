/*
 * Generators and coroutines (see objgenerator.h).
 *
 * Calling a generator function binds the arguments into a frame inside the
 * new object, so binding errors arise at the call. Each resume switches to
 * the function's module globals for as long as the frame runs. A
 * StopIteration escaping the body becomes RuntimeError, so it can never be
 * mistaken for the generator's own end. A finished generator's frame is
 * cleared, so a kept generator object keeps none of its data.
 */
#include "py/objgenerator.h"

#include <cstddef>

#include "py/nlr.h"
#include "py/objdict.h"
#include "py/objfun.h"
#include "py/print.h"
#include "py/runtime_iter.h"
#include "py/state.h"
#include "supervisor/shared/translate/translate.h"

static qx_obj_gen_instance_t* as_gen(qx_obj_t o) {
    return static_cast<qx_obj_gen_instance_t*>(o);
}

// ---- the generator functions

static qx_obj_t gen_wrap_call(qx_obj_t self_in, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    auto* fun = static_cast<qx_obj_fun_bc_t*>(self_in);
    const uint8_t* info = fun->bytecode;
    qx_bc_prelude_t p;
    qx_bc_decode_prelude(&info, &p);
    // Both wrapper types use this call slot; the wrapper's own type decides whether a generator or
    // a coroutine is made.
    const qx_obj_type_t* type =
        fun->base.type == &qx_type_coro_wrap ? &qx_type_coro_instance : &qx_type_gen_instance;
    // The frame is the tail of the object, sized from the prelude. It lives in the heap rather
    // than on the Python stack because it must survive between resumes.
    auto* o = static_cast<qx_obj_gen_instance_t*>(qx_obj_malloc_helper(
        offsetof(qx_obj_gen_instance_t, code_state) + qx_code_state_bytes(p.n_state, p.n_exc_stack), type));
    // pend_exc doubles as the run state: None means idle, null means running, and anything else is
    // an exception waiting for the next resume.
    o->pend_exc = qx_const_none;
    o->code_state.fun_bc = fun;
    o->code_state.n_state = static_cast<uint16_t>(p.n_state);
    // No bytecode of the body runs here; that starts with the first resume.
    qx_setup_code_state_decoded(&o->code_state, p, info, n_args, n_kw, args);
    return o;
}

constexpr uint16_t WRAP_FLAGS = QX_TYPE_FLAG_BINDS_SELF;
QX_DEFINE_CONST_OBJ_TYPE(qx_type_gen_wrap, QX_QSTR_function, WRAP_FLAGS, QX_SLOT(call, gen_wrap_call),
                         QX_SLOT(attr, qx_obj_fun_bc_attr));
QX_DEFINE_CONST_OBJ_TYPE(qx_type_coro_wrap, QX_QSTR_function, WRAP_FLAGS, QX_SLOT(call, gen_wrap_call),
                         QX_SLOT(attr, qx_obj_fun_bc_attr));

// ---- resuming

// A finished generator may be kept long after its end: its frame lets go of
// the locals and the stack it held.
static void finish(qx_code_state_t* cs) {
    // A null ip is the mark of a finished generator that qx_obj_gen_resume tests. Callers must
    // have read the result from the frame before, since the loop below wipes it.
    cs->ip = nullptr;
    cs->old_globals = nullptr;
    for (size_t i = 0; i < cs->n_state; ++i) {
        cs->state[i] = QX_OBJ_NULL;
    }
}

qx_vm_return_kind_t qx_obj_gen_resume(qx_obj_t self_in, qx_obj_t send_value, qx_obj_t throw_value,
                                      qx_obj_t* ret_val) {
    qx_cstack_check();
    qx_obj_gen_instance_t* self = as_gen(self_in);
    qx_code_state_t* cs = &self->code_state;
    // A finished generator answers each further resume with a normal return of None, so next ends
    // the iteration, send raises StopIteration and close does nothing.
    if (cs->ip == nullptr) {
        *ret_val = qx_const_none;
        return QX_VM_RETURN_NORMAL;
    }
    // Reached when the body, directly or through something it calls, tries to resume its own
    // generator.
    if (self->pend_exc == QX_OBJ_NULL) {
        qx_raise_ValueError(QX_ERROR_TEXT("generator already executing"));
    }
    // An exception stored by pend_throw wins over the one passed in.
    qx_obj_t inject = self->pend_exc != qx_const_none ? self->pend_exc : throw_value;
    // A stack pointer one below the first slot means the body has not started, so no yield is
    // waiting to receive a value. In a started frame the sent value replaces the top slot and
    // becomes the result of that yield. The refusal comes before any state changes, so the
    // generator can still be started afterwards.
    if (cs->sp == &cs->state[0] - 1) {
        if (send_value != QX_OBJ_NULL && send_value != qx_const_none) {
            qx_raise_TypeError(QX_ERROR_TEXT("can't send non-None value to a just-started generator"));
        }
    } else {
        *cs->sp = send_value != QX_OBJ_NULL ? send_value : qx_const_none;
    }

    // Marks the generator as running and uses up the stored exception, which inject now holds.
    self->pend_exc = QX_OBJ_NULL;
    // Saved anew on every resume, because each one may come from code of a different module.
    cs->old_globals = QX_STATE_THREAD(dict_globals);
    QX_STATE_THREAD(dict_globals) = cs->fun_bc->context->module.globals;
    qx_vm_return_kind_t kind = qx_execute_bytecode(cs, inject);
    QX_STATE_THREAD(dict_globals) = cs->old_globals;
    // Back to idle for all outcomes. Nothing is lost by the overwrite, as pend_throw refuses to
    // store while the body runs.
    self->pend_exc = qx_const_none;

    switch (kind) {
        // The yielded value is moved out and None left in its slot, so the suspended frame does
        // not keep the value alive.
        case QX_VM_RETURN_YIELD:
            *ret_val = *cs->sp;
            *cs->sp = qx_const_none;
            break;
        case QX_VM_RETURN_NORMAL:
            *ret_val = *cs->sp;
            finish(cs);
            break;
        case QX_VM_RETURN_EXCEPTION:
            *ret_val = cs->state[0];
            // The exception sits in state[0], which this clears, so it has been copied to the
            // result first.
            finish(cs);
            // Only the exception object is exchanged; the return kind stays an exception. An
            // unguarded next() on an empty iterator inside the body is the usual cause.
            if (qx_obj_exception_match(*ret_val, &qx_type_StopIteration)) {
                *ret_val = qx_obj_new_exception_msg(&qx_type_RuntimeError,
                                                    QX_ERROR_TEXT("generator raised StopIteration"));
            }
            break;
    }
    return kind;
}

// Resumes and turns the outcome into a Python result: a yielded value is
// returned, a return raises StopIteration (with the value unless None).
static qx_obj_t gen_resume_and_raise(qx_obj_t self_in, qx_obj_t send_value, qx_obj_t throw_value) {
    qx_obj_t ret;
    switch (qx_obj_gen_resume(self_in, send_value, throw_value, &ret)) {
        case QX_VM_RETURN_YIELD:
            return ret;
        case QX_VM_RETURN_NORMAL:
            // A plain return gives StopIteration without arguments, while return 5 gives
            // StopIteration(5).
            if (ret == qx_const_none) {
                nlr_raise(qx_obj_new_exception(&qx_type_StopIteration));
            }
            nlr_raise(qx_obj_new_exception_args(&qx_type_StopIteration, 1, &ret));
        default:
            nlr_raise(ret);
    }
}

static qx_obj_t gen_instance_iternext(qx_obj_t self_in) {
    qx_obj_t ret;
    switch (qx_obj_gen_resume(self_in, qx_const_none, QX_OBJ_NULL, &ret)) {
        case QX_VM_RETURN_YIELD:
            return ret;
        case QX_VM_RETURN_NORMAL:
            // The end is signalled by a sentinel instead of a raise, so finishing a loop creates
            // no exception object. The return value is left in the thread state, None included,
            // which also replaces what an earlier iterator left there.
            QX_STATE_THREAD(stop_iteration_arg) = ret;
            return QX_OBJ_STOP_ITERATION;
        default:
            nlr_raise(ret);
    }
}

// ---- methods

static qx_obj_t gen_instance_send(qx_obj_t self_in, qx_obj_t value) {
    return gen_resume_and_raise(self_in, value, QX_OBJ_NULL);
}
static QX_DEFINE_CONST_FUN_OBJ_2(gen_instance_send_obj, gen_instance_send);

static qx_obj_t gen_instance_throw(size_t n_args, const qx_obj_t* args) {
    // With throw(type, value) the value is injected if it is not None, otherwise the first
    // argument; args[0] is the generator itself.
    qx_obj_t exc = n_args > 2 && args[2] != qx_const_none ? args[2] : args[1];
    return gen_resume_and_raise(args[0], QX_OBJ_NULL, exc);
}
// The limits count self, so a call passes one to three arguments.
static QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(gen_instance_throw_obj, 2, 4, gen_instance_throw);

static qx_obj_t gen_instance_close(qx_obj_t self_in) {
    qx_obj_t ret;
    // An unstarted generator accepts this too, since the null send value passes the first-resume
    // check and the exception is injected at the start.
    switch (qx_obj_gen_resume(self_in, QX_OBJ_NULL, qx_obj_new_exception(&qx_type_GeneratorExit), &ret)) {
        case QX_VM_RETURN_YIELD:
            // The body caught GeneratorExit and yielded again; it stays suspended, not finished.
            qx_raise_RuntimeError(QX_ERROR_TEXT("generator ignored GeneratorExit"));
        case QX_VM_RETURN_NORMAL:
            return qx_const_none;
        default:
            // GeneratorExit coming back out is the expected end of a close; any other exception
            // goes on to the caller.
            if (qx_obj_exception_match(ret, &qx_type_GeneratorExit)) {
                return qx_const_none;
            }
            nlr_raise(ret);
    }
}
static QX_DEFINE_CONST_FUN_OBJ_1(gen_instance_close_obj, gen_instance_close);

static qx_obj_t gen_instance_pend_throw(qx_obj_t self_in, qx_obj_t exc) {
    qx_obj_gen_instance_t* self = as_gen(self_in);
    if (self->pend_exc == QX_OBJ_NULL) {
        qx_raise_ValueError(QX_ERROR_TEXT("generator already executing"));
    }
    // Nothing runs here: the exception is delivered by the next resume. The previous entry is
    // returned, None if there was none, and passing None cancels a stored exception.
    qx_obj_t prev = self->pend_exc;
    self->pend_exc = exc;
    return prev;
}
static QX_DEFINE_CONST_FUN_OBJ_2(gen_instance_pend_throw_obj, gen_instance_pend_throw);

static qx_obj_t coro_instance_await(qx_obj_t self_in) {
    // A coroutine serves as its own iterator when awaited.
    return self_in;
}
static QX_DEFINE_CONST_FUN_OBJ_1(coro_instance_await_obj, coro_instance_await);

static void gen_instance_print(const qx_print_t* print, qx_obj_t self_in, qx_print_kind_t) {
    qx_obj_gen_instance_t* self = as_gen(self_in);
    const char* fmt = self->base.type == &qx_type_coro_instance ? "<coroutine object '%q' at %p>"
                                                                : "<generator object '%q' at %p>";
    // The function reference is not cleared at the end, so a finished generator still prints its
    // name.
    qx_printf(print, fmt, qx_obj_fun_bc_get_name(self->code_state.fun_bc), self_in);
}

// Shared by both method tables, so a method added here appears on generators and coroutines alike.
#define GEN_METHODS                                                         \
    {QX_ROM_QSTR(QX_QSTR_close), QX_ROM_PTR(&gen_instance_close_obj)},       \
        {QX_ROM_QSTR(QX_QSTR_send), QX_ROM_PTR(&gen_instance_send_obj)},     \
        {QX_ROM_QSTR(QX_QSTR_throw), QX_ROM_PTR(&gen_instance_throw_obj)},   \
        {QX_ROM_QSTR(QX_QSTR_pend_throw), QX_ROM_PTR(&gen_instance_pend_throw_obj)}

static const qx_rom_map_elem_t gen_instance_locals_dict_table[] = {GEN_METHODS};
static QX_DEFINE_CONST_DICT(gen_instance_locals_dict, gen_instance_locals_dict_table);
static const qx_rom_map_elem_t coro_instance_locals_dict_table[] = {
    GEN_METHODS,
    {QX_ROM_QSTR(QX_QSTR___await__), QX_ROM_PTR(&coro_instance_await_obj)},
};
static QX_DEFINE_CONST_DICT(coro_instance_locals_dict, coro_instance_locals_dict_table);

QX_DEFINE_CONST_OBJ_TYPE(qx_type_gen_instance, QX_QSTR_generator, QX_TYPE_FLAG_ITER_IS_ITERNEXT,
                         QX_SLOT(print, gen_instance_print), QX_SLOT_ITER_ITERNEXT(gen_instance_iternext),
                         QX_SLOT(locals_dict, &gen_instance_locals_dict));
// Coroutines run on the same iteration and print code as generators; apart from the name, only the
// method table with __await__ differs.
QX_DEFINE_CONST_OBJ_TYPE(qx_type_coro_instance, QX_QSTR_coroutine, QX_TYPE_FLAG_ITER_IS_ITERNEXT,
                         QX_SLOT(print, gen_instance_print), QX_SLOT_ITER_ITERNEXT(gen_instance_iternext),
                         QX_SLOT(locals_dict, &coro_instance_locals_dict));
