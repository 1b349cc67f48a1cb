/*
 * Generic operations on any object, built on the type slots: printing, truth,
 * length, equality, callability, id, the number and sequence conversions,
 * index normalisation, subscription, the generic subscript iterator and
 * buffers. Equality settles same-word, string and small-int cases itself and
 * asks a type's binary_op slot only when that type accepts the other operand.
 * Every failure raises; nothing here allocates but the int results of id.
 */
#include "py/obj.h"

#include <atomic>

#include "py/argcheck.h"
#include "py/exact_sequence.h"
#include "py/misc.h"
#include "py/nlr.h"
#include "py/objcomplex.h"
#include "py/objint.h"
#include "py/objlist.h"
#include "py/objpolyiter.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/print.h"
#include "py/raise.h"
#include "py/runtime.h"
#include "py/state.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/translate/translate.h"

// ---- printing ----

void qx_obj_print_helper(const qx_print_t* print, qx_obj_t o, qx_print_kind_t kind) {
    // Print slots call back into this function for nested values, as module_print does for a
    // module's name, so stack depth is checked at each level.
    qx_cstack_check();
    background_callback_run_all();
    // A pending interrupt is raised here: text cut short would reach a str(), a file or a JSON document
    // as a wrong value. Only the platform printer, which reports errors outside any handler, skips it.
    if (QX_STATE_THREAD(qx_pending_exception).load(std::memory_order_relaxed) != QX_OBJ_NULL) {
        if (print != &qx_plat_print) {
            qx_handle_pending(QX_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS);
        }
        return;
    }
    // A null word has no type to ask, so it is handled before the type look-up.
    if (o == QX_OBJ_NULL) {
        qx_print_str(print, "(nil)");
        return;
    }
    const qx_obj_type_t* type = qx_obj_get_type(o);
    // JSON output is limited to types that carry the flag. NoneType has it and prints null; a
    // module does not, so it raises here before its print slot can write anything.
    if (kind == PRINT_JSON && (type->flags & QX_TYPE_FLAG_PRINT_JSON) == 0) {
        qx_raise_TypeError_varg(QX_ERROR_TEXT("can't convert %q to %q"), type->name, QX_QSTR_json);
    }
    if (QX_OBJ_TYPE_HAS_SLOT(type, print)) {
        QX_OBJ_TYPE_GET_SLOT(type, print)(print, o, kind);
        return;
    }
    qx_printf(print, "<%q>", type->name);
}

void qx_obj_print(qx_obj_t o, qx_print_kind_t kind) {
    qx_obj_print_helper(&qx_sys_stdout_print, o, kind);
}

// ---- truth, length, equality ----

static qx_obj_t unary_slot(qx_unary_op_t op, qx_obj_t o) {
    // Null covers two cases, a type without the slot and a slot that declines the operation, and
    // callers treat them alike.
    const qx_obj_type_t* type = qx_obj_get_type(o);
    return QX_OBJ_TYPE_HAS_SLOT(type, unary_op) ? QX_OBJ_TYPE_GET_SLOT(type, unary_op)(op, o) : QX_OBJ_NULL;
}

// Asks the type for a truth value first, then falls back on length. An object with neither counts
// as true, and one of length 0 as false.
bool qx_obj_is_true_by_type(qx_obj_t arg) {
    qx_obj_t answer = unary_slot(QX_UNARY_OP_BOOL, arg);
    if (answer != QX_OBJ_NULL) {
        // The answer is compared by word with the True constant, so a BOOL slot has to return one
        // of the two bool constants; any other object would count as false.
        return answer == qx_const_true;
    }
    qx_obj_t len = qx_obj_len_maybe(arg);
    return len == QX_OBJ_NULL || QX_OBJ_SMALL_INT_VALUE(len) != 0;
}

qx_obj_t qx_obj_len_maybe(qx_obj_t o_in) {
    // The length of bytes is read straight from its record, without going through the unary_op
    // slot.
    if (qx_obj_is_type(o_in, &qx_type_bytes)) {
        return QX_OBJ_NEW_SMALL_INT(static_cast<qx_int_t>(static_cast<const qx_obj_str_t*>(o_in)->len));
    }
    return unary_slot(QX_UNARY_OP_LEN, o_in);
}

qx_obj_t qx_obj_len(qx_obj_t o_in) {
    qx_obj_t len = qx_obj_len_maybe(o_in);
    if (len == QX_OBJ_NULL) {
        qx_raise_TypeError_varg(QX_ERROR_TEXT("object of type '%s' has no len()"), qx_obj_get_type_str(o_in));
    }
    return len;
}

