// Names in the current scopes and builtins, the import entry points, and
// the resume step on objects that are not generators.
#include "calls_fixture.h"
#include "py/objdict.h"
#include "py/objmodule.h"
#include "py/runtime_attr.h"
#include "py/runtime_call.h"
#include "py/runtime_iter.h"
#include "py/runtime_name.h"
#include "py/state.h"

// The stand-in importer's record of its last call: (name, globals, locals, fromlist, level).
extern qx_obj_t last_import;

// The resume step; its result kinds are the virtual machine's.
enum qx_vm_return_kind_t : int;
// The enum is declared with a fixed int base and no enumerators, which is enough to call this
// function. The tests compare its results as numbers through kind().
qx_vm_return_kind_t qx_resume(qx_obj_t self_in, qx_obj_t send_value, qx_obj_t throw_value, qx_obj_t* ret_val);

namespace {
qstr q(const char* s) { return qstr_from_str(s); }
qx_obj_t new_dict() { return qx_obj_new_dict(0); }
// The state fields hold a raw dict pointer rather than an object, so new dicts pass through here
// before being installed.
qx_obj_dict_t* as_dict(qx_obj_t d) { return static_cast<qx_obj_dict_t*>(QX_OBJ_TO_PTR(d)); }
qx_obj_t builtins() { return QX_OBJ_FROM_PTR(&qx_module_builtins); }

// Used as a replacement __import__, it returns the requested module name, which proves both that
// it was called and that the name came first.
qx_obj_t first_arg(size_t, const qx_obj_t* args) { return args[0]; }
QX_DEFINE_CONST_FUN_OBJ_VAR(first_arg_obj, 1, first_arg);
qx_obj_t self_method(qx_obj_t self) { return self; }
QX_DEFINE_CONST_FUN_OBJ_1(self_method_obj, self_method);

int kind(qx_vm_return_kind_t k) { return static_cast<int>(k); }
}  // namespace

class NamesTest : public CallsTest {
protected:
    void SetUp() override {
        CallsTest::SetUp();
        QX_STATE_VM(qx_loaded_modules_dict) = as_dict(new_dict());
        // Globals and locals share one dict, as at module level, so a name stored through one is
        // visible through the other until a test splits them.
        QX_STATE_THREAD(dict_globals) = QX_STATE_THREAD(dict_locals) = as_dict(new_dict());
    }
};

TEST_F(NamesTest, LocalsThenGlobalsThenBuiltins) {
    qx_store_name(q("x"), I(1));
    EXPECT_EQ(qx_load_name(q("x")), I(1));
    EXPECT_EQ(qx_load_global(q("x")), I(1));
    // Neither scope holds this name, so the look-up has to reach the builtins.
    EXPECT_EQ(qx_load_name(QX_QSTR_object), QX_OBJ_FROM_PTR(&qx_type_object));
    EXPECT_RAISES(qx_load_name(q("nope")), qx_type_NameError, "name 'nope' isn't defined");

    // In a function's scope the locals are their own dict.
    QX_STATE_THREAD(dict_locals) = as_dict(new_dict());
    // The store goes to the locals dict alone. The global x keeps its 1, and comes back into view
    // once the local is deleted.
    qx_store_name(q("x"), I(2));
    EXPECT_EQ(qx_load_name(q("x")), I(2));
    EXPECT_EQ(qx_load_global(q("x")), I(1));
    qx_delete_name(q("x"));
    EXPECT_EQ(qx_load_name(q("x")), I(1));
    qx_store_global(q("y"), I(3));
    EXPECT_EQ(qx_load_name(q("y")), I(3));
    qx_delete_global(q("y"));
    // Both scopes and the builtins must miss before NameError is raised. This also proves that the
    // global was really removed.
    EXPECT_EQ(catch_raise([&] { qx_load_name(q("y")); }).type, &qx_type_NameError);
    // A global shadows a builtin.
    qx_store_global(QX_QSTR_object, I(4));
    EXPECT_EQ(qx_load_global(QX_QSTR_object), I(4));
}

TEST_F(NamesTest, AssigningToBuiltinsReachesEveryModule) {
    qx_store_attr(builtins(), q("foo"), I(1));
    EXPECT_EQ(qx_load_global(q("foo")), I(1));
    // Swapping in a new dict imitates running in another module. The name is still found, because
    // the override belongs to the builtins and not to a module's globals.
    QX_STATE_THREAD(dict_globals) = QX_STATE_THREAD(dict_locals) = as_dict(new_dict());
    EXPECT_EQ(qx_load_name(q("foo")), I(1));
    qx_store_attr(builtins(), q("foo"), QX_OBJ_NULL);
    EXPECT_RAISES(qx_load_global(q("foo")), qx_type_NameError, "name 'foo' isn't defined");

    EXPECT_EQ(qx_load_build_class(), QX_OBJ_FROM_PTR(&qx_builtin___build_class___obj));
    // The real __build_class__ is checked before this store, since afterwards the override is
    // found ahead of it.
    qx_store_attr(builtins(), QX_QSTR___build_class__, I(5));
    EXPECT_EQ(qx_load_build_class(), I(5));
}

