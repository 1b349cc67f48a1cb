// Module objects: registration by name, attribute load, store and delete,
// the module-level __getattr__, printing, constant modules and the builtins
// override, the variable-array attributes and the registry look-up.
#include "calls_fixture.h"
#include "extmod/modules.h"
#include "py/callsdeps.h"
#include "py/objdict.h"
#include "py/objmodule.h"
#include "py/runtime_attr.h"
#include "py/state.h"

// Registry zeroes this counter before use, so fetches made by other tests in the same process
// can't shift its expected count.
extern int ombrelang_inits;

namespace {

const qx_rom_map_elem_t fixed_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_module)},
};
QX_DEFINE_CONST_DICT(fixed_globals, fixed_table);
// The const_cast is there just to fit the field's type. The dict stays constant, so a store
// through this module has to be refused before it writes, which
// ConstantModulesRefuseStoresExceptBuiltins checks.
const qx_obj_module_t fixed_module = {{&qx_type_module}, const_cast<qx_obj_dict_t*>(&fixed_globals)};

// The tuple shows two things at once: that the fallback ran, and which name it was given.
qx_obj_t echo_name(qx_obj_t name) { return T({S("via"), name}); }
QX_DEFINE_CONST_FUN_OBJ_1(echo_name_obj, echo_name);

qstr q(const char* s) { return qstr_from_str(s); }

}  // namespace

class ModuleTest : public CallsTest {
protected:
    void SetUp() override {
        CallsTest::SetUp();
        // A fresh registry keeps a name such as "foo" from carrying over between tests. It
        // replaces the dict after the base SetUp has run, and qx_obj_new_module looks names up in
        // it.
        QX_STATE_VM(qx_loaded_modules_dict) = static_cast<qx_obj_dict_t*>(QX_OBJ_TO_PTR(qx_obj_new_dict(3)));
    }
};

TEST_F(ModuleTest, ModulesAreRegisteredOnceByName) {
    qx_obj_t m = qx_obj_new_module(q("foo"));
    // Equality here is object identity, so the second call must find the registered module rather
    // than build another with the same name.
    EXPECT_EQ(qx_obj_new_module(q("foo")), m);
    EXPECT_NE(qx_obj_new_module(q("bar")), m);
    EXPECT_EQ(qx_obj_dict_get(QX_OBJ_FROM_PTR(QX_STATE_VM(qx_loaded_modules_dict)), S("foo")), m);
    EXPECT_EQ(repr(qx_load_attr(m, QX_QSTR___name__)), "'foo'");
    EXPECT_EQ(repr(m), "<module 'foo'>");
    // The printed form follows the globals: it gains the "from" part as soon as __file__ is
    // stored.
    qx_store_attr(m, QX_QSTR___file__, S("foo.py"));
    EXPECT_EQ(repr(m), "<module 'foo' from 'foo.py'>");
}

TEST_F(ModuleTest, AttributesLiveInTheGlobals) {
    qx_obj_t m = qx_obj_new_module(q("mod"));
    qx_store_attr(m, q("x"), I(1));
    EXPECT_EQ(qx_load_attr(m, q("x")), I(1));
    // The two loads are compared by their text, so this doesn't demand that both return the same
    // object.
    EXPECT_EQ(repr(qx_load_attr(m, QX_QSTR___dict__)), repr(qx_load_attr(m, QX_QSTR___dict__)));
    EXPECT_EQ(qx_obj_dict_get(qx_load_attr(m, QX_QSTR___dict__), S("x")), I(1));
    // Storing QX_OBJ_NULL means delete. The later load then fails with AttributeError, while
    // deleting the missing name again gives KeyError.
    qx_store_attr(m, q("x"), QX_OBJ_NULL);
    EXPECT_RAISES(qx_load_attr(m, q("x")), qx_type_AttributeError, "'module' object has no attribute 'x'");
    EXPECT_EQ(catch_raise([&] { qx_store_attr(m, q("x"), QX_OBJ_NULL); }).type, &qx_type_KeyError);

    // A module-level __getattr__ answers unknown names, but not for itself.
    qx_store_attr(m, QX_QSTR___getattr__, QX_OBJ_FROM_PTR(&echo_name_obj));
    EXPECT_EQ(repr(qx_load_attr(m, q("missing"))), "('via', 'missing')");
    // A __getattr__ held in the globals is found like any other name, so the stored function comes
    // back and isn't called.
    EXPECT_EQ(qx_load_attr(m, QX_QSTR___getattr__), QX_OBJ_FROM_PTR(&echo_name_obj));
    qx_store_attr(m, QX_QSTR___getattr__, QX_OBJ_NULL);
    // With the function gone, asking for __getattr__ itself must end in AttributeError instead of
    // looking for a fallback again.
    EXPECT_EQ(catch_raise([&] { qx_load_attr(m, QX_QSTR___getattr__); }).type, &qx_type_AttributeError);
}

