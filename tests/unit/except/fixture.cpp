// Stand-ins for the layers the runtime calls that are not in this tree yet:
// the generic object operations (printing, truth, equality, conversions),
// sys.stdout, safe mode (a failure here), the int, float,
// bool and None types with a 64-bit big int, iteration over one test type,
// the errno texts, and the finaliser hooks the collector calls.
#include "tests/unit/except/fixture.h"

#include <pthread.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "py/gc.h"
#include "py/misc.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objexcept.h"
#include "py/objpolyiter.h"
#include "py/objstr.h"
#include "py/qstr.h"
#include "py/runtime.h"
#include "py/state.h"
#include "supervisor/shared/safe_mode.h"
#include "supervisor/shared/translate/translate.h"

namespace {

void* stack_top() {
    pthread_attr_t attr;
    void* addr;
    size_t size;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstack(&attr, &addr, &size);
    pthread_attr_destroy(&attr);
    return static_cast<uint8_t*>(addr) + size;
}

alignas(16) uint8_t area[256 * 1024];

int64_t int_value(qx_obj_t o) {
    return qx_obj_is_small_int(o) ? QX_OBJ_SMALL_INT_VALUE(o) : static_cast<stub_bigint_t*>(o)->value;
}

bool is_int(qx_obj_t o) {
    return qx_obj_is_small_int(o) || is_stub_bigint(o);
}

qx_obj_t new_int(int64_t v) {
    return qx_small_int_fits(v) ? QX_OBJ_NEW_SMALL_INT(static_cast<qx_int_t>(v)) : qx_obj_new_int_from_ll(v);
}

void int_print(const qx_print_t* print, qx_obj_t o, qx_print_kind_t) {
    char buf[24];
    snprintf(buf, sizeof buf, "%lld", static_cast<long long>(int_value(o)));
    qx_print_str(print, buf);
}

// The cases stay inside the stand-in's range.
qx_obj_t new_checked_int(bool overflow, const int64_t& v) {
    QX_REQUIRE(!overflow);
    return new_int(v);
}

// What the runtime hands over: the operations whose small-int form overflowed.
qx_obj_t int_binary_op(qx_binary_op_t op, qx_obj_t lhs, qx_obj_t rhs) {
    if (!is_int(rhs)) {
        return QX_OBJ_NULL;
    }
    int64_t a = int_value(lhs);
    int64_t b = int_value(rhs);
    int64_t r;
    switch (op) {
        case QX_BINARY_OP_MULTIPLY:
        case QX_BINARY_OP_INPLACE_MULTIPLY:
            return new_checked_int(__builtin_mul_overflow(a, b, &r), r);
        case QX_BINARY_OP_LSHIFT:
        case QX_BINARY_OP_INPLACE_LSHIFT:
            if (a == 0) {
                return new_int(0);
            }
            return new_checked_int(b > 62 || __builtin_mul_overflow(a, int64_t{1} << b, &r), r);
        case QX_BINARY_OP_POWER:
            r = 1;
            for (int64_t i = 0; i < b; ++i) {
                QX_REQUIRE(!__builtin_mul_overflow(r, a, &r));
            }
            return new_int(r);
        default:
            return QX_OBJ_NULL;
    }
}

void bool_print(const qx_print_t* print, qx_obj_t o, qx_print_kind_t) {
    qx_print_str(print, o == qx_const_true ? "True" : "False");
}

void none_print(const qx_print_t* print, qx_obj_t, qx_print_kind_t) {
    qx_print_str(print, "None");
}

qx_obj_t adder_binary_op(qx_binary_op_t op, qx_obj_t lhs, qx_obj_t rhs) {
    if (op != QX_BINARY_OP_ADD && op != QX_BINARY_OP_REVERSE_ADD) {
        return QX_OBJ_NULL;
    }
    return QX_OBJ_NEW_SMALL_INT(static_cast<stub_box_t*>(lhs)->value + QX_OBJ_SMALL_INT_VALUE(rhs));
}

qx_obj_t unhashable_unary_op(qx_unary_op_t, qx_obj_t) {
    return QX_OBJ_NULL;
}

qx_obj_t count_to_three(qx_obj_t self_in) {
    auto* it = static_cast<qx_obj_polymorph_iter_t*>(self_in);
    return it->cur < 3 ? QX_OBJ_NEW_SMALL_INT(static_cast<qx_int_t>(++it->cur)) : QX_OBJ_NULL;
}

qx_obj_t iterable_getiter(qx_obj_t self, qx_obj_iter_buf_t* buf) {
    return qx_obj_polymorph_iter_init(buf, count_to_three, self, 0);
}

}  // namespace