TEST_F(NamesTest, ImportGoesToTheImporter) {
    qx_obj_t fromlist = T({S("a")});
    // The arguments are name, fromlist and level. Globals are filled in from the current thread
    // state and locals are passed as None, which gives the five-item record compared below.
    qx_import_name(q("pkg.mod"), fromlist, I(1));
    // Read before anything else allocates: the record is not a root the collector sees.
    std::string got = repr(last_import);
    EXPECT_EQ(got, repr(T({S("pkg.mod"), QX_OBJ_FROM_PTR(QX_STATE_THREAD(dict_globals)), qx_const_none,
                                         fromlist, I(1)})));
    // An __import__ in the builtins override is called instead.
    qx_store_attr(builtins(), QX_QSTR___import__, QX_OBJ_FROM_PTR(&first_arg_obj));
    // Clearing the record makes it a detector: if the standard importer still ran, it would no
    // longer be null at the end.
    last_import = QX_OBJ_NULL;
    EXPECT_EQ(qx_import_name(q("other"), qx_const_none, I(0)), S("other"));
    EXPECT_EQ(last_import, QX_OBJ_NULL);
}

TEST_F(NamesTest, ImportFrom) {
    qx_obj_t mod = qx_obj_new_module(q("plain"));
    qx_store_attr(mod, q("value"), I(7));
    EXPECT_EQ(qx_import_from(mod, q("value")), I(7));
    // This module has no __path__, so it isn't a package and a missing name can't be a submodule.
    // The look-up ends in ImportError without trying an import.
    EXPECT_RAISES(qx_import_from(mod, q("sub")), qx_type_ImportError, "can't import name sub");
    // An attribute that binds comes back as a bound method.
    qx_obj_t bound = qx_import_from(L({}), QX_QSTR_append);
    // One argument is enough because the list is already bound. An unbound append would take 1 as
    // its self.
    qx_call_function_1(bound, I(1));

    // A package without the attribute imports the submodule by its full name.
    qx_obj_t pkg = qx_obj_new_module(q("pkg"));
    // Having __path__ is what marks the module as a package. The missing name "sub" is then joined
    // to the module's name as "pkg.sub" and imported with level 0 and a true fromlist.
    qx_store_attr(pkg, QX_QSTR___path__, S("/lib/pkg"));
    qx_import_from(pkg, q("sub"));
    std::string got = repr(last_import);
    EXPECT_EQ(got, repr(T({S("pkg.sub"), QX_OBJ_FROM_PTR(QX_STATE_THREAD(dict_globals)),
                                         qx_const_none, qx_const_true, I(0)})));
}

TEST_F(NamesTest, ImportAllSkipsPrivateNames) {
    qx_obj_t mod = qx_obj_new_module(q("star"));
    qx_store_attr(mod, q("a"), I(1));
    qx_store_attr(mod, q("_b"), I(2));
    // The names are copied into the current scope, so "a" can be loaded by name afterwards while
    // "_b", with its leading underscore, is left out.
    qx_import_all(mod);
    EXPECT_EQ(qx_load_name(q("a")), I(1));
    EXPECT_EQ(catch_raise([&] { qx_load_name(q("_b")); }).type, &qx_type_NameError);
}

TEST_F(NamesTest, ResumeOnPlainIterators) {
    qx_obj_t it = qx_getiter(L({I(1)}), nullptr);
    qx_obj_t ret;
    // Kind 1 means a value was yielded and is in ret. The one-item list gives 1 first, then kind 0
    // with None once it is exhausted.
    EXPECT_EQ(kind(qx_resume(it, qx_const_none, QX_OBJ_NULL, &ret)), 1);
    EXPECT_EQ(ret, I(1));
    EXPECT_EQ(kind(qx_resume(it, qx_const_none, QX_OBJ_NULL, &ret)), 0);
    EXPECT_EQ(ret, qx_const_none);
    // A plain iterator has no send method, so passing a value other than None fails on the
    // attribute look-up, and the error is raised rather than returned as a kind.
    EXPECT_EQ(catch_raise([&] { qx_resume(it, I(3), QX_OBJ_NULL, &ret); }).type, &qx_type_AttributeError);

    qx_obj_t stop = call_type(&qx_type_StopIteration, {I(1)});
    // Kind 2 means ret holds an exception. A thrown StopIteration is replaced by RuntimeError, so
    // that it can't be mistaken for a normal end of iteration.
    EXPECT_EQ(kind(qx_resume(it, QX_OBJ_NULL, stop, &ret)), 2);
    EXPECT_EQ(qx_obj_get_type(ret), &qx_type_RuntimeError);
    EXPECT_EQ(exception_text(ret), "generator raised StopIteration");
    // Throwing a class works too: ret receives an instance made from it.
    EXPECT_EQ(kind(qx_resume(it, QX_OBJ_NULL, QX_OBJ_FROM_PTR(&qx_type_ValueError), &ret)), 2);
    EXPECT_EQ(qx_obj_get_type(ret), &qx_type_ValueError);
    qx_obj_t exit = call_type(&qx_type_GeneratorExit, {});
    EXPECT_EQ(kind(qx_resume(it, QX_OBJ_NULL, exit, &ret)), 2);
    // GeneratorExit is handed back as the very same object, neither wrapped nor replaced.
    EXPECT_EQ(ret, exit);
}