// The answer of one type's binary_op slot to (x == y), or null when it does not answer.
static qx_obj_t equal_by_type(const qx_obj_type_t* type, qx_binary_op_t op, qx_obj_t x, qx_obj_t y,
                              qx_obj_t positive, qx_obj_t negative) {
    if (!QX_OBJ_TYPE_HAS_SLOT(type, binary_op)) {
        return QX_OBJ_NULL;
    }
    // Without the flag a type is asked only about operands of its own type, so its slot need not
    // expect foreign ones.
    if ((type->flags & QX_TYPE_FLAG_EQ_CHECKS_OTHER_TYPE) == 0 && qx_obj_get_type(y) != type) {
        return QX_OBJ_NULL;
    }
    qx_binary_op_fun_t binary_op = QX_OBJ_TYPE_GET_SLOT(type, binary_op);
    // A type with its own != test gets the first say. If it declines, the code goes on to ask for
    // == and inverts that.
    if (op == QX_BINARY_OP_NOT_EQUAL && (type->flags & QX_TYPE_FLAG_EQ_HAS_NEQ_TEST) != 0) {
        qx_obj_t r = binary_op(QX_BINARY_OP_NOT_EQUAL, x, y);
        if (r != QX_OBJ_NULL) {
            return r;
        }
    }
    qx_obj_t r = binary_op(QX_BINARY_OP_EQUAL, x, y);
    // For == the slot's object is passed on as it is, so the result may be something other than a
    // bool.
    if (r == QX_OBJ_NULL || op == QX_BINARY_OP_EQUAL) {
        return r;
    }
    // Reached only for !=. If the slot says the operands are equal, positive is returned, which
    // for this operation is False.
    return qx_obj_is_true(r) ? positive : negative;
}

qx_obj_t qx_obj_equal_not_equal(qx_binary_op_t op, qx_obj_t o1, qx_obj_t o2) {
    // positive is the answer when the operands are equal and negative when they differ: True and
    // False for ==, swapped for !=. The paths below can then ignore which operation was requested.
    qx_obj_t positive = qx_obj_new_bool(op == QX_BINARY_OP_EQUAL);
    qx_obj_t negative = qx_obj_new_bool(op != QX_BINARY_OP_EQUAL);
    // The same word means equal, except for types flagged as not reflexive, such as one whose
    // values include a NaN that differs from itself. Those go on to their own slot.
    if (o1 == o2 &&
        (qx_obj_is_small_int(o1) || (qx_obj_get_type(o1)->flags & QX_TYPE_FLAG_EQ_NOT_REFLEXIVE) == 0)) {
        return positive;
    }
    // Cleared when the first operand is a string or small int facing another kind. Its own type is
    // then not asked, but the second operand's type still may be: for 1 == x, the type of x
    // decides.
    bool first_may_answer = true;
    if (qx_obj_is_str(o1)) {
        if (qx_obj_is_str(o2)) {
            return qx_obj_str_equal(o1, o2) ? positive : negative;
        }
        first_may_answer = false;
    } else if (qx_obj_is_small_int(o1)) {
        if (qx_obj_is_small_int(o2)) {
            // Identical words were settled above, so two small ints that get here hold different
            // values.
            return negative;
        }
        first_may_answer = false;
    }
    qx_obj_t r = QX_OBJ_NULL;
    if (first_may_answer) {
        r = equal_by_type(qx_obj_get_type(o1), op, o1, o2, positive, negative);
    }
    if (r == QX_OBJ_NULL) {
        // The operands are swapped so that the slot receives an object of its own type first.
        // Equality and inequality are symmetric, so the operation stays the same.
        r = equal_by_type(qx_obj_get_type(o2), op, o2, o1, positive, negative);
    }
    if (r != QX_OBJ_NULL) {
        return r;
    }
    // Neither type answered, so identity decides. Identical words get this far only for a type
    // that is not reflexive.
    return o1 == o2 ? positive : negative;
}

bool qx_obj_equal(qx_obj_t o1, qx_obj_t o2) {
    // The comparison may yield any object, as a slot's == answer is passed through, so its truth
    // is taken here.
    return qx_obj_is_true(qx_obj_equal_not_equal(QX_BINARY_OP_EQUAL, o1, o2));
}

// ---- callable, id ----

