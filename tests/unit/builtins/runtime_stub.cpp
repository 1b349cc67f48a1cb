// Stand-ins for the layers the builtins call that are not in this tree yet:
// the generic object operations, iteration, attribute look-up and calls, the
// built-in function types, module objects, the console streams and the
// module registry (a fixed list of thirteen names, for help's layout).
#include <cstring>
#include <string>

#include "builtins_fixture.h"
#include "py/builtins_deps.h"
#include "py/misc.h"
#include "py/objint.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/state.h"
#include "py/vstr.h"
#include "supervisor/shared/translate/translate.h"

// Gives the builtins under test a small object runtime: printing, truth, equality, number
// conversion, iteration, calls and attribute access, mostly done by finding a slot in the
// operand's type and calling it. A type that lacks the slot decides the fallback, such as a
// bracketed name in printing or a raised TypeError in calls. Look-ups with "maybe" in their name
// report a miss by their result, and the raising forms are built on top of them. Output gathers in
// two strings, one for standard output and one for the serial console, which nothing here empties,
// so they must be cleared between tests.
std::string stub_stdout;
std::string stub_serial;

namespace {

void capture(void* data, const char* s, size_t n) {
    static_cast<std::string*>(data)->append(s, n);
}

// slot_index holds a one-based position, hence the subtraction; an index of 0 would reach in front
// of the slot array. qx_getiter checks the slot and qx_iternext checks the iternext flag before
// coming here. The entry returned holds either a getiter or an iternext function, and the same
// type flag tells which member may be read.
const qx_type_slot_t& iter_slot(const qx_obj_type_t* t) {
    return qx_obj_type_slots(t)[t->slot_index[QX_SLOT_iter] - 1];
}

// Being noreturn, it lets callers such as qx_obj_get_int use a value that is set on the success
// path alone, with no dummy return after the raise.
[[noreturn]] void type_error(const char* text) {
    nlr_raise(qx_obj_new_exception_arg1(&qx_type_TypeError, qx_obj_new_str_from_cstr(text)));
}

// Prints the name of the object's type, not of the object, so a type object printed through this
// slot shows the name of its own type.
void plain_print(const qx_print_t* print, qx_obj_t o, qx_print_kind_t) {
    qx_printf(print, "<%q>", static_cast<qstr>(qx_obj_get_type(o)->name));
}

qx_obj_t fun_fixed_call(qx_obj_t self_in, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    auto* self = static_cast<qx_obj_fun_builtin_fixed_t*>(self_in);
    const qx_obj_type_t* t = self->base.type;
    // The function object does not store its argument count, so the count comes from which of the
    // four types it has. A type that is not one of the first three counts as three arguments, so
    // this function may serve only the four fixed types.
    size_t n = t == &qx_type_fun_builtin_0 ? 0 : t == &qx_type_fun_builtin_1 ? 1 : t == &qx_type_fun_builtin_2 ? 2 : 3;
    // Equal minimum and maximum with no keywords demand exactly n arguments. This has to come
    // before the switch, because the cases index args without looking at n_args.
    qx_arg_check_num_sig(n_args, n_kw, qx_fun_sig(n, n, false));
    switch (n) {
        case 0: return self->fun._0();
        case 1: return self->fun._1(args[0]);
        case 2: return self->fun._2(args[0], args[1]);
        default: return self->fun._3(args[0], args[1], args[2]);
    }
}

qx_obj_t fun_var_call(qx_obj_t self_in, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    auto* self = static_cast<qx_obj_fun_builtin_var_t*>(self_in);
    qx_arg_check_num_sig(n_args, n_kw, self->sig);
    // The lowest bit of the signature says whether the function takes keywords, and so which
    // member of the union is the valid one to call.
    if (!(self->sig & 1)) {
        return self->fun.var(n_args, args);
    }
    qx_map_t kw;
    // Keyword arguments follow the positional ones as key, value pairs, and n_kw counts pairs.
    // With n_args 2 and n_kw 1 the key is args[2] and its value args[3]. The map is local, so the
    // callee must not keep a pointer to it.
    qx_map_init_fixed_table(&kw, n_kw, reinterpret_cast<const qx_rom_map_elem_t*>(args + n_args));
    return self->fun.kw(n_args, args, &kw);
}

void module_print(const qx_print_t* print, qx_obj_t o, qx_print_kind_t) {
    auto* m = static_cast<qx_obj_module_t*>(QX_OBJ_TO_PTR(o));
    // A module printed here must have __name__ in its globals with an interned string as its
    // value, since the entry is used directly.
    qx_map_elem_t* e = qx_map_lookup(&m->globals->map, QX_OBJ_NEW_QSTR(QX_QSTR___name__), QX_MAP_LOOKUP);
    qx_printf(print, "<module '%q'>", QX_OBJ_QSTR_VALUE(e->value));
}

// Stores to a constant module go to the builtins override dict, as for builtins.
void module_attr(qx_obj_t self, qstr attr, qx_obj_t* dest) {
    auto* m = static_cast<qx_obj_module_t*>(QX_OBJ_TO_PTR(self));
    // On entry a null dest[0] asks for a load, and anything else is a store of dest[1]. Setting
    // dest[0] back to null is how a store reports success, which qx_store_attr checks.
    if (dest[0] != QX_OBJ_NULL) {
        // The override dict is created by the first store and then shared, so stores to any module
        // of this type meet in one dict.
        if (QX_STATE_VM(qx_module_builtins_override_dict) == nullptr) {
            QX_STATE_VM(qx_module_builtins_override_dict) = static_cast<qx_obj_dict_t*>(QX_OBJ_TO_PTR(qx_obj_new_dict(1)));
        }
        qx_obj_dict_store(QX_OBJ_FROM_PTR(QX_STATE_VM(qx_module_builtins_override_dict)), QX_OBJ_NEW_QSTR(attr), dest[1]);
        dest[0] = QX_OBJ_NULL;
        return;
    }
    // A load reads the module's own globals and not the override dict. A miss leaves dest[0] null,
    // which the caller reads as not found.
    qx_map_elem_t* e = qx_map_lookup(&m->globals->map, QX_OBJ_NEW_QSTR(attr), QX_MAP_LOOKUP);
    if (e != nullptr) {
        dest[0] = e->value;
    }
}

// Streams: writes to the stand-in standard output are captured.
qx_obj_t stream_write_placeholder(qx_obj_t) { return qx_const_none; }

void stdio_print(const qx_print_t* print, qx_obj_t, qx_print_kind_t) {
    qx_print_str(print, "<io.FileIO 1>");
}

}  // namespace

