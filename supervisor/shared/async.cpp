/*
 * Awaitables of native operations and the async lock.
 *
 * An awaitable moves through three states: not started, running, finished.
 * Only the step that finds the done flag set, or a cancel of a running
 * operation, leaves the running state, so `end` or `cancel` runs exactly
 * once per started operation and never both. The awaitable is its own
 * iterator: the virtual machine's await steps it through the iternext slot
 * and reads the result from the StopIteration value.
 *
 * Under asyncio the awaitable registers itself with the event loop's I/O
 * queue as readable-pending, and its stream control answers poll with
 * "readable" once the done flag is set, so the loop sleeps until then.
 *
 * A lock's waiters queue in FIFO order through their awaitables' `next`
 * links; releasing hands the lock straight to the first waiter (it stays
 * held) by setting that waiter's done flag.
 */
#include "supervisor/shared/async.h"

#include <cstddef>
#include <new>

#include "py/argcheck.h"
#include "py/misc.h"
#include "py/nlr.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/qstr.h"
#include "py/runtime.h"
#include "py/runtime_attr.h"
#include "py/runtime_call.h"
#include "py/runtime_iter.h"
#include "py/state.h"
#include "py/stream.h"

namespace {

constexpr qx_uint_t poll_readable = 0x0001;
constexpr qx_int_t io_queue_read = 1;

static_assert(sizeof(qx_rom_map_elem_t) == 2 * sizeof(qx_obj_t));

zinnworth_awaitable_obj_t* awaitable(qx_obj_t self_in) {
    return static_cast<zinnworth_awaitable_obj_t*>(QX_OBJ_TO_PTR(self_in));
}

qx_obj_t first_arg(const zinnworth_awaitable_obj_t* self) {
    return self->n_args > 0 ? self->args[0] : QX_OBJ_NULL;
}

// Ends a running operation without its result.
void cancel_if_running(zinnworth_awaitable_obj_t* self) {
    bool running = self->state == ZINNWORTH_AWAITABLE_RUNNING;
    self->state = ZINNWORTH_AWAITABLE_FINISHED;
    if (running) {
        self->fun->cancel(first_arg(self), self->context, &self->done);
    }
}

void start(zinnworth_awaitable_obj_t* self) {
    qx_map_t kw_args;
    qx_map_init_fixed_table(&kw_args, self->n_kw, reinterpret_cast<const qx_rom_map_elem_t*>(self->args + self->n_args));
    self->done.store(false);
    self->context = self->fun->start(&self->done, self->n_args, self->args, &kw_args);
    self->state = ZINNWORTH_AWAITABLE_RUNNING;
}

// With an asyncio task running, the event loop polls the awaitable instead of spinning.
void wait_in_event_loop(qx_obj_t self) {
    qstr core_name = qstr_find_strn("asyncio.core", 12);
    if (core_name == QX_QSTRnull) {
        return;
    }
    qx_map_elem_t* core = qx_map_lookup(&QX_STATE_VM(qx_loaded_modules_dict)->map, QX_OBJ_NEW_QSTR(core_name),
                                        QX_MAP_LOOKUP);
    if (core == nullptr || qx_load_attr(core->value, QX_QSTR_cur_task) == qx_const_none) {
        return;
    }
    qx_obj_t call[4];
    qx_load_method(qx_load_attr(core->value, QX_QSTR__io_queue), QX_QSTR__enqueue, call);
    call[2] = self;
    call[3] = QX_OBJ_NEW_SMALL_INT(io_queue_read);
    qx_call_method_n_kw(2, 0, call);
}

// One step: None while the operation runs, the stop marker with the result
// in the thread's StopIteration value once it is done.
qx_obj_t awaitable_iternext(qx_obj_t self_in) {
    zinnworth_awaitable_obj_t* self = awaitable(self_in);
    QX_STATE_THREAD(stop_iteration_arg) = QX_OBJ_NULL;
    if (self->state == ZINNWORTH_AWAITABLE_FINISHED) {
        return QX_OBJ_STOP_ITERATION;
    }
    if (self->state == ZINNWORTH_AWAITABLE_NOT_STARTED) {
        start(self);
    }
    if (self->done.load()) {
        self->state = ZINNWORTH_AWAITABLE_FINISHED;
        QX_STATE_THREAD(stop_iteration_arg) = self->fun->end(first_arg(self), self->context, &self->done);
        return QX_OBJ_STOP_ITERATION;
    }
    wait_in_event_loop(self_in);
    return qx_const_none;
}

qx_obj_t awaitable_await(qx_obj_t self_in) {
    return self_in;
}
QX_DEFINE_CONST_FUN_OBJ_1(awaitable_await_obj, awaitable_await);

qx_obj_t awaitable_send(qx_obj_t self_in, qx_obj_t) {
    qx_obj_t step = awaitable_iternext(self_in);
    if (step == QX_OBJ_STOP_ITERATION) {
        qx_obj_t result = QX_STATE_THREAD(stop_iteration_arg);
        qx_raise_StopIteration(result == QX_OBJ_NULL ? qx_const_none : result);
    }
    return step;
}
QX_DEFINE_CONST_FUN_OBJ_2(awaitable_send_obj, awaitable_send);

qx_obj_t awaitable_throw(size_t n_args, const qx_obj_t* args) {
    cancel_if_running(awaitable(args[0]));
    nlr_raise(qx_make_raise_obj(n_args > 2 && args[2] != qx_const_none ? args[2] : args[1]));
}
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(awaitable_throw_obj, 2, 4, awaitable_throw);

qx_obj_t awaitable_close(qx_obj_t self_in) {
    cancel_if_running(awaitable(self_in));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_1(awaitable_close_obj, awaitable_close);

qx_uint_t awaitable_ioctl(qx_obj_t self_in, qx_uint_t request, uintptr_t arg, int* errcode) {
    if (request != QX_STREAM_POLL) {
        *errcode = QX_EINVAL;
        return QX_STREAM_ERROR;
    }
    return (arg & poll_readable) != 0 && awaitable(self_in)->done.load() ? poll_readable : 0;
}

constinit const qx_stream_p_t awaitable_stream_p = {0, nullptr, nullptr, awaitable_ioctl, 0, 0, 0, 0};

const qx_rom_map_elem_t awaitable_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___await__), QX_ROM_PTR(&awaitable_await_obj)},
    {QX_ROM_QSTR(QX_QSTR_send), QX_ROM_PTR(&awaitable_send_obj)},
    {QX_ROM_QSTR(QX_QSTR_throw), QX_ROM_PTR(&awaitable_throw_obj)},
    {QX_ROM_QSTR(QX_QSTR_close), QX_ROM_PTR(&awaitable_close_obj)},
    {QX_ROM_QSTR(QX_QSTR___del__), QX_ROM_PTR(&awaitable_close_obj)},
};
QX_DEFINE_CONST_DICT(awaitable_locals, awaitable_locals_table);