const qx_obj_type_t qx_type_type = {{&qx_type_type}, 0, QX_QSTR_type, {}};
QX_DEFINE_CONST_OBJ_TYPE(qx_type_int, QX_QSTR_int, 0, QX_SLOT(print, int_print), QX_SLOT(binary_op, int_binary_op));
QX_DEFINE_CONST_OBJ_TYPE(qx_type_float, QX_QSTR_float, 0);
QX_DEFINE_CONST_OBJ_TYPE(qx_type_complex, QX_QSTRnull, 0);
QX_DEFINE_CONST_OBJ_TYPE(qx_type_bool, QX_QSTR_bool, 0, QX_SLOT(print, bool_print));
QX_DEFINE_CONST_OBJ_TYPE(qx_type_NoneType, QX_QSTR_NoneType, 0, QX_SLOT(print, none_print));
QX_DEFINE_CONST_OBJ_TYPE(stub_type_adder, QX_QSTR_range, 0, QX_SLOT(binary_op, adder_binary_op));
QX_DEFINE_CONST_OBJ_TYPE(stub_type_unhashable, QX_QSTR_list, 0, QX_SLOT(unary_op, unhashable_unary_op));
QX_DEFINE_CONST_OBJ_TYPE(stub_type_plain, QX_QSTR_object, 0);
QX_DEFINE_CONST_OBJ_TYPE(stub_type_iterable, QX_QSTR_iter, 0, QX_SLOT_ITER_GETITER(iterable_getiter));

bool is_stub_bigint(qx_obj_t o) {
    return qx_obj_is_type(o, &qx_type_int);
}

qx_obj_t qx_obj_new_int_from_ll(long long value) {
    auto* o = qx_obj_malloc<stub_bigint_t>(&qx_type_int);
    o->value = value;
    return o;
}

qx_obj_t qx_obj_float_binary_op(qx_binary_op_t op, qx_float_t lhs, qx_obj_t rhs) {
    if (op != QX_BINARY_OP_POWER || !qx_obj_is_small_int(rhs)) {
        return QX_OBJ_NULL;
    }
    return qx_obj_new_float(powf(lhs, static_cast<qx_float_t>(QX_OBJ_SMALL_INT_VALUE(rhs))));
}

qx_obj_t qx_obj_complex_binary_op(qx_binary_op_t, qx_obj_t, qx_float_t, qx_float_t) {
    return QX_OBJ_NULL;
}

const char* qx_common_errno_to_str(qx_obj_t errno_val, char*, size_t) {
    return errno_val == QX_OBJ_NEW_SMALL_INT(2) ? "No such file/directory" : nullptr;
}

qx_obj_t qx_getiter(qx_obj_t o, qx_obj_iter_buf_t* buf) {
    return qx_obj_type_slots(qx_obj_get_type(o))[qx_obj_get_type(o)->slot_index[QX_SLOT_iter] - 1].getiter(o, buf);
}

qx_obj_t qx_iternext(qx_obj_t it) {
    QX_REQUIRE(qx_obj_is_type(it, &qx_type_polymorph_iter));
    return static_cast<qx_obj_polymorph_iter_t*>(it)->iternext(it);
}

qx_obj_t new_box(const qx_obj_type_t* type, qx_int_t value) {
    auto* b = qx_obj_malloc<stub_box_t>(type);
    b->value = value;
    return b;
}

void qx_obj_print_helper(const qx_print_t* print, qx_obj_t o, qx_print_kind_t kind) {
    if (o == QX_OBJ_NULL) {
        qx_print_str(print, "(nil)");
        return;
    }
    const qx_obj_type_t* type = qx_obj_get_type(o);
    if (QX_OBJ_TYPE_HAS_SLOT(type, print)) {
        QX_OBJ_TYPE_GET_SLOT(type, print)(print, o, kind);
    } else {
        qx_printf(print, "<%q>", static_cast<qstr>(type->name));
    }
}

bool qx_obj_is_true(qx_obj_t o) {
    if (o == qx_const_none || o == qx_const_false) {
        return false;
    }
    if (qx_obj_is_small_int(o)) {
        return o != QX_OBJ_NEW_SMALL_INT(0);
    }
    qx_unary_op_fun_t slot = QX_OBJ_TYPE_GET_SLOT_OR_NULL(qx_obj_get_type(o), unary_op);
    qx_obj_t r = slot == nullptr ? QX_OBJ_NULL : slot(QX_UNARY_OP_BOOL, o);
    return r == QX_OBJ_NULL || r == qx_const_true;
}