// Calling a type answers (the type called, its arguments...) as a tuple, so a
// test sees what a class would be made from.
namespace {
qx_obj_t type_call(qx_obj_t self, size_t n_args, size_t, const qx_obj_t* args) {
    // The null source leaves the items to be filled in below. The type takes items[0], so each
    // argument moves up by one: three arguments make a four-item tuple with args[0] in items[1].
    // The keyword count is ignored.
    qx_obj_t made = qx_obj_new_tuple(n_args + 1, nullptr);
    auto* t = static_cast<qx_obj_tuple_t*>(made);
    t->items[0] = self;
    for (size_t i = 0; i < n_args; ++i) {
        t->items[i + 1] = args[i];
    }
    return made;
}
}  // namespace
QX_DEFINE_CONST_OBJ_TYPE(qx_type_type, QX_QSTR_type, 0, QX_SLOT(print, plain_print), QX_SLOT(call, type_call));
QX_DEFINE_CONST_OBJ_TYPE(qx_type_bool, QX_QSTR_bool, 0);
QX_DEFINE_CONST_OBJ_TYPE(qx_type_NoneType, QX_QSTR_NoneType, 0);
QX_DEFINE_CONST_OBJ_TYPE(qx_type_classmethod, QX_QSTR_classmethod, 0);
QX_DEFINE_CONST_OBJ_TYPE(qx_type_staticmethod, QX_QSTR_staticmethod, 0);
QX_DEFINE_CONST_OBJ_TYPE(qx_type_super, QX_QSTR_super, 0);
QX_DEFINE_CONST_OBJ_TYPE(qx_type_property, QX_QSTR_property, 0);
QX_DEFINE_CONST_OBJ_TYPE(qx_type_bytearray, QX_QSTR_bytearray, 0);
QX_DEFINE_CONST_OBJ_TYPE(qx_type_memoryview, QX_QSTR_memoryview, 0);
QX_DEFINE_CONST_OBJ_TYPE(qx_type_cell, QX_QSTR_type, 0);
QX_DEFINE_CONST_OBJ_TYPE(qx_type_fun_bc, QX_QSTR_type, 0);
// Borrows printing and iteration from the plain tuple, so objects of this type must have the
// lay-out those tuple functions expect.
QX_DEFINE_CONST_OBJ_TYPE(qx_type_attrtuple, QX_QSTR_tuple, 0, QX_SLOT(print, qx_obj_tuple_print),
                         QX_SLOT_ITER_GETITER(qx_obj_tuple_getiter));