qx_obj_t async_fun_call(qx_obj_t self_in, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    auto* fun = static_cast<const zinnworth_async_fun_obj_t*>(QX_OBJ_TO_PTR(self_in));
    qx_arg_check_num_sig(n_args, n_kw, fun->sig);
    size_t n_words = n_args + 2 * n_kw;
    size_t size = sizeof(zinnworth_awaitable_obj_t) + n_words * sizeof(qx_obj_t);
    auto* self = static_cast<zinnworth_awaitable_obj_t*>(
        QX_OBJ_TO_PTR(qx_obj_malloc_with_finaliser_helper(size, &zinnworth_awaitable_type)));
    self->fun = fun;
    self->context = nullptr;
    new (&self->done) zinnworth_async_flag_t(false);
    self->state = ZINNWORTH_AWAITABLE_NOT_STARTED;
    self->n_args = static_cast<uint16_t>(n_args);
    self->n_kw = static_cast<uint16_t>(n_kw);
    self->next = nullptr;
    for (size_t i = 0; i < n_words; i++) {
        self->args[i] = args[i];
    }
    return QX_OBJ_FROM_PTR(self);
}

// ---- the lock ----

zinnworth_async_lock_obj_t* lock_of(qx_obj_t obj) {
    return static_cast<zinnworth_async_lock_obj_t*>(QX_OBJ_TO_PTR(obj));
}

void unlink_waiter(zinnworth_async_lock_obj_t* lock, zinnworth_awaitable_obj_t* waiter) {
    for (zinnworth_awaitable_obj_t** link = &lock->waiting; *link != nullptr; link = &(*link)->next) {
        if (*link == waiter) {
            *link = waiter->next;
            waiter->next = nullptr;
            return;
        }
    }
}

