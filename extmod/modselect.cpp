/*
 * The select module: waits until stream objects are ready, through each
 * object's control operation with the poll request. A poll set is a map
 * from the object to its record (object, control operation, the events
 * asked for, the last result); select() builds a temporary set, a poll
 * object keeps one. Waiting re-polls every object after each wake of the
 * main thread and ends at readiness, at the time-out or at an interrupt.
 */
#include "extmod/modules.h"
#include "py/argcheck.h"
#include "py/misc.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objlist.h"
#include "py/objmodule.h"
#include "py/objtuple.h"
#include "py/raise.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "shared/runtime/interrupt_char.h"
#include "shared/runtime/timeout.h"
#include "supervisor/port.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/tick.h"
#include "supervisor/shared/translate/translate.h"
#include "zephyr/rtos_errno.h"

// Lets scripts wait on several streams at once, with a one-off select() or with a poll object that
// keeps its set between calls. Both fill a map through poll_set_add and wait in
// poll_set_poll_until_ready_or_timeout, which leaves each answer in the revents of the object's
// record. The callers then walk the map's slots and turn the answers into lists, tuples or
// iterator steps. For ipoll() the poll object also carries the position of that walk, so a new
// ipoll() restarts it.
extern const qx_obj_type_t qx_type_poll;

