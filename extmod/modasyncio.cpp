/*
 * _asyncio: the Task and TaskQueue types under a Python asyncio scheduler.
 * A TaskQueue is a pairing heap of tasks ordered by wake-up time in
 * milliseconds, compared modulo 2^29 so that the order survives the tick
 * count wrapping. The scheduler shares one context dict with this module
 * (its cur_task, _task_queue and CancelledError).
 *
 * A task's state: True while running and not awaited; a TaskQueue of its
 * waiters while running and awaited; None when done and nobody waited;
 * False when done and awaited.
 */
#include "extmod/modasyncio.h"

#include "py/argcheck.h"
#include "py/misc.h"
#include "py/nlr.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objexcept.h"
#include "py/objmodule.h"
#include "py/pairheap.h"
#include "py/raise.h"
#include "py/runtime.h"
#include "supervisor/shared/tick.h"
#include "supervisor/shared/translate/translate.h"

// Keeps tasks in time-ordered queues and lets one task wait for another. A push stamps a task with
// a key and melds it into a heap whose root is the earliest task, which peek shows and pop takes
// off. Awaiting a task runs task_getiter, which gives it a queue of waiters, then task_iternext,
// which parks the current task there while the awaited one is unfinished. The context must be set
// before a pending task is awaited or cancelled, because cur_task and _task_queue are read from
// it.
extern const qx_obj_type_t qx_type_task;
extern const qx_obj_type_t qx_type_task_queue;

namespace {

// Must stay a power of two: ticks_now masks with the period less one, and key_lt tests the bit
// worth half of it.
constexpr qx_int_t TICKS_PERIOD = 1 << 29;

// The heap node has to stay the first member, because task_lt and task_of cast a node pointer
// straight to a task.
struct qx_obj_task_t {
    qx_pairheap_t pairheap;
    qx_obj_t coro;
    // None after a push, the awaited task while parked by task_iternext, and in a finished task
    // the exception to raise in the waiter, or None.
    qx_obj_t data;
    qx_obj_t state;
    // The wake-up tick as a small int. Changing it while the task is in a heap would break the
    // heap order; task_attr lets Python read it but not write it.
    qx_obj_t ph_key;
};

// The heap pointer is the root, the earliest task, or null when the queue is empty.
struct qx_obj_task_queue_t {
    qx_obj_base_t base;
    qx_obj_task_t* heap;
};

qx_obj_t ticks_now() {
    return QX_OBJ_NEW_SMALL_INT(static_cast<qx_int_t>(supervisor_ticks_ms32() & (TICKS_PERIOD - 1)));
}

// a before b in the wrap-around of 2^29 millisecond ticks.
bool key_lt(qx_obj_t a, qx_obj_t b) {
    // The sign of the distance is read from bit 28. With a = 2^29 - 10 and b = 5, just after the
    // wrap, diff is 0x1FFFFFF1, the bit is set and a comes first. This holds while the two ticks
    // are less than 2^28 ms, about 74 hours, apart; equal keys give false.
    qx_int_t diff = QX_OBJ_SMALL_INT_VALUE(a) - QX_OBJ_SMALL_INT_VALUE(b);
    return (diff & (TICKS_PERIOD >> 1)) != 0;
}

bool task_lt(qx_pairheap_t* a, qx_pairheap_t* b) {
    return key_lt(reinterpret_cast<qx_obj_task_t*>(a)->ph_key, reinterpret_cast<qx_obj_task_t*>(b)->ph_key);
}

qx_obj_task_t* as_task(qx_obj_t o) {
    return static_cast<qx_obj_task_t*>(qx_arg_validate_type(o, &qx_type_task, QX_QSTR_task));
}

qx_obj_task_queue_t* as_queue(qx_obj_t o) {
    return static_cast<qx_obj_task_queue_t*>(o);
}

qx_obj_t context_get(qstr key) {
    // Without a context there is no dict to search, so the lookup fails with a KeyError naming the
    // key.
    if (qx_asyncio_context == QX_OBJ_NULL) {
        qx_raise_msg_varg(&qx_type_KeyError, QX_ERROR_TEXT("%q"), key);
    }
    return qx_obj_dict_get(qx_asyncio_context, QX_OBJ_NEW_QSTR(key));
}

bool task_is_done(const qx_obj_task_t* task) {
    return task->state == qx_const_none || task->state == qx_const_false;
}

// ---- TaskQueue

qx_pairheap_t* node_of(qx_obj_task_t* task) {
    return task == nullptr ? nullptr : &task->pairheap;
}

qx_obj_task_t* task_of(qx_pairheap_t* node) {
    return reinterpret_cast<qx_obj_task_t*>(node);
}

// Resets data, so a caller that wants a value there must store it after the push, as task_iternext
// does. The key must be a small int because key_lt unpacks it without a check.
void queue_push(qx_obj_task_queue_t* q, qx_obj_task_t* task, qx_obj_t key) {
    QX_REQUIRE(qx_obj_is_small_int(key) && task->pairheap.next == nullptr);
    task->data = qx_const_none;
    task->ph_key = key;
    q->heap = task_of(qx_pairheap_meld(task_lt, node_of(q->heap), &task->pairheap));
}

void queue_remove(qx_obj_task_queue_t* q, qx_obj_task_t* task) {
    q->heap = task_of(qx_pairheap_delete(task_lt, node_of(q->heap), &task->pairheap));
}

qx_obj_t task_queue_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t*) {
    qx_arg_check_num_sig(n_args, n_kw, qx_fun_sig(0, 0, false));
    auto* q = qx_obj_malloc<qx_obj_task_queue_t>(type);
    q->heap = nullptr;
    return q;
}

