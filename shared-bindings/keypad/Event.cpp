/*
 * keypad.Event and keypad.EventQueue's Python faces. Events compare equal by
 * key number and state alone (timestamps differ between otherwise equal
 * events); only an exact Event compares equal to one.
 */
#include "py/argcheck.h"
#include "py/misc.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objint.h"
#include "py/objtype.h"
#include "py/print.h"
#include "py/stream.h"
#include "py/runtime.h"
#include "py/raise.h"
#include "shared-bindings/keypad/EventQueue.h"
#include "shared-bindings/supervisor/__init__.h"

namespace {

// Wraps two C structures for Python: an Event, a small record with read-only properties, and an
// EventQueue, whose methods forward to the common_hal queue functions. Queued events reach Python
// by being written into an Event, a fresh one in get() or the caller's own in get_into(). The
// queue also answers length and readiness questions, both from its current length. Event's
// equality and hash are built on the same two fields and must change together.
keypad_event_obj_t* event_of(qx_obj_t obj) {
    return static_cast<keypad_event_obj_t*>(QX_OBJ_TO_PTR(obj));
}

keypad_eventqueue_obj_t* queue_of(qx_obj_t obj) {
    return static_cast<keypad_eventqueue_obj_t*>(QX_OBJ_TO_PTR(obj));
}

qx_obj_t event_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t* all_args) {
    enum { ARG_key_number, ARG_pressed, ARG_timestamp };
    static const qx_arg_t allowed_args[] = {
        {QX_QSTR_key_number, QX_ARG_INT, qx_arg_default_int(0)},
        {QX_QSTR_pressed, QX_ARG_BOOL, qx_arg_default_bool(true)},
        {QX_QSTR_timestamp, QX_ARG_OBJ, {QX_ROM_NONE}},
    };
    qx_arg_val_t args[QX_ARRAY_SIZE(allowed_args)];
    qx_arg_parse_all_kw_array(n_args, n_kw, all_args, QX_ARRAY_SIZE(allowed_args), allowed_args, args);
    // Key numbers share the queue's word with the pressed bit.
    auto key_number = static_cast<uint16_t>(qx_arg_validate_int_range(
        args[ARG_key_number].u_int, 0, static_cast<qx_int_t>(keypad_pressed_bit) - 1, QX_QSTR_key_number));
    qx_obj_t timestamp = args[ARG_timestamp].u_obj;
    // Leaving the timestamp out and passing None are the same case, and both take the current tick
    // count.
    if (timestamp == qx_const_none) {
        timestamp = qx_obj_new_int_from_uint(common_hal_supervisor_ticks_ms());
    } else {
        // Called only for its type check: a value that is not an integer raises here and the
        // converted result is dropped. The caller's own object is what gets passed on, so it is
        // not truncated.
        qx_obj_get_int_truncated(timestamp);
    }
    auto* self = qx_obj_malloc<keypad_event_obj_t>(type);
    common_hal_keypad_event_construct(self, key_number, args[ARG_pressed].u_bool, timestamp);
    return self;
}

void event_print(const qx_print_t* print, qx_obj_t self_in, qx_print_kind_t) {
    keypad_event_obj_t* self = event_of(self_in);
    // The timestamp is left out, so events that differ only in time print alike. Key 5 going down
    // prints as <Event: key_number 5 pressed>.
    qx_printf(print, "<Event: key_number %d %q>", self->key_number,
              self->pressed ? QX_QSTR_pressed : QX_QSTR_released);
}

qx_obj_t event_binary_op(qx_binary_op_t op, qx_obj_t lhs, qx_obj_t rhs) {
    if (op != QX_BINARY_OP_EQUAL) {
        // The null object tells the runtime that this type does not support the operator.
        return QX_OBJ_NULL;
    }
    // The type is tested before any field is read, since event_of is a plain cast and would treat
    // another object's memory as an Event. A foreign type compares as False rather than raising.
    if (!qx_obj_is_type(rhs, &keypad_event_type)) {
        return qx_const_false;
    }
    return qx_obj_new_bool(event_of(lhs)->key_number == event_of(rhs)->key_number &&
                           event_of(lhs)->pressed == event_of(rhs)->pressed);
}