void* lock_enter_start(zinnworth_async_flag_t* done, size_t, const qx_obj_t* args, qx_map_t*) {
    zinnworth_async_lock_obj_t* lock = lock_of(args[0]);
    if (zinnworth_async_lock_try(lock)) {
        done->store(true);
        return nullptr;
    }
    zinnworth_awaitable_obj_t** link = &lock->waiting;
    while (*link != nullptr) {
        link = &(*link)->next;
    }
    *link = zinnworth_awaitable_of_flag(done);
    return nullptr;
}

qx_obj_t lock_enter_end(qx_obj_t lock, void*, zinnworth_async_flag_t*) {
    return lock;
}

void lock_enter_cancel(qx_obj_t lock, void*, zinnworth_async_flag_t* done) {
    if (done->load()) {
        zinnworth_async_lock_release(lock_of(lock));  // it was granted: pass it on
    } else {
        unlink_waiter(lock_of(lock), zinnworth_awaitable_of_flag(done));
    }
}

constinit const zinnworth_async_fun_obj_t lock_aenter_obj = {
    {&zinnworth_async_fun_type}, qx_fun_sig(1, 1, false), lock_enter_start, lock_enter_end, lock_enter_cancel};

qx_obj_t lock_aexit(size_t, const qx_obj_t* args) {
    zinnworth_async_lock_release(lock_of(args[0]));
    return args[0];
}
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(lock_aexit_obj, 1, 4, lock_aexit);

// Awaiting the lock itself (what __aexit__ answers) completes at once with None.
qx_obj_t lock_iternext(qx_obj_t) {
    QX_STATE_THREAD(stop_iteration_arg) = QX_OBJ_NULL;
    return QX_OBJ_STOP_ITERATION;
}

qx_obj_t lock_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t*) {
    qx_arg_check_num(n_args, n_kw, 0, 0, false);
    auto* lock = qx_obj_malloc<zinnworth_async_lock_obj_t>(type);
    zinnworth_async_lock_init(lock);
    return QX_OBJ_FROM_PTR(lock);
}

const qx_rom_map_elem_t lock_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___aenter__), QX_ROM_PTR(&lock_aenter_obj)},
    {QX_ROM_QSTR(QX_QSTR___aexit__), QX_ROM_PTR(&lock_aexit_obj)},
    {QX_ROM_QSTR(QX_QSTR___await__), QX_ROM_PTR(&awaitable_await_obj)},
};
QX_DEFINE_CONST_DICT(lock_locals, lock_locals_table);

}  // namespace

QX_DEFINE_CONST_OBJ_TYPE(zinnworth_async_fun_type, QX_QSTR_function, QX_TYPE_FLAG_BINDS_SELF,
                         QX_SLOT(call, async_fun_call));
QX_DEFINE_CONST_OBJ_TYPE(zinnworth_awaitable_type, QX_QSTR_coroutine, QX_TYPE_FLAG_ITER_IS_ITERNEXT,
                         QX_SLOT_ITER_ITERNEXT(awaitable_iternext), QX_SLOT(protocol, &awaitable_stream_p),
                         QX_SLOT(locals_dict, &awaitable_locals));
QX_DEFINE_CONST_OBJ_TYPE(zinnworth_async_lock_type, QX_QSTR_Lock, QX_TYPE_FLAG_ITER_IS_ITERNEXT,
                         QX_SLOT(make_new, lock_make_new), QX_SLOT_ITER_ITERNEXT(lock_iternext),
                         QX_SLOT(locals_dict, &lock_locals));

zinnworth_awaitable_obj_t* zinnworth_awaitable_of_flag(zinnworth_async_flag_t* done) {
    return reinterpret_cast<zinnworth_awaitable_obj_t*>(reinterpret_cast<char*>(done) -
                                                        offsetof(zinnworth_awaitable_obj_t, done));
}

void zinnworth_async_lock_init(zinnworth_async_lock_obj_t* lock) {
    lock->held = false;
    lock->waiting = nullptr;
}

bool zinnworth_async_lock_try(zinnworth_async_lock_obj_t* lock) {
    if (lock->held) {
        return false;
    }
    lock->held = true;
    return true;
}

void zinnworth_async_lock_release(zinnworth_async_lock_obj_t* lock) {
    zinnworth_awaitable_obj_t* first = lock->waiting;
    if (first == nullptr) {
        lock->held = false;
        return;
    }
    lock->waiting = first->next;
    first->next = nullptr;
    first->done.store(true);
}

void zinnworth_async_lock_deinit(zinnworth_async_lock_obj_t* lock) {
    while (lock->waiting != nullptr) {
        zinnworth_async_lock_release(lock);
    }
    lock->held = false;
}