QX_DEFINE_CONST_OBJ_TYPE(qx_type_module, QX_QSTR_modules, 0, QX_SLOT(print, module_print), QX_SLOT(attr, module_attr));
// The four fixed types share one call function that tells them apart by address, so they must stay
// separate objects even though their definitions look alike.
QX_DEFINE_CONST_OBJ_TYPE(qx_type_fun_builtin_0, QX_QSTR_type, 0, QX_SLOT(call, fun_fixed_call));
QX_DEFINE_CONST_OBJ_TYPE(qx_type_fun_builtin_1, QX_QSTR_type, 0, QX_SLOT(call, fun_fixed_call));
QX_DEFINE_CONST_OBJ_TYPE(qx_type_fun_builtin_2, QX_QSTR_type, 0, QX_SLOT(call, fun_fixed_call));
QX_DEFINE_CONST_OBJ_TYPE(qx_type_fun_builtin_3, QX_QSTR_type, 0, QX_SLOT(call, fun_fixed_call));
QX_DEFINE_CONST_OBJ_TYPE(qx_type_fun_builtin_var, QX_QSTR_type, 0, QX_SLOT(call, fun_var_call));
// Its address is what qx_get_stream_raise compares against, so an object counts as a stream here
// only if it has exactly this type.
QX_DEFINE_CONST_OBJ_TYPE(stub_type_stdio, QX_QSTR_stdout, 0, QX_SLOT(print, stdio_print));

constinit const sys_stdio_obj_t qx_sys_stdin_obj = {{&stub_type_stdio}, 0};
constinit const sys_stdio_obj_t qx_sys_stdout_obj = {{&stub_type_stdio}, 1};
constinit const sys_stdio_obj_t qx_sys_stderr_obj = {{&stub_type_stdio}, 2};
// The first member is handed back to capture as its data argument, which is why capture can cast
// it to a string.
const qx_print_t qx_sys_stdout_print = {&stub_stdout, capture};

const qx_stream_p_t* qx_get_stream_raise(qx_obj_t obj, unsigned) {
    if (!qx_obj_is_type(obj, &stub_type_stdio)) {
        type_error("stream operation not supported");
    }
    // Null means there are no stream operations to use; the call is useful for its type check
    // alone.
    return nullptr;
}
// Appends to the same string as qx_sys_stdout_print, so text written by either route keeps its
// order.
void qx_stream_write_adaptor(void*, const char* buf, size_t len) { stub_stdout.append(buf, len); }
void serial_write(const char* text) { stub_serial += text; }
QX_DEFINE_CONST_FUN_OBJ_1(qx_stream_flush_obj, stream_write_placeholder);