qx_obj_t qx_obj_equal_not_equal(qx_binary_op_t op, qx_obj_t a, qx_obj_t b) {
    bool eq = a == b;
    if (!eq && qx_obj_is_str_or_bytes(a) && qx_obj_is_str_or_bytes(b)) {
        eq = qx_obj_get_type(a) == qx_obj_get_type(b) && qx_obj_str_equal(a, b);
    } else if (!eq && is_int(a) && is_int(b)) {
        eq = int_value(a) == int_value(b);
    } else if (!eq && qx_obj_get_type(a) == qx_obj_get_type(b)) {
        qx_binary_op_fun_t slot = QX_OBJ_TYPE_GET_SLOT_OR_NULL(qx_obj_get_type(a), binary_op);
        qx_obj_t r = slot == nullptr ? QX_OBJ_NULL : slot(QX_BINARY_OP_EQUAL, a, b);
        eq = r == qx_const_true;
    }
    return qx_obj_new_bool(eq == (op == QX_BINARY_OP_EQUAL));
}

bool qx_obj_equal(qx_obj_t a, qx_obj_t b) {
    return qx_obj_equal_not_equal(QX_BINARY_OP_EQUAL, a, b) == qx_const_true;
}

qx_int_t qx_obj_get_int(qx_const_obj_t o) {
    if (!qx_obj_is_small_int(o)) {
        qx_raise_TypeError_int_conversion(o);
    }
    return QX_OBJ_SMALL_INT_VALUE(o);
}
bool qx_obj_get_int_maybe(qx_const_obj_t o, qx_int_t* value) {
    *value = qx_obj_is_small_int(o) ? QX_OBJ_SMALL_INT_VALUE(o) : 0;
    return qx_obj_is_small_int(o);
}
bool qx_obj_get_float_maybe(qx_obj_t o, qx_float_t* value) {
    if (qx_obj_is_small_int(o)) {
        *value = static_cast<qx_float_t>(QX_OBJ_SMALL_INT_VALUE(o));
        return true;
    }
    *value = qx_obj_is_float(o) ? qx_obj_float_get(o) : 0;
    return qx_obj_is_float(o);
}
qx_float_t qx_obj_get_float(qx_obj_t o) {
    qx_float_t f;
    QX_REQUIRE(qx_obj_get_float_maybe(o, &f));  // the tests convert numbers only
    return f;
}

const qx_print_t qx_sys_stdout_print = {nullptr, [](void*, const char* s, size_t n) { fwrite(s, 1, n, stdout); }};
// A test that would restart the board fails instead, naming the reason.
void reset_into_safe_mode(safe_mode_t reason) {
    fprintf(stderr, "safe mode requested: %d\n", static_cast<int>(reason));
    abort();
}
bool qx_hal_is_interrupted() {
    return false;
}

// Calls, classes and subscription belong to layers these tests never reach
// (the dicts and lists that qx_init makes link them in): reaching one fails.
QX_DEFINE_CONST_OBJ_TYPE(qx_type_fun_builtin_1, QX_QSTRnull, 0);
QX_DEFINE_CONST_OBJ_TYPE(qx_type_fun_builtin_2, QX_QSTRnull, 0);
QX_DEFINE_CONST_OBJ_TYPE(qx_type_fun_builtin_3, QX_QSTRnull, 0);
QX_DEFINE_CONST_OBJ_TYPE(qx_type_fun_builtin_var, QX_QSTRnull, 0);
QX_DEFINE_CONST_OBJ_TYPE(qx_type_classmethod, QX_QSTRnull, 0);
constinit const qx_obj_fun_builtin_fixed_t qx_op_getitem_obj = {{&qx_type_fun_builtin_2}, {}};
constinit const qx_obj_fun_builtin_fixed_t qx_op_setitem_obj = {{&qx_type_fun_builtin_3}, {}};
constinit const qx_obj_fun_builtin_fixed_t qx_op_delitem_obj = {{&qx_type_fun_builtin_2}, {}};
[[noreturn]] static void not_reached() {
    fprintf(stderr, "a layer outside these tests was called\n");
    abort();
}
qx_obj_t qx_call_function_0(qx_obj_t) {
    not_reached();
}
qx_obj_t qx_call_function_1(qx_obj_t, qx_obj_t) {
    not_reached();
}
size_t qx_get_index(const qx_obj_type_t*, size_t, qx_obj_t, bool) {
    not_reached();
}
void qx_obj_get_array(qx_obj_t, size_t*, qx_obj_t**) {
    not_reached();
}
qx_obj_t qx_obj_subscr(qx_obj_t, qx_obj_t, qx_obj_t) {
    not_reached();
}
qx_obj_t qx_obj_len_maybe(qx_obj_t) {
    not_reached();
}
bool qx_obj_is_subclass_fast(const qx_obj_type_t* type, const qx_obj_type_t* base) {
    return type == base;
}
qx_obj_t qx_obj_cast_to_native_base(qx_obj_t o, const qx_obj_type_t* native_type) {
    return qx_obj_is_type(o, native_type) ? o : QX_OBJ_NULL;
}