qx_obj_t event_unary_op(qx_unary_op_t op, qx_obj_t self_in) {
    if (op != QX_UNARY_OP_HASH) {
        return QX_OBJ_NULL;
    }
    // Constructor key numbers stay below 32768, so adding 32768 for a press gives each pair of key
    // and state its own hash: key 5 hashes to 5 when released and 32773 when pressed. The
    // timestamp must stay out, or equal events could hash differently.
    return QX_OBJ_NEW_SMALL_INT(event_of(self_in)->key_number + (event_of(self_in)->pressed ? 32768 : 0));
}

qx_obj_t event_get_key_number(qx_obj_t self_in) {
    return QX_OBJ_NEW_SMALL_INT(event_of(self_in)->key_number);
}
QX_DEFINE_CONST_FUN_OBJ_1(event_get_key_number_obj, event_get_key_number);
// None in the setter's place makes the attribute read-only, as it does for the other properties
// here.
QX_DEFINE_CONST_PROPERTY(event_key_number_obj, QX_ROM_PTR(&event_get_key_number_obj), QX_ROM_NONE);

qx_obj_t event_get_pressed(qx_obj_t self_in) {
    return qx_obj_new_bool(event_of(self_in)->pressed);
}
QX_DEFINE_CONST_FUN_OBJ_1(event_get_pressed_obj, event_get_pressed);
QX_DEFINE_CONST_PROPERTY(event_pressed_obj, QX_ROM_PTR(&event_get_pressed_obj), QX_ROM_NONE);

// Derived from pressed instead of being stored, so the two properties cannot disagree.
qx_obj_t event_get_released(qx_obj_t self_in) {
    return qx_obj_new_bool(!event_of(self_in)->pressed);
}
QX_DEFINE_CONST_FUN_OBJ_1(event_get_released_obj, event_get_released);
QX_DEFINE_CONST_PROPERTY(event_released_obj, QX_ROM_PTR(&event_get_released_obj), QX_ROM_NONE);

qx_obj_t event_get_timestamp(qx_obj_t self_in) {
    return event_of(self_in)->timestamp;
}
QX_DEFINE_CONST_FUN_OBJ_1(event_get_timestamp_obj, event_get_timestamp);
QX_DEFINE_CONST_PROPERTY(event_timestamp_obj, QX_ROM_PTR(&event_get_timestamp_obj), QX_ROM_NONE);

const qx_rom_map_elem_t event_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_key_number), QX_ROM_PTR(&event_key_number_obj)},
    {QX_ROM_QSTR(QX_QSTR_pressed), QX_ROM_PTR(&event_pressed_obj)},
    {QX_ROM_QSTR(QX_QSTR_released), QX_ROM_PTR(&event_released_obj)},
    {QX_ROM_QSTR(QX_QSTR_timestamp), QX_ROM_PTR(&event_timestamp_obj)},
};
QX_DEFINE_CONST_DICT(event_locals_dict, event_locals_table);