qx_obj_t task_queue_peek(qx_obj_t self) {
    qx_obj_task_t* heap = as_queue(self)->heap;
    return heap == nullptr ? qx_const_none : QX_OBJ_FROM_PTR(heap);
}
QX_DEFINE_CONST_FUN_OBJ_1(task_queue_peek_obj, task_queue_peek);

qx_obj_t task_queue_push(size_t n_args, const qx_obj_t* args) {
    qx_obj_t key = n_args > 2 ? args[2] : ticks_now();
    // Checked here so that a bad key from Python raises a TypeError before it gets to the
    // requirement in queue_push.
    if (!qx_obj_is_small_int(key)) {
        qx_raise_TypeError_varg(QX_ERROR_TEXT("%q must be of type %q, not %q"), QX_QSTR_key, QX_QSTR_int,
                                static_cast<qstr>(qx_obj_get_type(key)->name));
    }
    qx_obj_task_t* task = as_task(args[1]);
    // A null next does not prove that a task is free, since the root of a heap has no sibling
    // either; the root of this queue is therefore compared separately.
    if (task->pairheap.next != nullptr || task == as_queue(args[0])->heap) {
        qx_raise_ValueError_varg(QX_ERROR_TEXT("%q in use"), QX_QSTR_task);
    }
    queue_push(as_queue(args[0]), task, key);
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(task_queue_push_obj, 2, 3, task_queue_push);

qx_obj_t task_queue_pop(qx_obj_t self) {
    qx_obj_task_queue_t* q = as_queue(self);
    qx_obj_task_t* top = q->heap;
    if (top == nullptr) {
        qx_raise_IndexError(QX_ERROR_TEXT("empty heap"));
    }
    // Deleting the root from its own heap leaves its children, merged, as the new heap, or null if
    // it was the last task.
    QX_REQUIRE(top->pairheap.next == nullptr);
    q->heap = task_of(qx_pairheap_delete(task_lt, &top->pairheap, &top->pairheap));
    return top;
}
QX_DEFINE_CONST_FUN_OBJ_1(task_queue_pop_obj, task_queue_pop);

qx_obj_t task_queue_remove(qx_obj_t self, qx_obj_t task) {
    queue_remove(as_queue(self), as_task(task));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_2(task_queue_remove_obj, task_queue_remove);

const qx_rom_map_elem_t task_queue_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_peek), QX_ROM_PTR(&task_queue_peek_obj)},
    {QX_ROM_QSTR(QX_QSTR_push), QX_ROM_PTR(&task_queue_push_obj)},
    {QX_ROM_QSTR(QX_QSTR_pop), QX_ROM_PTR(&task_queue_pop_obj)},
    {QX_ROM_QSTR(QX_QSTR_remove), QX_ROM_PTR(&task_queue_remove_obj)},
};
QX_DEFINE_CONST_DICT(task_queue_locals_dict, task_queue_locals_table);