// Thirteen registered names (any interned names do), for help("modules").
namespace {
// Ten names here and three in the extensible table below make up the thirteen. The values are
// None, as only the keys carry information.
constexpr qx_rom_map_elem_t fixed_modules[] = {
    {QX_ROM_QSTR(QX_QSTR_sys), QX_ROM_NONE},
    {QX_ROM_QSTR(QX_QSTR_gc), QX_ROM_NONE},
    {QX_ROM_QSTR(QX_QSTR_builtins), QX_ROM_NONE},
    {QX_ROM_QSTR(QX_QSTR_ombrelang), QX_ROM_NONE},
    {QX_ROM_QSTR(QX_QSTR_exec), QX_ROM_NONE},
    {QX_ROM_QSTR(QX_QSTR_eval), QX_ROM_NONE},
    {QX_ROM_QSTR(QX_QSTR_print), QX_ROM_NONE},
    {QX_ROM_QSTR(QX_QSTR_input), QX_ROM_NONE},
    {QX_ROM_QSTR(QX_QSTR_round), QX_ROM_NONE},
    {QX_ROM_QSTR(QX_QSTR_sorted), QX_ROM_NONE},
};
constexpr qx_rom_map_elem_t extensible_modules[] = {
    {QX_ROM_QSTR(QX_QSTR_errno), QX_ROM_NONE},
    {QX_ROM_QSTR(QX_QSTR_help), QX_ROM_NONE},
    {QX_ROM_QSTR(QX_QSTR_list), QX_ROM_NONE},
};
}  // namespace
constinit const qx_map_t qx_builtin_module_map = qx_const_map(fixed_modules);
constinit const qx_map_t qx_builtin_extensible_module_map = qx_const_map(extensible_modules);

// Generic object operations.
void qx_obj_print_helper(const qx_print_t* print, qx_obj_t o, qx_print_kind_t kind) {
    // The three constants are matched by address first, because their types are defined above
    // without a print slot and would otherwise come out as a bracketed type name.
    if (o == qx_const_none || o == qx_const_true || o == qx_const_false) {
        qx_print_str(print, o == qx_const_none ? "None" : o == qx_const_true ? "True" : "False");
        return;
    }
    const qx_obj_type_t* t = qx_obj_get_type(o);
    if (QX_OBJ_TYPE_HAS_SLOT(t, print)) {
        QX_OBJ_TYPE_GET_SLOT(t, print)(print, o, kind);
    } else {
        qx_printf(print, "<%q>", static_cast<qstr>(t->name));
    }
}

qx_obj_t qx_obj_len_maybe(qx_obj_t o) {
    const qx_obj_type_t* t = qx_obj_get_type(o);
    // Null means the object has no length, either because the type has no unary_op slot or because
    // the slot itself answered null.
    return QX_OBJ_TYPE_HAS_SLOT(t, unary_op) ? QX_OBJ_TYPE_GET_SLOT(t, unary_op)(QX_UNARY_OP_LEN, o) : QX_OBJ_NULL;
}
qx_obj_t qx_obj_len(qx_obj_t o) {
    qx_obj_t len = qx_obj_len_maybe(o);
    if (len == QX_OBJ_NULL) {
        type_error("object has no len()");
    }
    return len;
}

// Tries the cheapest answer first: the constants, then small integers, then the type's own truth
// operation, then its length. An object that offers none of these is true, while one with length 0
// is false.
bool qx_obj_is_true(qx_obj_t o) {
    if (o == qx_const_none || o == qx_const_false) {
        return false;
    }
    if (o == qx_const_true) {
        return true;
    }
    if (qx_obj_is_small_int(o)) {
        return QX_OBJ_SMALL_INT_VALUE(o) != 0;
    }
    const qx_obj_type_t* t = qx_obj_get_type(o);
    if (QX_OBJ_TYPE_HAS_SLOT(t, unary_op)) {
        qx_obj_t r = QX_OBJ_TYPE_GET_SLOT(t, unary_op)(QX_UNARY_OP_BOOL, o);
        // Null says the type does not support the truth operation, so the length gets its turn
        // instead of the object counting as false.
        if (r != QX_OBJ_NULL) {
            return r == qx_const_true;
        }
    }
    qx_obj_t len = qx_obj_len_maybe(o);
    return len == QX_OBJ_NULL || QX_OBJ_SMALL_INT_VALUE(len) != 0;
}