// The collector's finaliser hooks: no object here has a __del__.
void qx_load_method_maybe(qx_obj_t, qstr, qx_obj_t* dest) {
    dest[0] = nullptr;
}
qx_obj_t qx_call_function_1_protected(qx_obj_t, qx_obj_t) {
    return nullptr;
}

capture_t::capture_t()
    : print{this, [](void* data, const char* s, size_t n) { static_cast<capture_t*>(data)->text.append(s, n); }} {}

std::string print_to_string(qx_obj_t o, qx_print_kind_t kind) {
    capture_t c;
    qx_obj_print_helper(&c.print, o, kind);
    return c.text;
}

std::string exception_text(qx_obj_t exc, qx_int_t limit) {
    capture_t c;
    qx_obj_print_exception_with_limit(&c.print, exc, limit);
    return c.text;
}

void rt_start(size_t heap_bytes) {
    QX_REQUIRE(heap_bytes <= sizeof area);
    qx_state_thread_t& t = qx_state_ctx.thread;
    t.dict_locals = t.dict_globals = nullptr;
    t.nlr_top = nullptr;
    t.nlr_jump_callback_top = nullptr;
    QX_STATE_THREAD(stack_top) = static_cast<char*>(stack_top());
    QX_STATE_THREAD(stack_limit) = 1 << 20;
    memset(&qx_state_ctx.vm, 0, sizeof qx_state_ctx.vm);
    gc_init(area, area + heap_bytes);
    qx_init();
}

void rt_stop() {
    qx_deinit();
    gc_deinit();
}

// The buffer protocol through the type's slot; complex numbers and method
// calls are not reached from these tests.
bool qx_get_buffer(qx_obj_t o, qx_buffer_info_t* info, qx_uint_t flags) {
    const qx_obj_type_t* t = qx_obj_get_type(o);
    if (QX_OBJ_TYPE_HAS_SLOT(t, buffer) && QX_OBJ_TYPE_GET_SLOT(t, buffer)(o, info, flags & QX_BUFFER_RW) == 0) {
        return true;
    }
    if (flags & QX_BUFFER_RAISE_IF_UNSUPPORTED) {
        qx_raise_TypeError(nullptr);
    }
    return false;
}
void qx_get_buffer_raise(qx_obj_t o, qx_buffer_info_t* info, qx_uint_t flags) {
    qx_get_buffer(o, info, flags | QX_BUFFER_RAISE_IF_UNSUPPORTED);
}
bool qx_obj_get_complex_maybe(qx_obj_t, qx_float_t*, qx_float_t*) {
    not_reached();
}
void qx_obj_get_complex(qx_obj_t, qx_float_t*, qx_float_t*) {
    not_reached();
}
qx_obj_t qx_call_method_n_kw(size_t, size_t, const qx_obj_t*) {
    not_reached();
}

// The string methods, formatting and bytearray are not reached from these
// tests: stand-ins keep their layers (and the number types they print) out of
// the link, so the number stand-ins above stay the only ones.
const qx_rom_map_elem_t no_string_methods[1] = {{QX_ROM_NULL, QX_ROM_NULL}};
constinit const qx_obj_dict_t qx_obj_str_locals_dict = {{&qx_type_dict}, qx_const_map(no_string_methods)};
constinit const qx_obj_dict_t qx_obj_bytes_locals_dict = {{&qx_type_dict}, qx_const_map(no_string_methods)};
QX_DEFINE_CONST_OBJ_TYPE(qx_type_bytearray, QX_QSTR_bytearray, 0);
qx_obj_t qx_obj_str_modulo(qx_obj_t, qx_obj_t) {
    abort();
}
qx_obj_t qx_obj_new_bytearray(size_t, const void*) {
    abort();
}