// ---- Task

qx_obj_t task_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    qx_arg_check_num_sig(n_args, n_kw, qx_fun_sig(1, 2, false));
    auto* task = qx_obj_malloc<qx_obj_task_t>(type);
    qx_pairheap_init_node(&task->pairheap);
    task->coro = args[0];
    task->data = qx_const_none;
    task->state = qx_const_true;
    task->ph_key = QX_OBJ_NEW_SMALL_INT(0);
    if (n_args == 2) {
        // The context is shared by the whole module, not held per task: a second argument replaces
        // it for all tasks, and a call without one leaves it alone.
        qx_asyncio_context = args[1];
    }
    return task;
}

qx_obj_t task_done(qx_obj_t self) {
    return qx_obj_new_bool(task_is_done(as_task(self)));
}
QX_DEFINE_CONST_FUN_OBJ_1(task_done_obj, task_done);

qx_obj_t task_cancel(qx_obj_t self_in) {
    qx_obj_task_t* self = as_task(self_in);
    // A finished task has nothing left to cancel, which the caller learns from False.
    if (task_is_done(self)) {
        return qx_const_false;
    }
    if (self_in == context_get(QX_QSTR_cur_task)) {
        qx_raise_RuntimeError(QX_ERROR_TEXT("can't cancel self"));
    }
    // The innermost task this one waits on is the one to wake.
    qx_obj_task_t* task = self;
    while (qx_obj_is_type(task->data, &qx_type_task)) {
        task = static_cast<qx_obj_task_t*>(task->data);
    }
    auto* run_queue = as_queue(context_get(QX_QSTR__task_queue));
    qx_obj_t dest[3];
    // A task parked on an object with a remove method, such as a queue of waiters, is taken out of
    // it and becomes due in the run queue at once.
    qx_load_method_maybe(task->data, QX_QSTR_remove, dest);
    if (dest[0] != QX_OBJ_NULL) {
        dest[2] = task;
        qx_call_method_n_kw(1, 0, dest);
        queue_push(run_queue, task, ticks_now());
    } else if (key_lt(ticks_now(), task->ph_key)) {
        // Taken out and pushed again, since the key of a queued task can't be altered in place. A
        // task that is already due skips this and keeps its position.
        queue_remove(run_queue, task);
        queue_push(run_queue, task, ticks_now());
    }
    self->data = context_get(QX_QSTR_CancelledError);
    return qx_const_true;
}
QX_DEFINE_CONST_FUN_OBJ_1(task_cancel_obj, task_cancel);

qx_obj_t task_getiter(qx_obj_t self_in, qx_obj_iter_buf_t*) {
    qx_obj_task_t* self = as_task(self_in);
    // Awaiting a finished task marks it as awaited. The first await of a running task replaces
    // True with an empty queue, and later waiters find that queue and share it.
    if (task_is_done(self)) {
        self->state = qx_const_false;
    } else if (self->state == qx_const_true) {
        self->state = task_queue_make_new(&qx_type_task_queue, 0, 0, nullptr);
    } else if (!qx_obj_is_type(self->state, &qx_type_task_queue)) {
        // Reached when Python code has stored some other value in state, which task_attr permits.
        qx_raise_RuntimeError(QX_ERROR_TEXT("can't wait"));
    }
    return self_in;
}