TEST_F(ModuleTest, ConstantModulesRefuseStoresExceptBuiltins) {
    qx_obj_t fixed = QX_OBJ_FROM_PTR(&fixed_module);
    EXPECT_RAISES(qx_store_attr(fixed, q("y"), I(1)), qx_type_AttributeError, "can't set attribute 'y'");
    qx_obj_t builtins = QX_OBJ_FROM_PTR(&qx_module_builtins);
    // The override dict doesn't exist until the first store into builtins, so its pointer is read
    // again after that store.
    EXPECT_EQ(QX_STATE_VM(qx_module_builtins_override_dict), nullptr);
    qx_store_attr(builtins, q("foo"), I(1));
    qx_obj_t overrides = QX_OBJ_FROM_PTR(QX_STATE_VM(qx_module_builtins_override_dict));
    EXPECT_EQ(qx_obj_dict_get(overrides, S("foo")), I(1));
    qx_store_attr(builtins, q("foo"), QX_OBJ_NULL);
    // Deleting takes out the entry but leaves the dict in place, now empty.
    EXPECT_EQ(qx_obj_dict_len(overrides), 0u);
}

TEST_F(ModuleTest, VariableArrayAttributes) {
    // The zero ends the key list, and a key's position picks its value: QX_QSTR_args is at index
    // 1, so loading it gives values[1], which is 2.
    static const uint16_t keys[] = {QX_QSTR_keys, QX_QSTR_args, 0};
    qx_obj_t values[2] = {I(1), I(2)};
    qx_obj_t dest[2] = {QX_OBJ_NULL, QX_OBJ_NULL};
    qx_module_generic_attr(QX_QSTR_args, dest, keys, values);
    EXPECT_EQ(dest[0], I(2));
    // Cleared first, so that the check below shows an unknown name leaves dest[0] null.
    dest[0] = QX_OBJ_NULL;
    qx_module_generic_attr(QX_QSTR_sys, dest, keys, values);
    EXPECT_EQ(dest[0], QX_OBJ_NULL);
    // A sentinel in the first slot turns the call into a store of the second slot. Success is
    // reported by setting the first slot to null, and 9 lands in values[0].
    qx_obj_t store[2] = {QX_OBJ_SENTINEL, I(9)};
    qx_module_generic_attr(QX_QSTR_keys, store, keys, values);
    EXPECT_EQ(store[0], QX_OBJ_NULL);
    EXPECT_EQ(values[0], I(9));
}

TEST_F(ModuleTest, Registry) {
    qx_obj_t sys = QX_OBJ_FROM_PTR(&qx_module_sys);
    struct {
        const char* name;
        bool extensible;
        const qx_obj_module_t* expected;
    } cases[] = {
        {"sys", false, &qx_module_sys},   {"usys", false, &qx_module_sys}, {"builtins", false, &qx_module_builtins},
        {"errno", false, nullptr},        {"errno", true, &qx_module_errno}, {"sys", true, nullptr},
        {"usys", true, nullptr},          {"json", false, nullptr},          {"json", true, &qx_module_json},
        {"math", false, &qx_module_math}, {"math", true, nullptr},
    };
    // The flag selects between two separate sets of modules: "errno" is found with true and not
    // with false, "sys" the other way round. A failed look-up returns null, which is what a null
    // expected pointer becomes.
    for (auto& c : cases) {
        EXPECT_EQ(qx_module_get_builtin(q(c.name), c.extensible), QX_OBJ_FROM_PTR(c.expected)) << c.name;
    }
    // A module's __init__ runs each time the module is fetched from the registry.
    ombrelang_inits = 0;
    qx_module_get_builtin(QX_QSTR_ombrelang, false);
    qx_module_get_builtin(QX_QSTR_ombrelang, false);
    EXPECT_EQ(ombrelang_inits, 2);
    // sys's own attribute function answers after its globals, and takes stores.
    EXPECT_EQ(repr(qx_load_attr(sys, QX_QSTR___name__)), "'sys'");
    qx_store_attr(sys, QX_QSTR_keys, I(3));
    EXPECT_EQ(qx_load_attr(sys, QX_QSTR_keys), I(3));
    // The attribute function takes stores for names in its own list, such as keys above. Other
    // names are refused as on a constant module.
    EXPECT_RAISES(qx_store_attr(sys, q("other"), I(1)), qx_type_AttributeError, "can't set attribute 'other'");
    EXPECT_EQ(repr(QX_OBJ_FROM_PTR(&qx_module_gc)), "<module 'gc'>");
}