bool qx_obj_is_callable(qx_obj_t o_in) {
    const qx_obj_type_t* type = qx_obj_get_type(o_in);
    if (!QX_OBJ_TYPE_HAS_SLOT(type, call)) {
        return false;
    }
    // Instances of classes share one call slot, so having the slot proves nothing for them; the
    // instance itself has to be asked.
    if (QX_OBJ_TYPE_GET_SLOT(type, call) == &qx_obj_instance_call) {
        return qx_obj_instance_is_callable(o_in);
    }
    return true;
}

qx_obj_t qx_obj_id(qx_obj_t o_in) {
    // Immediate words are read as signed and object addresses as unsigned, so the id of an object
    // is not negative. On 32 bits, address 0x80001000 gives 2147487744, where a signed reading
    // would give -2147479552.
    qx_int_t word = static_cast<qx_int_t>(qx_obj_word(o_in));
    if (!qx_obj_is_obj(o_in)) {
        return qx_obj_new_int(word);
    }
    return qx_obj_new_int_from_uint(qx_obj_word(o_in));
}

// ---- conversions ----

bool qx_obj_get_int_maybe(qx_const_obj_t arg, qx_int_t* value) {
    // Bools are matched by their constant words, giving 0 or 1, before the integer cases.
    if (arg == qx_const_false || arg == qx_const_true) {
        *value = arg == qx_const_true;
        return true;
    }
    if (qx_obj_is_small_int(arg)) {
        *value = QX_OBJ_SMALL_INT_VALUE(arg);
        return true;
    }
    if (qx_obj_is_type(arg, &qx_type_int)) {
        *value = qx_obj_int_get_checked(arg);
        return true;
    }
    qx_obj_t answer = unary_slot(QX_UNARY_OP_INT_MAYBE, const_cast<qx_obj_t>(arg));
    // A slot that answers with something other than an int counts as no conversion, so the caller
    // gets false instead of an exception.
    if (answer == QX_OBJ_NULL || !qx_obj_is_int(answer)) {
        return false;
    }
    *value = qx_obj_int_get_checked(answer);
    return true;
}

qx_int_t qx_obj_get_int(qx_const_obj_t arg) {
    qx_int_t value;
    if (!qx_obj_get_int_maybe(arg, &value)) {
        qx_raise_TypeError_varg(QX_ERROR_TEXT("can't convert %s to int"), qx_obj_get_type_str(arg));
    }
    return value;
}

qx_int_t qx_obj_get_int_truncated(qx_const_obj_t arg) {
    // Int objects take the truncating reader, while qx_obj_get_int_maybe uses the checked one.
    // Other types go the ordinary way and raise TypeError when they do not convert.
    return qx_obj_is_int(arg) ? qx_obj_int_get_truncated(arg) : qx_obj_get_int(arg);
}

// Bools, small ints, floats and big ints are read directly; other types are asked through their
// slot. A slot answer that is not a float makes the conversion fail, without trying the native
// value.
bool qx_obj_get_float_maybe(qx_obj_t arg, qx_float_t* value) {
    if (arg == qx_const_false || arg == qx_const_true) {
        *value = arg == qx_const_true ? 1.0f : 0.0f;
    } else if (qx_obj_is_small_int(arg)) {
        *value = static_cast<qx_float_t>(QX_OBJ_SMALL_INT_VALUE(arg));
    } else if (qx_obj_is_float(arg)) {
        *value = qx_obj_float_get(arg);
    } else if (qx_obj_is_type(arg, &qx_type_int)) {
        *value = qx_obj_int_as_float_impl(arg);
    } else {
        // A derived class's own __float__ comes before its native value.
        qx_obj_t answer = unary_slot(QX_UNARY_OP_FLOAT_MAYBE, arg);
        if (answer == QX_OBJ_NULL) {
            qx_obj_t native = qx_obj_native_value(arg);
            // Getting the same object back means there is no native value beneath it, and testing
            // that first stops the recursion. Otherwise the native value goes through the whole
            // chain again.
            return native != arg && qx_obj_get_float_maybe(native, value);
        }
        if (!qx_obj_is_float(answer)) {
            return false;
        }
        *value = qx_obj_float_get(answer);
    }
    return true;
}

qx_float_t qx_obj_get_float(qx_obj_t arg) {
    qx_float_t value;
    if (!qx_obj_get_float_maybe(arg, &value)) {
        qx_raise_TypeError_varg(QX_ERROR_TEXT("can't convert %s to float"), qx_obj_get_type_str(arg));
    }
    return value;
}