qx_obj_t task_iternext(qx_obj_t self_in) {
    qx_obj_task_t* self = as_task(self_in);
    if (task_is_done(self)) {
        // A finished task either ends the await quietly or raises what data holds in the waiting
        // task.
        if (self->data == qx_const_none) {
            return QX_OBJ_NULL;  // the await ends
        }
        nlr_raise(self->data);
    }
    qx_obj_t cur = context_get(QX_QSTR_cur_task);
    // Keyed with the present tick, so waiters leave the queue in the order in which they began to
    // wait.
    queue_push(as_queue(self->state), as_task(cur), ticks_now());
    // Has to follow the push, which clears data. The link lets task_cancel walk from a waiting
    // task to the one it waits on.
    as_task(cur)->data = self_in;
    return qx_const_none;
}

qx_obj_t task_await(qx_obj_t self) {
    return task_getiter(self, nullptr);
}
QX_DEFINE_CONST_FUN_OBJ_1(task_await_obj, task_await);

void task_attr(qx_obj_t self_in, qstr attr, qx_obj_t* dest) {
    qx_obj_task_t* self = as_task(self_in);
    qx_obj_t* field = attr == QX_QSTR_coro     ? &self->coro
                      : attr == QX_QSTR_data   ? &self->data
                      : attr == QX_QSTR_state  ? &self->state
                      : attr == QX_QSTR_ph_key ? &self->ph_key
                                               : nullptr;
    // The sentinel passes the lookup on to the locals dict, where done, cancel and __await__ are
    // found.
    if (field == nullptr) {
        dest[1] = QX_OBJ_SENTINEL;  // the methods
        return;
    }
    if (dest[0] == QX_OBJ_NULL) {
        dest[0] = *field;
    } else if (dest[1] != QX_OBJ_NULL && (attr == QX_QSTR_data || attr == QX_QSTR_state)) {
        *field = dest[1];
        // A null here reports the store as done. Deleting a field, or writing coro or ph_key,
        // leaves dest untouched and so is refused.
        dest[0] = QX_OBJ_NULL;
    }
}

const qx_rom_map_elem_t task_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_done), QX_ROM_PTR(&task_done_obj)},
    {QX_ROM_QSTR(QX_QSTR_cancel), QX_ROM_PTR(&task_cancel_obj)},
    {QX_ROM_QSTR(QX_QSTR___await__), QX_ROM_PTR(&task_await_obj)},
};
QX_DEFINE_CONST_DICT(task_locals_dict, task_locals_table);

// A task is its own iterator, so one pair of functions serves both steps of an await.
constexpr qx_getiter_iternext_custom_t task_iter = {task_getiter, task_iternext};

}  // namespace

QX_DEFINE_CONST_OBJ_TYPE(qx_type_task_queue, QX_QSTR_TaskQueue, 0, QX_SLOT(make_new, task_queue_make_new),
                         QX_SLOT(locals_dict, &task_queue_locals_dict));
QX_DEFINE_CONST_OBJ_TYPE(qx_type_task, QX_QSTR_Task, QX_TYPE_FLAG_ITER_IS_CUSTOM, QX_SLOT(make_new, task_make_new),
                         QX_SLOT(attr, task_attr), QX_SLOT_ITER_CUSTOM(&task_iter),
                         QX_SLOT(locals_dict, &task_locals_dict));

namespace {

const qx_rom_map_elem_t asyncio_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR__asyncio)},
    {QX_ROM_QSTR(QX_QSTR_TaskQueue), QX_ROM_PTR(&qx_type_task_queue)},
    {QX_ROM_QSTR(QX_QSTR_Task), QX_ROM_PTR(&qx_type_task)},
};
QX_DEFINE_CONST_DICT(asyncio_globals, asyncio_globals_table);

}  // namespace

QX_DEFINE_CONST_MODULE(qx_module_asyncio, asyncio_globals);