// Equality through the left operand's own slot only (the runtime's fallbacks call back here).
bool qx_obj_equal(qx_obj_t a, qx_obj_t b) {
    // An object equals itself without its type being asked, so the comparison slot runs only for
    // two different object words.
    if (a == b) {
        return true;
    }
    const qx_obj_type_t* t = qx_obj_get_type(a);
    qx_obj_t r = QX_OBJ_TYPE_HAS_SLOT(t, binary_op) ? QX_OBJ_TYPE_GET_SLOT(t, binary_op)(QX_BINARY_OP_EQUAL, a, b)
                                                    : QX_OBJ_NULL;
    // A null answer means the type cannot compare the two, which counts as unequal rather than as
    // an error.
    return r != QX_OBJ_NULL && qx_obj_is_true(r);
}
qx_obj_t qx_obj_equal_not_equal(qx_binary_op_t op, qx_obj_t a, qx_obj_t b) {
    bool eq = qx_obj_equal(a, b);
    return qx_obj_new_bool(op == QX_BINARY_OP_EQUAL ? eq : !eq);
}

bool qx_obj_get_int_maybe(qx_const_obj_t o, qx_int_t* value) {
    // The two bool constants convert to 0 and 1 ahead of the integer test. On failure the value is
    // left unset, so callers must look at the result before reading it.
    if (o == qx_const_false || o == qx_const_true) {
        *value = o == qx_const_true;
        return true;
    }
    if (!qx_obj_is_int(o)) {
        return false;
    }
    *value = qx_obj_is_small_int(o) ? QX_OBJ_SMALL_INT_VALUE(o) : qx_obj_int_get_checked(o);
    return true;
}
qx_int_t qx_obj_get_int(qx_const_obj_t o) {
    qx_int_t v;
    if (!qx_obj_get_int_maybe(o, &v)) {
        type_error("can't convert to int");
    }
    return v;
}
// Floats pass through and whatever qx_obj_get_int_maybe accepts is widened, so True becomes 1.0.
bool qx_obj_get_float_maybe(qx_obj_t o, qx_float_t* value) {
    qx_int_t i;
    if (qx_obj_is_float(o)) {
        *value = qx_obj_float_get(o);
    } else if (qx_obj_get_int_maybe(o, &i)) {
        *value = static_cast<qx_float_t>(i);
    } else {
        return false;
    }
    return true;
}
qx_float_t qx_obj_get_float(qx_obj_t o) {
    qx_float_t f;
    if (!qx_obj_get_float_maybe(o, &f)) {
        type_error("can't convert to float");
    }
    return f;
}
bool qx_obj_get_complex_maybe(qx_obj_t o, qx_float_t* real, qx_float_t* imag) {
    *imag = 0;
    // Only real numbers are accepted. The imaginary part has already been set to zero, even when
    // this returns false.
    return qx_obj_get_float_maybe(o, real);
}
void qx_obj_get_complex(qx_obj_t o, qx_float_t* real, qx_float_t* imag) {
    *imag = 0;
    *real = qx_obj_get_float(o);
}
void qx_obj_get_array(qx_obj_t o, size_t* len, qx_obj_t** items) {
    // Only the exact list type takes the list accessor; everything else is handed to the tuple
    // accessor.
    if (qx_obj_is_type(o, &qx_type_list)) {
        qx_obj_list_get(o, len, items);
    } else {
        qx_obj_tuple_get(o, len, items);
    }
}
size_t qx_get_index(const qx_obj_type_t*, size_t len, qx_obj_t index, bool is_slice) {
    qx_int_t i = qx_obj_get_int(index);
    // Negative indexes count from the end. With len 5, -2 becomes 3 and -7 becomes -2, which the
    // two branches below treat differently. The signed wide type keeps such a result negative for
    // the comparisons.
    long long v = i < 0 ? i + static_cast<long long>(len) : i;
    // A slice bound is clamped and may equal len: with len 5, -7 gives 0 and 9 gives 5. A plain
    // index must name an existing item, so both of those raise IndexError instead.
    if (is_slice) {
        return static_cast<size_t>(v < 0 ? 0 : v > static_cast<long long>(len) ? len : v);
    }
    if (v < 0 || v >= static_cast<long long>(len)) {
        nlr_raise(qx_obj_new_exception(&qx_type_IndexError));
    }
    return static_cast<size_t>(v);
}
qx_obj_t qx_obj_subscr(qx_obj_t base, qx_obj_t index, qx_obj_t value) {
    // The base must be of a type that has a subscr slot. The value argument goes through
    // unchanged, and the slot tells a load from a store by it.
    return QX_OBJ_TYPE_GET_SLOT(qx_obj_get_type(base), subscr)(base, index, value);
}
qx_obj_t qx_obj_cast_to_native_base(qx_obj_t o, const qx_obj_type_t* native_type) {
    // Matches the exact type only. The pointer tests come first because small integers and null
    // have no type header to read.
    return qx_obj_is_obj(o) && o != nullptr && qx_obj_get_type(o) == native_type ? o : QX_OBJ_NULL;
}
// Follows the single parent chain upwards, and a type counts as its own subclass. The parent slot
// has to hold one type, since it is cast without a check.
bool qx_obj_is_subclass_fast(const qx_obj_type_t* t, const qx_obj_type_t* base) {
    while (t != base) {
        if (!QX_OBJ_TYPE_HAS_SLOT(t, parent)) {
            return false;
        }
        t = static_cast<const qx_obj_type_t*>(QX_OBJ_TYPE_GET_SLOT(t, parent));
    }
    return true;
}
bool qx_get_buffer(qx_obj_t obj, qx_buffer_info_t* info, qx_uint_t flags) {
    const qx_obj_type_t* t = qx_obj_get_type(obj);
    if (t == &qx_type_bytes) {
        // The const is cast away just to fit the info structure. The data belongs to an immutable
        // bytes object, so users of the buffer must not write to it.
        info->buf = const_cast<char*>(qx_obj_str_get_data(obj, &info->len));
        info->typecode = 'B';
        return true;
    }
    // The buffer slot returns 0 for success, hence the comparison.
    return QX_OBJ_TYPE_HAS_SLOT(t, buffer) && QX_OBJ_TYPE_GET_SLOT(t, buffer)(obj, info, flags) == 0;
}
void qx_get_buffer_raise(qx_obj_t obj, qx_buffer_info_t* info, qx_uint_t flags) {
    if (!qx_get_buffer(obj, info, flags)) {
        type_error("object with buffer protocol required");
    }
}
bool qx_obj_is_callable(qx_obj_t o) {
    return qx_obj_is_obj(o) && o != nullptr && QX_OBJ_TYPE_HAS_SLOT(qx_obj_get_type(o), call);
}
qx_obj_t qx_obj_id(qx_obj_t o) { return qx_obj_new_int_from_uint(reinterpret_cast<uintptr_t>(o)); }
size_t qx_binary_get_size(char, char, size_t*) { return 1; }
bool qx_hal_is_interrupted() { return false; }