// get(): a fresh Event, or None (and the Event given back) when the queue is empty.
qx_obj_t eventqueue_get(qx_obj_t self_in) {
    // Allocation comes before the queue is read. If it raises, the event is still queued; in the
    // other order it would already have been taken out and lost.
    auto* event = qx_obj_malloc<keypad_event_obj_t>(&keypad_event_type);
    if (common_hal_keypad_eventqueue_get_into(queue_of(self_in), event)) {
        return event;
    }
    // Nothing else refers to this object yet, so it can be freed at once. A loop that polls an
    // empty queue then leaves no garbage behind for the collector.
    m_free(event);
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_1(eventqueue_get_obj, eventqueue_get);

// Writes into an Event the caller already has, so a polling loop need not allocate one per call.
// The argument's type is checked before the queue is touched, so a wrong object does not cost an
// event.
qx_obj_t eventqueue_get_into(qx_obj_t self_in, qx_obj_t event_in) {
    qx_arg_validate_type(event_in, &keypad_event_type, QX_QSTR_event);
    return qx_obj_new_bool(common_hal_keypad_eventqueue_get_into(queue_of(self_in), event_of(event_in)));
}
QX_DEFINE_CONST_FUN_OBJ_2(eventqueue_get_into_obj, eventqueue_get_into);

qx_obj_t eventqueue_clear(qx_obj_t self_in) {
    common_hal_keypad_eventqueue_clear(queue_of(self_in));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_1(eventqueue_clear_obj, eventqueue_clear);

qx_obj_t eventqueue_get_overflowed(qx_obj_t self_in) {
    return qx_obj_new_bool(common_hal_keypad_eventqueue_get_overflowed(queue_of(self_in)));
}
QX_DEFINE_CONST_FUN_OBJ_1(eventqueue_get_overflowed_obj, eventqueue_get_overflowed);
QX_DEFINE_CONST_PROPERTY(eventqueue_overflowed_obj, QX_ROM_PTR(&eventqueue_get_overflowed_obj), QX_ROM_NONE);

// The length is fetched before the helper looks at op, so it is read for every unary operator.
qx_obj_t eventqueue_unary_op(qx_unary_op_t op, qx_obj_t self_in) {
    return qx_len_unary_op(op, common_hal_keypad_eventqueue_get_length(queue_of(self_in)));
}

// The one poll bit handled here; it tests the caller's request and also forms the reply.
constexpr uintptr_t poll_readable = 1;

qx_uint_t eventqueue_ioctl(qx_obj_t self_in, qx_uint_t request, uintptr_t arg, int* errcode) {
    // Polling is the only request served. Any other reports EINVAL through errcode and returns the
    // protocol's error value.
    if (request != QX_STREAM_POLL) {
        *errcode = QX_EINVAL;
        return QX_STREAM_ERROR;
    }
    // The length is read only when the caller asked about readability. With that bit set, two
    // queued events give 1 and an empty queue gives 0; without it the answer is 0 whatever is
    // queued.
    bool readable = (arg & poll_readable) != 0 && common_hal_keypad_eventqueue_get_length(queue_of(self_in)) != 0;
    return readable ? poll_readable : 0;
}

// Only the ioctl function is supplied and the other two pointers are null, so the queue can be
// polled but not read or written as a byte stream.
constinit const qx_stream_p_t eventqueue_stream_p = {0, nullptr, nullptr, eventqueue_ioctl, 0, 0, 0, 0};

const qx_rom_map_elem_t eventqueue_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_clear), QX_ROM_PTR(&eventqueue_clear_obj)},
    {QX_ROM_QSTR(QX_QSTR_get), QX_ROM_PTR(&eventqueue_get_obj)},
    {QX_ROM_QSTR(QX_QSTR_get_into), QX_ROM_PTR(&eventqueue_get_into_obj)},
    {QX_ROM_QSTR(QX_QSTR_overflowed), QX_ROM_PTR(&eventqueue_overflowed_obj)},
};
QX_DEFINE_CONST_DICT(eventqueue_locals_dict, eventqueue_locals_table);

}  // namespace

// The special accessors flag makes attribute lookup run the property getters instead of handing
// back the property objects.
QX_DEFINE_CONST_OBJ_TYPE(keypad_event_type, QX_QSTR_Event, QX_TYPE_FLAG_HAS_SPECIAL_ACCESSORS,
                         QX_SLOT(make_new, event_make_new), QX_SLOT(print, event_print),
                         QX_SLOT(unary_op, event_unary_op), QX_SLOT(binary_op, event_binary_op),
                         QX_SLOT(locals_dict, &event_locals_dict));

// There is no make_new slot, so calling the type from Python cannot create a queue. Queues are
// made in C++ through keypad_eventqueue_new.
QX_DEFINE_CONST_OBJ_TYPE(keypad_eventqueue_type, QX_QSTR_EventQueue, QX_TYPE_FLAG_HAS_SPECIAL_ACCESSORS,
                         QX_SLOT(unary_op, eventqueue_unary_op), QX_SLOT(protocol, &eventqueue_stream_p),
                         QX_SLOT(locals_dict, &eventqueue_locals_dict));
