/*
 * The resume step of `yield from` (and await) on any object. Generators and
 * coroutines resume their own frames; any other object is driven through
 * its iterator, __next__, send, throw and close methods.
 */

#include "py/callsdeps.h"
#include "py/objgenerator.h"
#include "py/runtime_iter.h"
#include "py/state.h"
#include "supervisor/shared/translate/translate.h"

// The value is computed before this runs, so a method that raises never gets here: its exception,
// StopIteration included, passes straight to the caller of qx_resume and not through ret_val.
static qx_vm_return_kind_t yielded(qx_obj_t value, qx_obj_t* ret_val) {
    *ret_val = value;
    return QX_VM_RETURN_YIELD;
}

static qx_vm_return_kind_t resume_with_none(qx_obj_t self, qx_obj_t* ret_val) {
    const qx_obj_type_t* type = qx_obj_get_type(self);
    if ((type->flags & QX_TYPE_FLAG_ITER_IS_STREAM) != 0) {
        // Cleared first so that a value left by an earlier iterator is not taken for this one's
        // result.
        QX_STATE_THREAD(stop_iteration_arg) = QX_OBJ_NULL;
        qx_obj_t next = type_get_iternext(type)(self);
        if (next != QX_OBJ_NULL) {
            return yielded(next, ret_val);
        }
        // Null from iternext means exhausted. The saved StopIteration value, or None if there is
        // none, becomes the result of the whole delegation.
        qx_obj_t arg = QX_STATE_THREAD(stop_iteration_arg);
        *ret_val = arg == QX_OBJ_NULL ? qx_const_none : arg;
        return QX_VM_RETURN_NORMAL;
    }
    // Slots 0 and 1 receive the method and its self; slot 2 is for the single argument of send.
    qx_obj_t dest[3];
    qx_load_method_maybe(self, QX_QSTR___next__, dest);
    if (dest[0] != QX_OBJ_NULL) {
        return yielded(qx_call_method_n_kw(0, 0, dest), ret_val);
    }
    qx_load_method(self, QX_QSTR_send, dest);
    dest[2] = qx_const_none;
    return yielded(qx_call_method_n_kw(1, 0, dest), ret_val);
}

// GeneratorExit goes to close and anything else to throw. If the object lacks the matching method,
// control reaches the end and the exception itself is the answer.
static qx_vm_return_kind_t resume_with_throw(qx_obj_t self, qx_obj_t throw_value, qx_obj_t* ret_val) {
    qx_obj_t dest[3];
    if (qx_obj_exception_match(throw_value, &qx_type_GeneratorExit)) {
        qx_load_method_maybe(self, QX_QSTR_close, dest);
        if (dest[0] != QX_OBJ_NULL) {
            *ret_val = qx_call_method_n_kw(0, 0, dest);
            // A completed close ends the delegation, hence a normal return and not a yield.
            return QX_VM_RETURN_NORMAL;
        }
    } else {
        qx_load_method_maybe(self, QX_QSTR_throw, dest);
        if (dest[0] != QX_OBJ_NULL) {
            dest[2] = throw_value;
            return yielded(qx_call_method_n_kw(1, 0, dest), ret_val);
        }
    }
    // A StopIteration leaving here unchanged would look like ordinary exhaustion to the code
    // outside, so it is replaced by a RuntimeError.
    if (qx_obj_exception_match(throw_value, &qx_type_StopIteration)) {
        *ret_val = qx_obj_new_exception_msg(&qx_type_RuntimeError, QX_ERROR_TEXT("generator raised StopIteration"));
    } else {
        *ret_val = qx_make_raise_obj(throw_value);
    }
    return QX_VM_RETURN_EXCEPTION;
}

// The arguments select the action for non-generators: None in send_value advances, another
// non-null value is sent, and null means throw_value is thrown. The None test must precede the
// null test's send branch, or plain iterators without a send method would fail.
qx_vm_return_kind_t qx_resume(qx_obj_t self, qx_obj_t send_value, qx_obj_t throw_value, qx_obj_t* ret_val) {
    const qx_obj_type_t* type = qx_obj_get_type(self);
    if (type == &qx_type_gen_instance || type == &qx_type_coro_instance) {
        return qx_obj_gen_resume(self, send_value, throw_value, ret_val);
    }
    if (send_value == qx_const_none) {
        return resume_with_none(self, ret_val);
    }
    if (send_value != QX_OBJ_NULL) {
        qx_obj_t dest[3];
        qx_load_method(self, QX_QSTR_send, dest);
        dest[2] = send_value;
        return yielded(qx_call_method_n_kw(1, 0, dest), ret_val);
    }
    return resume_with_throw(self, throw_value, ret_val);
}
