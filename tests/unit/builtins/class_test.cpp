// __build_class__: the body runs with a fresh locals dict that becomes the
// class's, the __class__ cell receives the class, and the caller's locals come
// back whether the body returns or raises.
#include "builtins_fixture.h"
#include "py/builtin.h"
#include "py/builtins_deps.h"
#include "py/runtime.h"
#include "py/state.h"

namespace {

// Drives __build_class__ with two native bodies, one that returns a cell and one that raises. Each
// body saves the thread's current locals dict in body_locals, so a test can compare it with the
// caller's dict after the call. class_cell is set up by the returning body and read back once the
// class exists.
qx_obj_dict_t* body_locals;
qx_obj_cell_t class_cell;

qx_obj_t body_returning_cell() {
    body_locals = QX_STATE_THREAD(dict_locals);
    // Stored through the current locals, so key can be read from the class only if this dict
    // became its namespace.
    qx_obj_dict_store(QX_OBJ_FROM_PTR(body_locals), QX_OBJ_NEW_QSTR(QX_QSTR_key), QX_OBJ_NEW_SMALL_INT(1));
    // The cell starts empty, so a later match with cls proves that the builder filled it.
    class_cell = {{&qx_type_cell}, QX_OBJ_NULL};
    return QX_OBJ_FROM_PTR(&class_cell);
}

qx_obj_t body_raising() {
    // Saved before the raise, because nothing after nlr_raise runs.
    body_locals = QX_STATE_THREAD(dict_locals);
    nlr_raise(qx_obj_new_exception(&qx_type_ValueError));
}

QX_DEFINE_CONST_FUN_OBJ_0(body_cell_obj, body_returning_cell);
QX_DEFINE_CONST_FUN_OBJ_0(body_raising_obj, body_raising);

using BuildClass = BuiltinsTest;

TEST_F(BuildClass, BodyLocalsBecomeTheClassAndTheCellGetsIt) {
    qx_obj_dict_t* caller_locals = QX_STATE_THREAD(dict_locals);
    qx_obj_t cls = call(&qx_builtin___build_class___obj, {QX_OBJ_FROM_PTR(&body_cell_obj), S("C")});
    EXPECT_EQ(QX_STATE_THREAD(dict_locals), caller_locals);
    EXPECT_NE(body_locals, caller_locals);
    ASSERT_EQ(qx_obj_get_type(cls), &qx_type_type);
    EXPECT_EQ(repr_of(cls), "<class 'C'>");
    EXPECT_EQ(repr_of(qx_load_attr(cls, QX_QSTR_key)), "1");
    EXPECT_EQ(class_cell.obj, cls);
}

TEST_F(BuildClass, RaisingBodyRestoresTheCallersLocals) {
    qx_obj_dict_t* caller_locals = QX_STATE_THREAD(dict_locals);
    EXPECT_EQ(raised_by([] { call(&qx_builtin___build_class___obj, {QX_OBJ_FROM_PTR(&body_raising_obj), S("C")}); }),
              "ValueError: ");
    EXPECT_NE(body_locals, caller_locals);
    EXPECT_EQ(QX_STATE_THREAD(dict_locals), caller_locals);
}

}  // namespace
