// __build_class__: the body runs with a fresh locals dict, the metaclass gets
// (name, bases, dict), the __class__ cell receives the class, and the caller's
// locals come back whether the body returns or raises.
#include "builtins_fixture.h"
#include "py/builtin.h"
#include "py/builtins_deps.h"
#include "py/objtuple.h"
#include "py/state.h"

namespace {

qx_obj_dict_t* body_locals;
qx_obj_cell_t class_cell;

qx_obj_t body_returning_cell() {
    body_locals = QX_STATE_THREAD(dict_locals);
    qx_obj_dict_store(QX_OBJ_FROM_PTR(body_locals), QX_OBJ_NEW_QSTR(QX_QSTR_key), QX_OBJ_NEW_SMALL_INT(1));
    class_cell = {{&qx_type_cell}, QX_OBJ_NULL};
    return QX_OBJ_FROM_PTR(&class_cell);
}

qx_obj_t body_raising() {
    body_locals = QX_STATE_THREAD(dict_locals);
    nlr_raise(qx_obj_new_exception(&qx_type_ValueError));
}

QX_DEFINE_CONST_FUN_OBJ_0(body_cell_obj, body_returning_cell);
QX_DEFINE_CONST_FUN_OBJ_0(body_raising_obj, body_raising);

using BuildClass = BuiltinsTest;

TEST_F(BuildClass, BodyLocalsGoToTheMetaclassAndTheCell) {
    qx_obj_dict_t* caller_locals = QX_STATE_THREAD(dict_locals);
    qx_obj_t cls = call(&qx_builtin___build_class___obj, {QX_OBJ_FROM_PTR(&body_cell_obj), S("C")});
    EXPECT_EQ(QX_STATE_THREAD(dict_locals), caller_locals);
    EXPECT_NE(body_locals, caller_locals);
    auto* made = static_cast<qx_obj_tuple_t*>(cls);
    ASSERT_EQ(made->len, 4u);
    EXPECT_EQ(made->items[0], QX_OBJ_FROM_PTR(&qx_type_type));
    EXPECT_EQ(str_of(made->items[1]), "C");
    EXPECT_EQ(made->items[2], qx_const_empty_tuple);
    EXPECT_EQ(made->items[3], QX_OBJ_FROM_PTR(body_locals));
    EXPECT_EQ(repr_of(made->items[3]), "{'key': 1}");
    EXPECT_EQ(class_cell.obj, cls);
}

TEST_F(BuildClass, MetaclassIsTheTypeOfTheFirstBase) {
    // The first base is a tuple instance here, so its type (tuple) is called as the metaclass.
    qx_obj_t base = T({I(1)});
    qx_obj_t cls = call(&qx_builtin___build_class___obj, {QX_OBJ_FROM_PTR(&body_cell_obj), S("C"), base, I(2)});
    auto* made = static_cast<qx_obj_tuple_t*>(cls);
    ASSERT_EQ(made->len, 4u);
    EXPECT_EQ(made->items[0], QX_OBJ_FROM_PTR(&qx_type_tuple));
    EXPECT_EQ(repr_of(made->items[2]), "((1,), 2)");
}

TEST_F(BuildClass, RaisingBodyRestoresTheCallersLocals) {
    qx_obj_dict_t* caller_locals = QX_STATE_THREAD(dict_locals);
    EXPECT_EQ(raised_by([] { call(&qx_builtin___build_class___obj, {QX_OBJ_FROM_PTR(&body_raising_obj), S("C")}); }),
              "ValueError: ");
    EXPECT_NE(body_locals, caller_locals);
    EXPECT_EQ(QX_STATE_THREAD(dict_locals), caller_locals);
}

}  // namespace