// Iteration.
qx_obj_t qx_getiter(qx_obj_t o, qx_obj_iter_buf_t* buf) {
    const qx_obj_type_t* t = qx_obj_get_type(o);
    // An iterator is its own iterator, so it comes back unchanged and the caller's buffer stays
    // unused.
    if (t->flags & QX_TYPE_FLAG_ITER_IS_ITERNEXT) {
        return o;
    }
    if (!QX_OBJ_TYPE_HAS_SLOT(t, iter)) {
        type_error("object isn't iterable");
    }
    // With no buffer supplied the iterator state goes on the heap. A supplied buffer must live for
    // as long as the iterator is used.
    return iter_slot(t).getiter(o, buf == nullptr ? m_new<qx_obj_iter_buf_t>(1) : buf);
}
qx_obj_t qx_iternext(qx_obj_t o) {
    const qx_obj_type_t* t = qx_obj_get_type(o);
    if (!(t->flags & QX_TYPE_FLAG_ITER_IS_ITERNEXT)) {
        type_error("object isn't an iterator");
    }
    return iter_slot(t).iternext(o);
}
qx_obj_t qx_iternext_allow_raise(qx_obj_t o) {
    // Cleared before the step, so that a value left by an earlier iteration cannot be taken for
    // the result of this one.
    QX_STATE_THREAD(stop_iteration_arg) = QX_OBJ_NULL;
    return qx_iternext(o);
}

