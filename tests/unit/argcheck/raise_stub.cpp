// Stand-ins for the raise helpers and the object operations the validators
// call: a raise formats its message and jumps back into the test.
#include <csetjmp>
#include <cstdarg>
#include <string>

#include "py/map.h"
#include "py/print.h"
#include "py/runtime.h"
#include "raise_stub.h"

// Records a raise and leaves the code under test. Each raise helper ends in raise_formatted, which
// stores the type and the formatted text in raised and jumps to raise_target, so a test must call
// setjmp on it before anything that may raise. The object helpers below handle just the few kinds
// of value the tests pass, and the map functions do nothing.
raised_t raised;
jmp_buf raise_target;

namespace {
[[noreturn]] void raise_formatted(const qx_obj_type_t* type, qx_rom_error_text_t fmt, va_list ap) {
    raised.type = type;
    // The printer below appends, so text from an earlier raise has to go first.
    raised.text.clear();
    qx_print_t p{&raised.text, [](void* d, const char* s, size_t n) { static_cast<std::string*>(d)->append(s, n); }};
    // A null format leaves the text empty.
    if (fmt) {
        qx_vcprintf(&p, fmt, ap);
    }
    // Makes the setjmp in the test return 1, which tells a raise from the first pass.
    longjmp(raise_target, 1);
}
}  // namespace

#define STUB_VARG(name, type)                      \
    void name(qx_rom_error_text_t fmt, ...) {      \
        va_list ap;                                \
        va_start(ap, fmt);                         \
        raise_formatted(&type, fmt, ap);           \
    }
#define STUB_MSG(name, type) \
    void name(qx_rom_error_text_t msg) { qx_raise_msg(&type, msg); }

// The exception types are told apart by address; the last four also carry a name.
const qx_obj_type_t qx_type_TypeError{}, qx_type_ValueError{}, qx_type_IndexError{}, qx_type_NotImplementedError{},
    qx_type_RuntimeError{}, qx_type_str{{}, 0, QX_QSTR_str, {}}, qx_type_int{{}, 0, QX_QSTR_int, {}},
    qx_type_float{{}, 0, QX_QSTR_float, {}}, qx_type_NoneType{{}, 0, QX_QSTR_NoneType, {}};

void qx_raise_msg_varg(const qx_obj_type_t* type, qx_rom_error_text_t fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    raise_formatted(type, fmt, ap);
}
void qx_raise_msg(const qx_obj_type_t* type, qx_rom_error_text_t msg) { qx_raise_msg_varg(type, msg); }
STUB_VARG(qx_raise_TypeError_varg, qx_type_TypeError)
STUB_VARG(qx_raise_ValueError_varg, qx_type_ValueError)
STUB_VARG(qx_raise_IndexError_varg, qx_type_IndexError)
STUB_MSG(qx_raise_TypeError, qx_type_TypeError)
STUB_MSG(qx_raise_ValueError, qx_type_ValueError)
STUB_MSG(qx_raise_NotImplementedError, qx_type_NotImplementedError)

// Only small ints, None and plain objects appear in these tests.
const qx_obj_type_t* qx_obj_get_type(qx_const_obj_t o) {
    // A small int is not a pointer, so the cases without a type field must be ruled out before the
    // cast below.
    if (qx_obj_is_small_int(o)) return &qx_type_int;
    if (o == qx_const_none) return &qx_type_NoneType;
    if (qx_obj_is_float(o)) return &qx_type_float;
    return static_cast<const qx_obj_base_t*>(o)->type;
}
bool qx_obj_get_int_maybe(qx_const_obj_t o, qx_int_t* v) {
    if (!qx_obj_is_small_int(o)) return false;
    *v = QX_OBJ_SMALL_INT_VALUE(o);
    return true;
}
// Does not check the type, so the caller must already know it holds a small int.
qx_int_t qx_obj_get_int(qx_const_obj_t o) { return QX_OBJ_SMALL_INT_VALUE(o); }
bool qx_obj_get_float_maybe(qx_obj_t o, qx_float_t* f) {
    if (qx_obj_is_small_int(o)) *f = static_cast<qx_float_t>(QX_OBJ_SMALL_INT_VALUE(o));
    else if (qx_obj_is_float(o)) *f = qx_obj_float_get(o);
    else return false;
    return true;
}
qx_float_t qx_obj_get_float(qx_obj_t o) {
    // Stays 0 when the object is not a number.
    qx_float_t f = 0;
    qx_obj_get_float_maybe(o, &f);
    return f;
}
// Small int 0 counts as true here.
bool qx_obj_is_true(qx_obj_t o) { return o != qx_const_false && o != qx_const_none; }
void qx_map_init_fixed_table(qx_map_t*, size_t, const qx_rom_map_elem_t*) {}
qx_map_elem_t* qx_map_lookup(qx_map_t*, qx_obj_t, qx_map_lookup_kind_t) { return nullptr; }