bool qx_obj_get_complex_maybe(qx_obj_t arg, qx_float_t* real, qx_float_t* imag) {
    // __complex__ is asked before __float__, and both before a derived instance's native value.
    if (!qx_obj_is_type(arg, &qx_type_complex)) {
        // A non-null answer replaces arg and must then pass the complex type test below. An
        // argument that converts to float, such as 2, returns early with real 2 and imaginary 0.
        if (qx_obj_t answer = unary_slot(QX_UNARY_OP_COMPLEX_MAYBE, arg)) {
            arg = answer;
        } else if (qx_obj_get_float_maybe(arg, real)) {
            *imag = 0;
            return true;
        } else {
            arg = qx_obj_native_value(arg);
        }
        // Checks both the slot's answer and the native value, since either may be of another type
        // and qx_obj_complex_get is meant for a complex.
        if (!qx_obj_is_type(arg, &qx_type_complex)) {
            return false;
        }
    }
    qx_obj_complex_get(arg, real, imag);
    return true;
}

void qx_obj_get_complex(qx_obj_t arg, qx_float_t* real, qx_float_t* imag) {
    if (!qx_obj_get_complex_maybe(arg, real, imag)) {
        qx_raise_TypeError_varg(QX_ERROR_TEXT("can't convert %s to complex"), qx_obj_get_type_str(arg));
    }
}

// ---- sequences ----

static bool is_tuple_like(qx_obj_t o) {
    // A type counts as a tuple if its iter slot holds the tuple's own getiter, which covers named
    // tuples. The presence test must precede the read: slot indices start at 1, so an absent
    // slot's 0 would index before the array.
    const qx_obj_type_t* type = qx_obj_get_type(o);
    return (type->flags & QX_TYPE_FLAG_ITER_IS_CUSTOM) == 0 && QX_OBJ_TYPE_HAS_SLOT(type, iter) &&
           qx_obj_type_slots(type)[type->slot_index[QX_SLOT_iter] - 1].getiter == &qx_obj_tuple_getiter;
}

// Hands out a pointer into the object's own storage, not a copy, so for a list it holds only until
// the list changes. A list that is being sorted looks empty and gives null items.
void qx_obj_get_array(qx_obj_t o, size_t* len, qx_obj_t** items) {
    if (is_tuple_like(o)) {
        auto* t = static_cast<qx_obj_tuple_t*>(o);
        *len = t->len;
        *items = t->items;
        return;
    }
    if (qx_obj_is_type(o, &qx_type_list)) {
        auto* l = static_cast<qx_obj_list_t*>(o);
        *len = l->len;
        *items = l->items;
        return;
    }
    qx_raise_TypeError_varg(QX_ERROR_TEXT("object '%s' isn't a tuple or list"), qx_obj_get_type_str(o));
}

void qx_obj_get_array_fixed_n(qx_obj_t o, size_t len, qx_obj_t** items) {
    size_t actual;
    qx_obj_get_array(o, &actual, items);
    if (actual != len) {
        qx_raise_ValueError_varg(QX_ERROR_TEXT("requested length %d but object has length %d"),
                                 static_cast<int>(len), static_cast<int>(actual));
    }
}

// A negative index has the length added once. With length 5, -2 becomes 3. A slice bound is
// clamped instead of refused: -9 becomes -4 and then 0, and 12 becomes 5. A plain index must end
// up between 0 and length - 1, so an empty sequence accepts none.
size_t qx_get_index_checked(const qx_obj_type_t* type, size_t len, qx_obj_t index, bool is_slice) {
    qx_int_t i;
    if (qx_obj_is_small_int(index)) {
        i = QX_OBJ_SMALL_INT_VALUE(index);
    } else if (!qx_obj_get_int_maybe(index, &i)) {
        qx_raise_TypeError_varg(QX_ERROR_TEXT("%q indices must be integers, not %s"), type->name,
                                qx_obj_get_type_str(index));
    }
    qx_int_t n = static_cast<qx_int_t>(len);
    if (i < 0) {
        i += n;
    }
    if (is_slice) {
        // The length itself is a valid slice bound, because it marks the position after the last
        // item.
        return static_cast<size_t>(i < 0 ? 0 : (i > n ? n : i));
    }
    return static_cast<size_t>(qx_arg_validate_index_range(i, 0, n - 1, QX_QSTR_index));
}