// Calls.
qx_obj_t qx_call_function_n_kw(qx_obj_t fun, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    if (!qx_obj_is_callable(fun)) {
        type_error("object isn't callable");
    }
    return QX_OBJ_TYPE_GET_SLOT(qx_obj_get_type(fun), call)(fun, n_args, n_kw, args);
}
qx_obj_t qx_call_function_0(qx_obj_t fun) { return qx_call_function_n_kw(fun, 0, 0, nullptr); }
// The address of the parameter serves as a one-element argument array, valid only during the call.
qx_obj_t qx_call_function_1(qx_obj_t fun, qx_obj_t a) { return qx_call_function_n_kw(fun, 1, 0, &a); }
qx_obj_t qx_call_function_1_protected(qx_obj_t fun, qx_obj_t a) { return qx_call_function_1(fun, a); }
qx_obj_t qx_call_method_n_kw(size_t n_args, size_t n_kw, const qx_obj_t* args) {
    // The array is function, self or null, then the arguments, with n_args not counting self. For
    // n_args 2 and a self, three arguments are passed from args + 1; without a self, two from args
    // + 2.
    if (args[1] == QX_OBJ_NULL) {
        return qx_call_function_n_kw(args[0], n_args, n_kw, args + 2);
    }
    return qx_call_function_n_kw(args[0], n_args + 1, n_kw, args + 1);
}

