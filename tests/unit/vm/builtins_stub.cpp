/*
 * Names the test programs find in their globals ahead of the real builtins:
 * print (into stub_output), and helpers that a prelude defines for CPython in
 * Python: ename(e) (the type name), emsg(e) (the message), cm(swallow) (a
 * context manager that reports enter and exit) and stopper(n, v) (an iterator
 * whose __next__ raises StopIteration(v) after n items).
 */
#include <array>
#include <cstring>

#include "py/lexer.h"
#include "py/misc.h"
#include "py/nlr.h"
#include "py/objboundmeth.h"
#include "py/objdict.h"
#include "py/objfun.h"
#include "py/objlist.h"
#include "py/objrange.h"
#include "py/print.h"
#include "py/state.h"
#include "tests/unit/vm/runtime_stub.h"

// Supplies a small set of globals for test programs and collects what they print.
// stub_add_builtins puts the objects into a globals dict; when a program calls print, or enters
// and leaves a cm block, the text goes through output_print to output_strn and ends up in
// stub_output. Nothing here empties stub_output, so a caller that wants the output of one program
// alone clears it first.
std::string stub_output;

static void output_strn(void*, const char* str, size_t len) {
    stub_output.append(str, len);
}
static const qx_print_t output_print = {nullptr, output_strn};

// Writes the arguments in their str form with one space between them and a newline at the end;
// with no arguments it writes just the newline.
static qx_obj_t print_fun(size_t n, const qx_obj_t* args) {
    for (size_t i = 0; i < n; ++i) {
        if (i > 0) {
            qx_print_str(&output_print, " ");
        }
        qx_obj_print_helper(&output_print, args[i], PRINT_STR);
    }
    qx_print_str(&output_print, "\n");
    return qx_const_none;
}
static QX_DEFINE_CONST_FUN_OBJ_VAR(print_obj, 0, print_fun);

// Takes an instance: given a class, it would return the name of the class's own type.
static qx_obj_t ename_fun(qx_obj_t e) {
    return QX_OBJ_NEW_QSTR(qstr_from_str(qstr_str(qx_obj_get_type(e)->name)));
}
static QX_DEFINE_CONST_FUN_OBJ_1(ename_obj, ename_fun);

// Hands back the exception's value object as it is, which need not be a string.
static qx_obj_t emsg_fun(qx_obj_t e) {
    return qx_obj_exception_get_value(e);
}
static QX_DEFINE_CONST_FUN_OBJ_1(emsg_obj, emsg_fun);

// ---- cm(swallow)

struct cm_t {
    qx_obj_base_t base;
    qx_obj_t swallow;
};
static qx_obj_t cm_enter(qx_obj_t self) {
    // Going through print_fun keeps this line in order with the program's own output.
    print_fun(1, std::array<qx_obj_t, 1>{QX_OBJ_NEW_QSTR(qstr_from_str("enter"))}.data());
    return self;
}
static QX_DEFINE_CONST_FUN_OBJ_1(cm_enter_obj, cm_enter);
// args holds self, the exception type, its value and the traceback. The value is None when the
// block ends normally, which prints "exit None"; a ValueError prints "exit ValueError".
static qx_obj_t cm_exit(size_t, const qx_obj_t* args) {
    qx_obj_t what = args[2] == qx_const_none ? qx_const_none : ename_fun(args[2]);
    qx_obj_t words[2] = {QX_OBJ_NEW_QSTR(qstr_from_str("exit")), what};
    print_fun(2, words);
    // By the rules of the with statement a true result suppresses the exception, so cm(True)
    // swallows it, while cm() returns False and lets it pass.
    return static_cast<cm_t*>(args[0])->swallow;
}
static QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(cm_exit_obj, 4, 4, cm_exit);
static const qx_rom_map_elem_t cm_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___enter__), QX_ROM_PTR(&cm_enter_obj)},
    {QX_ROM_QSTR(QX_QSTR___exit__), QX_ROM_PTR(&cm_exit_obj)},
};
static QX_DEFINE_CONST_DICT(cm_locals, cm_locals_table);
static qx_obj_t cm_make_new(const qx_obj_type_t* type, size_t n_args, size_t, const qx_obj_t* args) {
    auto* o = qx_obj_malloc<cm_t>(type);
    o->swallow = n_args > 0 ? args[0] : qx_const_false;
    return o;
}
QX_DEFINE_CONST_OBJ_TYPE(stub_type_cm, QX_QSTR_object, 0, QX_SLOT(make_new, cm_make_new),
                         QX_SLOT(locals_dict, &cm_locals));

// ---- stopper(n, v)

struct stopper_t {
    qx_obj_base_t base;
    // Items still to come. It must start at 0 or more, because iteration ends only when it is
    // exactly 0.
    qx_int_t left;
    qx_int_t next;
    qx_obj_t value;
};
// stopper(2, v) gives 0, then 1, then raises StopIteration(v), and raises again on later calls
// because left stays 0. It raises rather than returning a stop marker so that the exception can
// carry v.
static qx_obj_t stopper_iternext(qx_obj_t self_in) {
    auto* self = static_cast<stopper_t*>(self_in);
    if (self->left == 0) {
        nlr_raise(qx_obj_new_exception_args(&qx_type_StopIteration, 1, &self->value));
    }
    self->left -= 1;
    return QX_OBJ_NEW_SMALL_INT(self->next++);
}
static qx_obj_t stopper_make_new(const qx_obj_type_t* type, size_t, size_t, const qx_obj_t* args) {
    auto* o = qx_obj_malloc<stopper_t>(type);
    // The argument is unpacked without a type check, so a program must pass a small int here.
    o->left = QX_OBJ_SMALL_INT_VALUE(args[0]);
    o->next = 0;
    o->value = args[1];
    return o;
}
// The flag goes with the iter slot holding the next-item function itself.
QX_DEFINE_CONST_OBJ_TYPE(stub_type_stopper, QX_QSTR_iterator, QX_TYPE_FLAG_ITER_IS_ITERNEXT,
                         QX_SLOT(make_new, stopper_make_new), QX_SLOT_ITER_ITERNEXT(stopper_iternext));

void stub_add_builtins(qx_obj_t globals) {
    static const struct {
        const char* name;
        const void* obj;
    } table[] = {
        {"print", &print_obj}, {"ename", &ename_obj}, {"emsg", &emsg_obj},
        {"cm", &stub_type_cm}, {"stopper", &stub_type_stopper},
    };
    for (const auto& e : table) {
        // Keys are interned names, and storing one replaces an earlier entry of the same name in
        // globals.
        qx_obj_dict_store(globals, QX_OBJ_NEW_QSTR(qstr_from_str(e.name)), QX_OBJ_FROM_PTR(e.obj));
    }
}