namespace {

// The same bits go to each stream's control operation, come back from it in revents and are
// exported to scripts as module constants, so a value changed here alone would no longer agree
// with the streams.
enum : qx_uint_t {
    POLLIN = 1,
    POLLOUT = 4,
    POLLERR = 8,
    POLLHUP = 16,
};
// The top value is reserved for waiting without end; a finite wait must stay at NO_TIMEOUT - 1 or
// below.
constexpr uint32_t NO_TIMEOUT = UINT32_MAX;

// events is what the next pass asks for, revents what the last pass answered. Keeping the control
// operation here spares each pass a new lookup of the stream.
struct poll_obj_t {
    qx_obj_t obj;
    qx_uint_t (*ioctl)(qx_obj_t obj, qx_uint_t request, uintptr_t arg, int* errcode);
    qx_uint_t events;
    qx_uint_t revents;
};

poll_obj_t* record_of(const qx_map_elem_t* elem) {
    return static_cast<poll_obj_t*>(static_cast<void*>(elem->value));
}

// Adds obj with the events, or ORs them into its record (replaces them when replace).
void poll_set_add(qx_map_t* set, qx_obj_t obj, qx_uint_t events, bool replace) {
    // Fetched before the map is touched, so an object refused here leaves no slot without a
    // record.
    const qx_stream_p_t* stream = qx_get_stream_raise(obj, QX_STREAM_OP_IOCTL);
    qx_map_elem_t* elem = qx_map_lookup(set, obj, QX_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    // A null value marks a slot that the lookup has just added; otherwise the object was in the
    // set already.
    if (elem->value == QX_OBJ_NULL) {
        auto* rec = m_new<poll_obj_t>(1);
        *rec = {obj, stream->ioctl, events, 0};
        elem->value = static_cast<qx_obj_t>(static_cast<void*>(rec));
        return;
    }
    poll_obj_t* rec = record_of(elem);
    rec->events = replace ? events : rec->events | events;
}

// Merges instead of replacing, because select() calls this for three lists that may name the same
// object. One that is in both the read and the write list gets a single record with events 1 | 4 =
// 5.
void poll_set_add_all(qx_map_t* set, qx_obj_t seq, qx_uint_t events) {
    size_t n;
    qx_obj_t* items;
    qx_obj_get_array(seq, &n, &items);
    for (size_t i = 0; i < n; ++i) {
        poll_set_add(set, items[i], events, false);
    }
}

// An object counts once in ready but may count in several of the others: POLLIN | POLLHUP adds one
// to in and one to other.
struct poll_counts_t {
    size_t ready, in, out, other;
};

// Stores an answer of 0 as well, so a completed pass leaves no result from an earlier one in
// revents.
poll_counts_t poll_once(qx_map_t* set) {
    poll_counts_t c = {};
    // The table can have gaps, so the walk covers all allocated slots and skips the unfilled ones.
    for (size_t pos = 0; pos < set->alloc; ++pos) {
        if (!qx_map_slot_is_filled(set, pos)) {
            continue;
        }
        poll_obj_t* rec = record_of(&set->table[pos]);
        int err = 0;
        qx_uint_t ret = rec->ioctl(rec->obj, QX_STREAM_POLL, rec->events, &err);
        // The error value has to be sorted out before the answer is read as event bits. One
        // failing object ends the whole pass with OSError.
        if (ret == QX_STREAM_ERROR) {
            qx_raise_OSError(err);
        }
        rec->revents = ret;
        if (ret == 0) {
            continue;
        }
        c.ready++;
        c.in += (ret & POLLIN) != 0;
        c.out += (ret & POLLOUT) != 0;
        c.other += (ret & ~(POLLIN | POLLOUT)) != 0;
    }
    return c;
}

// Polls at least once, so a time-out of 0 is a plain check. If nothing is ready at the time-out or
// interrupt, the caller gets a ready count of 0 and builds an empty result.
poll_counts_t poll_set_poll_until_ready_or_timeout(qx_map_t* set, uint32_t timeout_ms) {
    uint32_t start = supervisor_ticks_ms32();
    qx_handle_pending(QX_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS);
    while (true) {
        poll_counts_t c = poll_once(set);
        // Unsigned subtraction survives a wrap of the counter: from 0xFFFFFFF0 to 0x00000010 it
        // gives 32 ms.
        uint32_t elapsed = supervisor_ticks_ms32() - start;
        bool timed_out = timeout_ms != NO_TIMEOUT && elapsed >= timeout_ms;
        if (c.ready != 0 || timed_out || qx_hal_is_interrupted()) {
            return c;
        }
        // The remaining milliseconds are passed on as a tick count: 1000 ms become 1000 ticks,
        // about 977 ms. The loop then finds some 23 ms left and arms a shorter wake, so the
        // comparison above, not the alarm, decides the time-out.
        if (timeout_ms != NO_TIMEOUT) {
            // Ticks are 1/1024 s, so this wakes at or just before the end.
            port_interrupt_after_ticks(timeout_ms - elapsed);
        }
        // Callbacks run after the wake and before the next pass, so that pass sees whatever they
        // made ready.
        port_idle_until_interrupt();
        background_callback_run_all();
    }
}

// None and negative numbers both wait without end, while 0 checks once.
uint32_t timeout_from_ms(qx_obj_t timeout) {
    if (timeout == qx_const_none) {
        return NO_TIMEOUT;
    }
    qx_int_t ms = qx_obj_get_int(timeout);
    return ms < 0 ? NO_TIMEOUT : static_cast<uint32_t>(ms);
}

// select() counts in seconds, fractions allowed, where poll() counts in milliseconds: 2.5 becomes
// 2500. NaN is not less than 0, so it gets past the sign check and is refused in the switch.
uint32_t timeout_from_seconds(qx_obj_t timeout) {
    if (timeout == qx_const_none) {
        return NO_TIMEOUT;
    }
    qx_float_t s = qx_obj_get_float(timeout);
    if (s < 0) {
        return NO_TIMEOUT;
    }
    uint64_t ms;
    switch (tn_timeout_units(s, 1000, NO_TIMEOUT - 1, &ms)) {
        case TN_TIMEOUT_NAN:
            qx_raise_ValueError_varg(QX_ERROR_TEXT("Invalid %q"), QX_QSTR_timeout);
        // This still counts as a finite wait and gets the longest one, 4294967294 ms or about 49.7
        // days, instead of the reserved value.
        case TN_TIMEOUT_FOREVER:
            return NO_TIMEOUT - 1;
        default:
            return static_cast<uint32_t>(ms);
    }
}

// The time-out is converted first, so a bad one raises before any stream is asked. Results follow
// the order of the map's slots, which need not be that of the argument lists.
qx_obj_t select_select(size_t n_args, const qx_obj_t* args) {
    uint32_t timeout = timeout_from_seconds(n_args > 3 ? args[3] : qx_const_none);
    qx_map_t set;
    qx_map_init(&set, 0);
    poll_set_add_all(&set, args[0], POLLIN);
    poll_set_add_all(&set, args[1], POLLOUT);
    poll_set_add_all(&set, args[2], POLLERR | POLLHUP);
    poll_set_poll_until_ready_or_timeout(&set, timeout);
    qx_obj_t lists[3] = {qx_obj_new_list(0, nullptr), qx_obj_new_list(0, nullptr), qx_obj_new_list(0, nullptr)};
    for (size_t pos = 0; pos < set.alloc; ++pos) {
        if (!qx_map_slot_is_filled(&set, pos)) {
            continue;
        }
        const poll_obj_t* rec = record_of(&set.table[pos]);
        if ((rec->revents & POLLIN) != 0) {
            qx_obj_list_append(lists[0], rec->obj);
        }
        if ((rec->revents & POLLOUT) != 0) {
            qx_obj_list_append(lists[1], rec->obj);
        }
        // Any bit besides POLLIN and POLLOUT puts the object here, even if it was not in the third
        // argument. An answer of 17, POLLIN | POLLHUP, lands in the first and third lists.
        if ((rec->revents & ~(POLLIN | POLLOUT)) != 0) {
            qx_obj_list_append(lists[2], rec->obj);
        }
        background_callback_run_all();
    }
    qx_map_deinit(&set);
    return qx_obj_new_tuple(3, lists);
}
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(select_select_obj, 3, 4, select_select);

// ---- poll objects

struct qx_obj_poll_t {
    qx_obj_base_t base;
    qx_map_t poll_map;
    unsigned short iter_cnt;
    unsigned short iter_idx;
    int flags;
    qx_obj_t ret_tuple;  // the one 2-tuple that ipoll hands out each step
};

qx_obj_poll_t* native_poll(qx_obj_t o) {
    return static_cast<qx_obj_poll_t*>(o);
}

// Without a mask the object is watched for reading and writing, 1 | 4 = 5. Registering it again
// replaces its events.
qx_obj_t poll_register(size_t n_args, const qx_obj_t* args) {
    qx_uint_t events = n_args > 2 ? static_cast<qx_uint_t>(qx_obj_get_int(args[2])) : POLLIN | POLLOUT;
    poll_set_add(&native_poll(args[0])->poll_map, args[1], events, true);
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(poll_register_obj, 2, 3, poll_register);

// An object that is not registered is ignored, whereas modify() raises for it.
qx_obj_t poll_unregister(qx_obj_t self, qx_obj_t obj) {
    qx_map_lookup(&native_poll(self)->poll_map, obj, QX_MAP_LOOKUP_REMOVE_IF_FOUND);
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_2(poll_unregister_obj, poll_unregister);

qx_obj_t poll_modify(qx_obj_t self, qx_obj_t obj, qx_obj_t eventmask) {
    // A plain lookup adds nothing, so an unknown object raises OSError with ENOENT instead of
    // being registered.
    qx_map_elem_t* elem = qx_map_lookup(&native_poll(self)->poll_map, obj, QX_MAP_LOOKUP);
    if (elem == nullptr) {
        qx_raise_OSError(ZEPHYR_ENOENT);
    }
    record_of(elem)->events = static_cast<qx_uint_t>(qx_obj_get_int(eventmask));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_3(poll_modify_obj, poll_modify);

// Waits by the arguments (timeout in ms, flags); answers the ready count.
size_t poll_wait(size_t n_args, const qx_obj_t* args) {
    qx_obj_poll_t* self = native_poll(args[0]);
    uint32_t timeout = timeout_from_ms(n_args > 1 ? args[1] : qx_const_none);
    // Kept on the object because the steps of ipoll() run after this call has returned.
    self->flags = n_args > 2 ? qx_obj_get_int(args[2]) : 0;
    return poll_set_poll_until_ready_or_timeout(&self->poll_map, timeout).ready;
}

qx_obj_t poll_poll(size_t n_args, const qx_obj_t* args) {
    qx_obj_poll_t* self = native_poll(args[0]);
    size_t ready = poll_wait(n_args, args);
    qx_obj_t list = qx_obj_new_list(0, nullptr);
    qx_map_t* map = &self->poll_map;
    // With nothing ready the walk is skipped and the list stays empty. Each pair gets a tuple of
    // its own, so scripts can keep them, unlike the shared one of ipoll().
    for (size_t pos = 0; pos < map->alloc && ready != 0; ++pos) {
        if (!qx_map_slot_is_filled(map, pos)) {
            continue;
        }
        const poll_obj_t* rec = record_of(&map->table[pos]);
        if (rec->revents != 0) {
            qx_obj_t pair[2] = {rec->obj, QX_OBJ_NEW_SMALL_INT(static_cast<qx_int_t>(rec->revents))};
            qx_obj_list_append(list, qx_obj_new_tuple(2, pair));
        }
    }
    return list;
}
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(poll_poll_obj, 1, 3, poll_poll);

// The waiting happens here; the steps that follow only read the stored revents and do not poll
// again. The tuple is allocated on first use and then reused. The poll object is its own iterator,
// hence the return of args[0].
qx_obj_t poll_ipoll(size_t n_args, const qx_obj_t* args) {
    qx_obj_poll_t* self = native_poll(args[0]);
    if (self->ret_tuple == QX_OBJ_NULL) {
        qx_obj_t pair[2] = {qx_const_none, qx_const_none};
        self->ret_tuple = qx_obj_new_tuple(2, pair);
    }
    size_t ready = poll_wait(n_args, args);
    self->iter_cnt = static_cast<unsigned short>(ready);
    self->iter_idx = 0;
    return args[0];
}
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(poll_ipoll_obj, 1, 3, poll_ipoll);

// Each step overwrites the shared tuple, so a script must copy a pair it wants to keep. Null ends
// the iteration, either when iter_cnt runs out or when no ready slot is left, as can happen after
// an unregister() in the loop body.
qx_obj_t poll_iternext(qx_obj_t self_in) {
    qx_obj_poll_t* self = native_poll(self_in);
    if (self->iter_cnt == 0) {
        return QX_OBJ_NULL;
    }
    self->iter_cnt--;
    qx_map_t* map = &self->poll_map;
    for (size_t pos = self->iter_idx; pos < map->alloc; ++pos) {
        if (!qx_map_slot_is_filled(map, pos)) {
            continue;
        }
        poll_obj_t* rec = record_of(&map->table[pos]);
        if (rec->revents == 0) {
            continue;
        }
        self->iter_idx = static_cast<unsigned short>(pos + 1);
        // Only the request is cleared: the record stays in the set and revents still holds the
        // answer handed out below. A new register() sets events again just as modify() does.
        if ((self->flags & 1) != 0) {
            rec->events = 0;  // one-shot: nothing more until modify()
        }
        auto* t = static_cast<qx_obj_tuple_t*>(self->ret_tuple);
        t->items[0] = rec->obj;
        t->items[1] = QX_OBJ_NEW_SMALL_INT(static_cast<qx_int_t>(rec->revents));
        return self->ret_tuple;
    }
    return QX_OBJ_NULL;
}

const qx_rom_map_elem_t poll_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_register), QX_ROM_PTR(&poll_register_obj)},
    {QX_ROM_QSTR(QX_QSTR_unregister), QX_ROM_PTR(&poll_unregister_obj)},
    {QX_ROM_QSTR(QX_QSTR_modify), QX_ROM_PTR(&poll_modify_obj)},
    {QX_ROM_QSTR(QX_QSTR_poll), QX_ROM_PTR(&poll_poll_obj)},
    {QX_ROM_QSTR(QX_QSTR_ipoll), QX_ROM_PTR(&poll_ipoll_obj)},
};
QX_DEFINE_CONST_DICT(poll_locals_dict, poll_locals_table);

}  // namespace

QX_DEFINE_CONST_OBJ_TYPE(qx_type_poll, QX_QSTR_poll, QX_TYPE_FLAG_ITER_IS_ITERNEXT,
                         QX_SLOT_ITER_ITERNEXT(poll_iternext), QX_SLOT(locals_dict, &poll_locals_dict));

namespace {

// The null ret_tuple tells the first ipoll() to create the pair; a script that uses only poll()
// does without it.
qx_obj_t select_poll() {
    auto* poll = qx_obj_malloc<qx_obj_poll_t>(&qx_type_poll);
    qx_map_init(&poll->poll_map, 0);
    poll->iter_cnt = 0;
    poll->iter_idx = 0;
    poll->flags = 0;
    poll->ret_tuple = QX_OBJ_NULL;
    return poll;
}
QX_DEFINE_CONST_FUN_OBJ_0(select_poll_obj, select_poll);

const qx_rom_map_elem_t select_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_select)},
    {QX_ROM_QSTR(QX_QSTR_select), QX_ROM_PTR(&select_select_obj)},
    {QX_ROM_QSTR(QX_QSTR_poll), QX_ROM_PTR(&select_poll_obj)},
    {QX_ROM_QSTR(QX_QSTR_POLLIN), QX_ROM_INT(POLLIN)},
    {QX_ROM_QSTR(QX_QSTR_POLLOUT), QX_ROM_INT(POLLOUT)},
    {QX_ROM_QSTR(QX_QSTR_POLLERR), QX_ROM_INT(POLLERR)},
    {QX_ROM_QSTR(QX_QSTR_POLLHUP), QX_ROM_INT(POLLHUP)},
};
QX_DEFINE_CONST_DICT(select_globals, select_globals_table);

}  // namespace

QX_DEFINE_CONST_MODULE(qx_module_select, select_globals);