// Attributes: the type's attr slot, then its locals dict.
void qx_load_method_maybe(qx_obj_t obj, qstr attr, qx_obj_t* dest) {
    // The null in dest[0] asks the attr slot for a load and also stands for "not found" if nothing
    // fills it in.
    dest[0] = dest[1] = QX_OBJ_NULL;
    const qx_obj_type_t* t = qx_obj_get_type(obj);
    if (QX_OBJ_TYPE_HAS_SLOT(t, attr)) {
        QX_OBJ_TYPE_GET_SLOT(t, attr)(obj, attr, dest);
        if (dest[0] != QX_OBJ_NULL) {
            return;
        }
    }
    if (!QX_OBJ_TYPE_HAS_SLOT(t, locals_dict)) {
        return;
    }
    // The cast only satisfies the look-up's parameter type; a plain QX_MAP_LOOKUP adds nothing to
    // the constant dict.
    auto* locals = const_cast<qx_obj_dict_t*>(QX_OBJ_TYPE_GET_SLOT(t, locals_dict));
    qx_map_elem_t* e = qx_map_lookup(&locals->map, QX_OBJ_NEW_QSTR(attr), QX_MAP_LOOKUP);
    if (e != nullptr) {
        dest[0] = e->value;
        // An entry from the locals dict is paired with the object as its self, in the lay-out
        // qx_call_method_n_kw reads. For the attr slot, the slot itself decides what goes in
        // dest[1].
        dest[1] = obj;
    }
}
void qx_load_method_protected(qx_obj_t obj, qstr attr, qx_obj_t* dest, bool) {
    qx_load_method_maybe(obj, attr, dest);
}
void qx_load_method(qx_obj_t obj, qstr attr, qx_obj_t* dest) {
    qx_load_method_maybe(obj, attr, dest);
    if (dest[0] == QX_OBJ_NULL) {
        nlr_raise(qx_obj_new_exception_arg1(&qx_type_AttributeError, QX_OBJ_NEW_QSTR(attr)));
    }
}
qx_obj_t qx_load_attr(qx_obj_t obj, qstr attr) {
    qx_obj_t dest[2];
    qx_load_method(obj, attr, dest);
    // Only the value is returned and dest[1] is dropped, so a caller that needs self has to use
    // qx_load_method.
    return dest[0];
}
void qx_store_attr(qx_obj_t obj, qstr attr, qx_obj_t value) {
    const qx_obj_type_t* t = qx_obj_get_type(obj);
    // The sentinel is non-null, which marks the request as a store for functions such as
    // module_attr.
    qx_obj_t dest[2] = {QX_OBJ_SENTINEL, value};
    if (QX_OBJ_TYPE_HAS_SLOT(t, attr)) {
        QX_OBJ_TYPE_GET_SLOT(t, attr)(obj, attr, dest);
    }
    // Still non-null means that no slot took the store, or that the type has none.
    if (dest[0] != QX_OBJ_NULL) {
        nlr_raise(qx_obj_new_exception_arg1(&qx_type_AttributeError, QX_OBJ_NEW_QSTR(attr)));
    }
}
void qx_module_generic_attr(qstr attr, qx_obj_t* dest, const uint16_t* keys, qx_obj_t* values) {
    // The keys end with a 0 and run parallel to values, so a match at keys[1] reads or replaces
    // values[1]. Without a match dest stays as it was, which a caller reads as a missing attribute
    // or a refused store.
    for (size_t i = 0; keys[i] != 0; ++i) {
        if (keys[i] == attr) {
            if (dest[0] == QX_OBJ_NULL) {
                dest[0] = values[i];
            } else {
                values[i] = dest[1];
                dest[0] = QX_OBJ_NULL;
            }
            return;
        }
    }
}

// Layers these tests do not reach.
qx_obj_t qx_builtin___import___default(size_t, const qx_obj_t*) { abort(); }
// Aborting stops a test that strays into one of these layers at once, instead of letting it go on
// with an invented result.
int readline(vstr_t*, const char*) { abort(); }
qx_obj_t qx_parse_compile_execute(qx_lexer_t*, qx_parse_input_kind_t, qx_obj_dict_t*, qx_obj_dict_t*) { abort(); }
namespace {
// Two shapes are needed because the variable-argument and two-argument function objects hold
// different function pointer types.
qx_obj_t refuse(size_t, const qx_obj_t*) { abort(); }
qx_obj_t refuse2(qx_obj_t, qx_obj_t) { abort(); }
}  // namespace
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(qx_vfs_open_obj, 0, 0, refuse);
QX_DEFINE_CONST_FUN_OBJ_2(qx_builtin_isinstance_obj, refuse2);
QX_DEFINE_CONST_FUN_OBJ_2(qx_builtin_issubclass_obj, refuse2);

QX_DEFINE_CONST_OBJ_TYPE(qx_type_object, QX_QSTR_object, 0);
QX_DEFINE_CONST_OBJ_TYPE(qx_type_singleton, QX_QSTR_Ellipsis, 0);
constinit const qx_obj_singleton_t qx_const_ellipsis_obj = {{&qx_type_singleton}, QX_QSTR_Ellipsis};
constinit const qx_obj_singleton_t qx_const_notimplemented_obj = {{&qx_type_singleton}, QX_QSTR_NotImplemented};