// Every subscript but those qx_obj_subscr answers itself.
[[gnu::noinline]] static qx_obj_t subscr_by_type(qx_obj_t base, qx_obj_t index, qx_obj_t value) {
    // value selects the operation: the sentinel loads, null deletes and anything else is stored. A
    // null result from the slot means it does not support that operation, and the same three cases
    // then choose the error message.
    const qx_obj_type_t* type = qx_obj_get_type(base);
    if (QX_OBJ_TYPE_HAS_SLOT(type, subscr)) {
        qx_obj_t r = QX_OBJ_TYPE_GET_SLOT(type, subscr)(base, index, value);
        if (r != QX_OBJ_NULL) {
            return r;
        }
    }
    const char* name = qx_obj_get_type_str(base);
    if (value == QX_OBJ_SENTINEL) {
        qx_raise_TypeError_varg(QX_ERROR_TEXT("'%s' object isn't subscriptable"), name);
    }
    if (value == QX_OBJ_NULL) {
        qx_raise_TypeError_varg(QX_ERROR_TEXT("'%s' object doesn't support item deletion"), name);
    }
    qx_raise_TypeError_varg(QX_ERROR_TEXT("'%s' object doesn't support item assignment"), name);
}

qx_obj_t qx_obj_subscr(qx_obj_t base, qx_obj_t index, qx_obj_t value) {
    bool load = value == QX_OBJ_SENTINEL;
    // Deleting removes an item instead of changing one slot, so it skips the shortcut. A null slot
    // pointer is no error by itself; it sends the request to the type's own subscr slot, which may
    // still answer or raise.
    qx_obj_t* item = value == QX_OBJ_NULL ? nullptr : qx_exact_sequence_slot(base, index, load);
    if (item == nullptr) {
        return subscr_by_type(base, index, value);
    }
    if (load) {
        return *item;
    }
    *item = value;
    return qx_const_none;
}

// ---- the generic subscript iterator ----

// The length is asked on every step so that a sequence that shrinks ends early.
static qx_obj_t subscript_iternext(qx_obj_t self_in) {
    auto* self = static_cast<qx_obj_polymorph_iter_t*>(self_in);
    size_t len = static_cast<size_t>(QX_OBJ_SMALL_INT_VALUE(qx_obj_len(self->obj)));
    // If a sequence of 3 shrinks to 1 after two items were given, cur is 2 and the iteration ends
    // here; null is the end signal.
    if (self->cur >= len) {
        return QX_OBJ_NULL;
    }
    // cur advances before the item is loaded, so a step after a failed load asks for the next
    // index, not the same one.
    qx_obj_t index = QX_OBJ_NEW_SMALL_INT(static_cast<qx_int_t>(self->cur++));
    return qx_obj_subscr(self->obj, index, QX_OBJ_SENTINEL);
}

qx_obj_t qx_obj_generic_subscript_getiter(qx_obj_t obj, qx_obj_iter_buf_t* iter_buf) {
    // The iterator state is set up in the caller's iter_buf, which must stay alive as long as the
    // iterator is used.
    return qx_obj_polymorph_iter_init(iter_buf, subscript_iternext, obj, 0);
}

// ---- buffers and protocols ----

bool qx_get_buffer(qx_obj_t obj, qx_buffer_info_t* bufinfo, qx_uint_t flags) {
    const qx_obj_type_t* type = qx_obj_get_type(obj);
    // The slot receives only the read and write bits, since the raise flag is meant for this
    // function. It returns 0 on success; a refusal and a missing slot are then handled alike.
    if (QX_OBJ_TYPE_HAS_SLOT(type, buffer) &&
        QX_OBJ_TYPE_GET_SLOT(type, buffer)(obj, bufinfo, flags & QX_BUFFER_RW) == 0) {
        return true;
    }
    if ((flags & QX_BUFFER_RAISE_IF_UNSUPPORTED) != 0) {
        qx_raise_TypeError(QX_ERROR_TEXT("object with buffer protocol required"));
    }
    return false;
}

void qx_get_buffer_raise(qx_obj_t obj, qx_buffer_info_t* bufinfo, qx_uint_t flags) {
    // The result can be ignored because the added flag turns a failure into an exception, so
    // returning at all means bufinfo was filled.
    qx_get_buffer(obj, bufinfo, flags | QX_BUFFER_RAISE_IF_UNSUPPORTED);
}

const void* qx_proto_get_or_throw(uint16_t name, qx_const_obj_t obj) {
    const void* proto = qx_proto_get(name, obj);
    // Raising here spares callers a null test on the returned pointer.
    if (proto == nullptr) {
        qx_raise_TypeError_varg(QX_ERROR_TEXT("'%q' object does not support '%q'"), qx_obj_get_type(obj)->name, name);
    }
    return proto;
}
