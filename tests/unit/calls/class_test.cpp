// Classes built at run time with native methods: look-up order, special
// methods, super, native bases, properties, descriptors and the subclass tests.
#include <string>

#include "calls_fixture.h"
#include "py/callsdeps.h"
#include "py/objdict.h"
#include "py/objlist.h"
#include "py/objtype.h"
#include "py/runtime_attr.h"
#include "py/runtime_call.h"
#include "py/runtime_iter.h"
#include "py/state.h"

namespace {

// type(name, bases, {key: value, ...}) with interned keys.
qx_obj_t make_class(const char* name, std::initializer_list<qx_obj_t> bases,
                    std::initializer_list<std::pair<const char*, qx_obj_t>> members) {
    // Members are stored in the order given, before the type call, so that class creation sees
    // them all. With no bases given, the class reports object as its one base.
    qx_obj_t dict = qx_obj_new_dict(0);
    for (auto& [key, value] : members) {
        qx_obj_dict_store(dict, S(key), value);
    }
    return call_type(&qx_type_type, {S(name), T(bases), dict});
}

// Methods of Python classes bind self (native functions stored in a class do
// not), so the native methods are wrapped as such functions.
struct py_fun_t {
    // The header has to be the first member, since the runtime treats a pointer to the object as a
    // pointer to its type header.
    qx_obj_base_t base;
    qx_obj_t native;
};
qx_obj_t py_fun_call(qx_obj_t self, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    // Passes everything on unchanged: by the time this runs, the binding has already put self in
    // args[0].
    return qx_call_function_n_kw(static_cast<py_fun_t*>(self)->native, n_args, n_kw, args);
}
}  // namespace
QX_DEFINE_CONST_OBJ_TYPE(py_fun_type, QX_QSTR_function, QX_TYPE_FLAG_BINDS_SELF, QX_SLOT(call, py_fun_call));
namespace {
qx_obj_t F(const void* native) {
    // Allocated on the interpreter's heap, so a wrapper may be used only within the test that made
    // it. It refers to the native function object, which is static and outlives it.
    auto* f = qx_obj_malloc<py_fun_t>(&py_fun_type);
    f->native = QX_OBJ_FROM_PTR(native);
    return f;
}
qx_obj_t F(const qx_obj_fun_builtin_fixed_t& f) { return F(static_cast<const void*>(&f)); }
qx_obj_t F(const qx_obj_fun_builtin_var_t& f) { return F(static_cast<const void*>(&f)); }
qx_obj_t new_of(qx_obj_t cls, std::initializer_list<qx_obj_t> args = {}) {
    // With no arguments, begin() of the empty list may be null; call0 exists for callees that need
    // a real pointer.
    return qx_call_function_n_kw(cls, args.size(), 0, args.begin());
}
// A call without arguments through a real (non-null) empty array, as the VM makes them.
qx_obj_t call0(qx_obj_t f) {
    // Left unset on purpose, as the count of 0 means it is never read.
    qx_obj_t none[1];
    return qx_call_function_n_kw(f, 0, 0, none);
}
qx_obj_t attr(qx_obj_t o, const char* name) { return qx_load_attr(o, qstr_from_str(name)); }
void set_attr(qx_obj_t o, const char* name, qx_obj_t v) { qx_store_attr(o, qstr_from_str(name), v); }

// Native methods the classes are made of.
qx_obj_t ret_self(qx_obj_t self) { return self; }
qx_obj_t ret_arg(qx_obj_t, qx_obj_t arg) { return arg; }
qx_obj_t ret_none_2(qx_obj_t, qx_obj_t) { return qx_const_none; }
qx_obj_t ret_7(qx_obj_t) { return I(7); }
qx_obj_t ret_notimpl(qx_obj_t, qx_obj_t) { return qx_const_notimplemented; }
qx_obj_t add_10(qx_obj_t, qx_obj_t other) { return I(QX_OBJ_SMALL_INT_VALUE(other) + 10); }
qx_obj_t getitem_below_3(qx_obj_t, qx_obj_t index) {
    // Raising from index 3 on makes the object look like a sequence of three items, 0, 10 and 20,
    // when it is iterated by index.
    if (QX_OBJ_SMALL_INT_VALUE(index) >= 3) {
        qx_raise_msg(&qx_type_IndexError, nullptr);
    }
    return I(QX_OBJ_SMALL_INT_VALUE(index) * 10);
}
// The record functions each overwrite this, so it has to be read right after the operation under
// test. The tuple lives on the current test's heap.
qx_obj_t seen;
qx_obj_t record_setitem(qx_obj_t, qx_obj_t index, qx_obj_t value) {
    seen = T({index, value});
    return qx_const_none;
}
qx_obj_t record_setattr(qx_obj_t, qx_obj_t name, qx_obj_t value) {
    seen = T({name, value});
    return qx_const_none;
}
qx_obj_t record_set_name(qx_obj_t, qx_obj_t owner, qx_obj_t name) {
    seen = T({owner, name});
    return qx_const_none;
}
qx_obj_t getattr_name(qx_obj_t, qx_obj_t name) { return T({S("dyn"), name}); }
// Receives the descriptor, the object it was reached through and a third argument it ignores.
// Returning the object lets the test see that the right one was passed.
qx_obj_t get_descr(qx_obj_t, qx_obj_t obj, qx_obj_t) { return T({S("got"), obj}); }
qx_obj_t init_sets_x(qx_obj_t self, qx_obj_t x) {
    set_attr(self, "x", x);
    return qx_const_none;
}
qx_obj_t init_appends(qx_obj_t self) {
    // Works on self as a native list straight away, without super().__init__() having made that
    // list.
    qx_obj_list_append(self, I(1));
    return qx_const_none;
}
qx_obj_t init_takes_len(qx_obj_t self) {
    // Reaches the missing native part through a unary operator rather than through a list
    // function, so a second route is covered.
    qx_unary_op(QX_UNARY_OP_LEN, self);
    return qx_const_none;
}
qx_obj_t init_super_list(size_t, const qx_obj_t* args) {
    // Before the look-up, dest[1] is the class to search beyond and dest[2] the instance. The
    // class is taken from the instance itself, so this method suits only direct instances of the
    // class defining it: from a subclass the look-up would find this method again.
    qx_obj_t dest[3] = {QX_OBJ_NULL, QX_OBJ_FROM_PTR(qx_obj_get_type(args[0])), args[0]};
    qx_load_super_method(QX_QSTR___init__, dest);
    // After the look-up the function and its self fill dest[0] and dest[1], which frees dest[2]
    // for the one argument. The caller's own arguments are ignored, so the list becomes [4, 5]
    // whatever was passed.
    dest[2] = L({I(4), I(5)});
    qx_call_method_n_kw(1, 0, dest);
    return qx_const_none;
}
// One value behind every property in this file: prop_get and prop_set ignore their instance, so a
// store through one object is seen through the others.
qx_obj_t property_value;
qx_obj_t prop_get(qx_obj_t) { return property_value; }
qx_obj_t prop_set(qx_obj_t, qx_obj_t v) {
    property_value = v;
    return qx_const_none;
}

QX_DEFINE_CONST_FUN_OBJ_1(ret_self_obj, ret_self);
QX_DEFINE_CONST_FUN_OBJ_2(ret_arg_obj, ret_arg);
QX_DEFINE_CONST_FUN_OBJ_2(ret_none_2_obj, ret_none_2);
QX_DEFINE_CONST_FUN_OBJ_1(ret_7_obj, ret_7);
QX_DEFINE_CONST_FUN_OBJ_2(ret_notimpl_obj, ret_notimpl);
QX_DEFINE_CONST_FUN_OBJ_2(add_10_obj, add_10);
QX_DEFINE_CONST_FUN_OBJ_2(getitem_below_3_obj, getitem_below_3);
QX_DEFINE_CONST_FUN_OBJ_3(record_setitem_obj, record_setitem);
QX_DEFINE_CONST_FUN_OBJ_3(record_setattr_obj, record_setattr);
QX_DEFINE_CONST_FUN_OBJ_2(getattr_name_obj, getattr_name);
QX_DEFINE_CONST_FUN_OBJ_3(record_set_name_obj, record_set_name);
QX_DEFINE_CONST_FUN_OBJ_3(get_descr_obj, get_descr);
QX_DEFINE_CONST_FUN_OBJ_2(init_sets_x_obj, init_sets_x);
QX_DEFINE_CONST_FUN_OBJ_1(init_appends_obj, init_appends);
QX_DEFINE_CONST_FUN_OBJ_1(init_takes_len_obj, init_takes_len);
// Takes any number of arguments from self upwards, because its test passes one more that it then
// ignores.
QX_DEFINE_CONST_FUN_OBJ_VAR(init_super_list_obj, 1, init_super_list);
QX_DEFINE_CONST_FUN_OBJ_1(prop_get_obj, prop_get);
QX_DEFINE_CONST_FUN_OBJ_2(prop_set_obj, prop_set);

qx_obj_t list_type() { return QX_OBJ_FROM_PTR(&qx_type_list); }
qx_obj_t dict_type() { return QX_OBJ_FROM_PTR(&qx_type_dict); }

}  // namespace

using ClassTest = CallsTest;

TEST_F(ClassTest, AttributesResolveDepthFirstLeftToRight) {
    // A diamond: D derives from B and C, which both derive from A. For x the search goes D, B, A
    // and stops there, so C's own x is never reached; only z, absent from the first three, comes
    // from C.
    qx_obj_t a = make_class("A", {}, {{"x", S("A")}, {"y", S("A")}});
    qx_obj_t b = make_class("B", {a}, {});
    qx_obj_t c = make_class("C", {a}, {{"x", S("C")}, {"z", S("C")}});
    qx_obj_t d = make_class("D", {b, c}, {{"y", S("D")}});
    qx_obj_t inst = new_of(d);
    // Depth first: A is reached through B before C is tried.
    EXPECT_EQ(repr(attr(inst, "x")), "'A'");
    EXPECT_EQ(repr(attr(inst, "y")), "'D'");
    EXPECT_EQ(repr(attr(inst, "z")), "'C'");
    EXPECT_EQ(repr(attr(d, "x")), "'A'");
    // The store goes to the instance, which is searched before the class, so the 'A' found above
    // is now hidden for this object.
    set_attr(inst, "x", I(1));
    EXPECT_EQ(repr(attr(inst, "x")), "1");
    // The message tells an instance from a class, so both wordings are checked for the same
    // missing name.
    EXPECT_RAISES(attr(inst, "w"), qx_type_AttributeError, "'D' object has no attribute 'w'");
    EXPECT_RAISES(attr(d, "w"), qx_type_AttributeError, "type object 'D' has no attribute 'w'");
    EXPECT_EQ(repr(attr(d, "__bases__")), repr(T({b, c})));
    // A class made with an empty tuple of bases still reports object.
    EXPECT_EQ(repr(attr(a, "__bases__")), repr(T({QX_OBJ_FROM_PTR(&qx_type_object)})));
    EXPECT_EQ(repr(attr(d, "__name__")), "'D'");
    EXPECT_EQ(repr(d), "<class 'D'>");
}

TEST_F(ClassTest, SpecialMethodsGoThroughTheSlots) {
    qx_obj_t cls = make_class("K", {}, {{"__add__", F(add_10_obj)},
                                        {"__len__", F(ret_7_obj)},
                                        {"__getitem__", F(getitem_below_3_obj)},
                                        {"__setitem__", F(record_setitem_obj)},
                                        {"__call__", F(ret_arg_obj)},
                                        {"__repr__", F(ret_7_obj)},
                                        {"__sub__", F(ret_notimpl_obj)}});
    qx_obj_t k = new_of(cls);
    EXPECT_EQ(repr(qx_binary_op(QX_BINARY_OP_ADD, k, I(5))), "15");
    // The class has no __iadd__, so the in-place operator falls back on __add__ and gives 1 + 10.
    EXPECT_EQ(repr(qx_binary_op(QX_BINARY_OP_INPLACE_ADD, k, I(1))), "11");
    EXPECT_EQ(repr(qx_unary_op(QX_UNARY_OP_LEN, k)), "7");
    EXPECT_EQ(repr(qx_obj_subscr(k, I(2), QX_OBJ_SENTINEL)), "20");
    // A value other than the sentinel makes this a store, which goes to __setitem__; the method's
    // None is the result and the arguments are read from seen.
    EXPECT_EQ(repr(qx_obj_subscr(k, I(1), S("v"))), "None");
    EXPECT_EQ(repr(seen), "(1, 'v')");
    EXPECT_EQ(repr(qx_call_function_1(k, S("arg"))), "'arg'");
    // The method returns the integer 7 and not a string, so this also shows that the result is
    // printed as it comes.
    EXPECT_EQ(repr(k), "7");
    EXPECT_TRUE(qx_obj_is_callable(k));
    // NotImplemented counts as not supported, so the operator raises.
    EXPECT_NE(catch_raise([&] { qx_binary_op(QX_BINARY_OP_SUBTRACT, k, I(1)); }).type, nullptr);
    // __getitem__ alone makes the object iterable; IndexError ends it.
    qx_obj_t it = qx_getiter(k, nullptr);
    std::string items;
    // A null object marks the end, so it is tested before the value is used. Indexes 0, 1 and 2
    // give the items and the IndexError at 3 is turned into the end instead of reaching the test.
    for (qx_obj_t v; (v = qx_iternext(it)) != QX_OBJ_NULL;) {
        items += repr(v) + " ";
    }
    EXPECT_EQ(items, "0 10 20 ");

    qx_obj_t plain = new_of(make_class("P", {}, {}));
    EXPECT_FALSE(qx_obj_is_callable(plain));
    EXPECT_RAISES(qx_call_function_0(plain), qx_type_TypeError, "'P' object isn't callable");
    // Finding the text at position 0 is a "starts with" test, needed because the rest is an
    // address that differs between runs.
    EXPECT_EQ(repr(plain).rfind("<P object at ", 0), 0u) << repr(plain);
    // Without __hash__ or __eq__ the hash is the object's own word, so it follows identity.
    EXPECT_EQ(qx_unary_op(QX_UNARY_OP_HASH, plain), QX_OBJ_NEW_SMALL_INT(static_cast<qx_int_t>(qx_obj_word(plain))));
    // Defining __eq__ without __hash__ makes instances unhashable, since an identity hash could
    // disagree with the new equality.
    qx_obj_t with_eq = new_of(make_class("E", {}, {{"__eq__", F(ret_arg_obj)}}));
    EXPECT_EQ(catch_raise([&] { qx_unary_op(QX_UNARY_OP_HASH, with_eq); }).type, &qx_type_TypeError);
}

TEST_F(ClassTest, InitAndNew) {
    qx_obj_t cls = make_class("I", {}, {{"__init__", F(init_sets_x_obj)}});
    EXPECT_EQ(repr(attr(new_of(cls, {I(3)}), "x")), "3");
    // The counts include self: the method takes self and x, and only self arrives.
    EXPECT_RAISES(new_of(cls), qx_type_TypeError, "function takes 2 positional arguments but 1 were given");

    qx_obj_t bad = make_class("Bad", {}, {{"__init__", F(ret_7_obj)}});
    EXPECT_RAISES(new_of(bad), qx_type_TypeError, "__init__() should return None, not 'int'");

    // A __new__ whose result is not of the class skips __init__.
    qx_obj_t other = make_class("O", {}, {{"__new__", F(ret_7_obj)}, {"__init__", F(init_sets_x_obj)}});
    // If __init__ did run it would raise for want of x, so getting 7 back shows it was skipped.
    EXPECT_EQ(repr(new_of(other)), "7");
    // With one argument type reports an object's class and with three it makes a new one; two
    // arguments fit neither form.
    EXPECT_EQ(repr(call_type(&qx_type_type, {I(1)})), "<class 'int'>");
    EXPECT_RAISES(call_type(&qx_type_type, {I(1), I(2)}), qx_type_TypeError, "type takes 1 or 3 arguments");
    EXPECT_RAISES(make_class("L", {QX_OBJ_FROM_PTR(&qx_type_int)}, {}), qx_type_TypeError,
                  "type 'int' isn't an acceptable base type");
}

TEST_F(ClassTest, NativeBases) {
    // An instance has room for one native part, so it cannot be a list and a dict at once.
    EXPECT_RAISES(make_class("X", {list_type(), dict_type()}, {}), qx_type_TypeError,
                  "multiple bases have instance lay-out conflict");

    // Without super().__init__() the native list is made from the call's arguments.
    qx_obj_t sub = make_class("LL", {list_type()}, {{"__init__", F(ret_none_2_obj)}});
    // __init__ accepts the argument and does nothing with it, so the contents [1, 2] can only come
    // from the list's own constructor being given the same argument.
    qx_obj_t x = new_of(sub, {L({I(1), I(2)})});
    EXPECT_EQ(repr(qx_obj_cast_to_native_base(x, &qx_type_list)), "[1, 2]");
    EXPECT_EQ(repr(qx_unary_op(QX_UNARY_OP_LEN, x)), "2");
    EXPECT_EQ(repr(qx_obj_subscr(x, I(1), QX_OBJ_SENTINEL)), "2");
    // The append method belongs to the native type, yet it is found through the instance and
    // changes the native part that repr shows next.
    call_method(x, QX_QSTR_append, {I(3)});
    EXPECT_EQ(repr(x), "[1, 2, 3]");
    EXPECT_TRUE(qx_obj_is_subclass_fast(qx_obj_get_type(x), &qx_type_list));

    // super().__init__(...) makes the native part with its own arguments.
    qx_obj_t sup = make_class("LS", {list_type()}, {{"__init__", F(init_super_list_obj)}});
    // The 9 could not be turned into a list, so this also shows that the call's own arguments are
    // left alone once super().__init__() has supplied the native part.
    EXPECT_EQ(repr(new_of(sup, {I(9)})), "[4, 5]");

    // Native code never sees the marker: reaching the list before it exists raises.
    for (const qx_obj_fun_builtin_fixed_t* init : {&init_appends_obj, &init_takes_len_obj}) {
        // A fresh class for each initialiser; one reaches the missing list through a list function
        // and the other through an operator, and both must give the same error.
        qx_obj_t early = make_class("LE", {list_type()}, {{"__init__", F(*init)}});
        EXPECT_RAISES(new_of(early), qx_type_NotImplementedError,
                      "Call super().__init__() before accessing native object.");
    }
}

TEST_F(ClassTest, ExceptionSubclassesPrintThroughTheirNativePart) {
    qx_obj_t cls = make_class("MyErr", {QX_OBJ_FROM_PTR(&qx_type_ValueError)}, {});
    // The class has no __init__, so the message goes straight to the native ValueError part.
    qx_obj_t e = new_of(cls, {S("boom")});
    // str is the message; repr and the traceback form lead with the class name,
    // repr followed by the args tuple as for native exceptions.
    EXPECT_EQ(str_of(e, PRINT_STR), "boom");
    EXPECT_EQ(str_of(e, PRINT_EXC), "MyErr: boom");
    EXPECT_EQ(repr(e), "MyErr('boom',)");
    // The native exception is checked alongside, so that the subclass's form above cannot drift
    // from it unnoticed.
    EXPECT_EQ(repr(call_type(&qx_type_ValueError, {S("boom")})), "ValueError('boom',)");
}

TEST_F(ClassTest, SuperSkipsTheClassItself) {
    qx_obj_t a = make_class("A", {}, {{"who", S("A")}, {"f", F(ret_self_obj)}});
    qx_obj_t b = make_class("B", {a}, {{"who", S("B")}});
    qx_obj_t inst = new_of(b);
    // The look-up starts beyond B but keeps inst as self. Both classes define who, so the answer
    // 'A' shows that B was passed over.
    qx_obj_t sup = call_type(&qx_type_super, {b, inst});
    EXPECT_EQ(repr(attr(sup, "who")), "'A'");
    // f returns its self, so comparing with inst proves that a method found through super is bound
    // to the original instance.
    EXPECT_EQ(call0(attr(sup, "f")), inst);
    EXPECT_EQ(repr(sup).rfind("<super: <class 'B'>, <B object at ", 0), 0u) << repr(sup);
    EXPECT_RAISES(call_type(&qx_type_super, {I(1), inst}), qx_type_TypeError,
                  "first argument to super() must be type");
    // An instance of A is not an instance of B, so the pair is refused.
    EXPECT_RAISES(call_type(&qx_type_super, {b, new_of(a)}), qx_type_TypeError, "");
    // super().__init__() of a class with no native base reaches object's and does nothing.
    qx_obj_t dest[3] = {QX_OBJ_NULL, b, inst};
    qx_load_super_method(QX_QSTR___init__, dest);
    // The argument count is 0 because self travels in dest[1] and is not counted.
    EXPECT_EQ(qx_call_method_n_kw(0, 0, dest), qx_const_none);
}

TEST_F(ClassTest, PropertiesAndDescriptors) {
    qx_obj_t prop = call_type(&qx_type_property, {F(prop_get_obj)});
    qx_obj_t ro = make_class("RO", {}, {{"p", prop}});
    qx_obj_t r = new_of(ro);
    // Set after the property and the class were made, so the read below shows that the getter runs
    // at access time.
    property_value = I(41);
    EXPECT_EQ(repr(attr(r, "p")), "41");
    // The property was made with a getter alone, so a store raises instead of hiding it with an
    // instance attribute.
    EXPECT_RAISES(set_attr(r, "p", I(1)), qx_type_AttributeError, "can't set attribute 'p'");
    // Read through the class there is no instance to pass to the getter, so the property object
    // itself comes back.
    EXPECT_EQ(attr(ro, "p"), prop);

    qx_obj_t rw_prop = call_method(prop, QX_QSTR_setter, {F(prop_set_obj)});
    qx_obj_t rw = new_of(make_class("RW", {}, {{"p", rw_prop}}));
    set_attr(rw, "p", I(5));
    EXPECT_EQ(repr(property_value), "5");
    // r has a different class and was never written to; it reads 5 because both getters look at
    // property_value.
    EXPECT_EQ(repr(attr(r, "p")), "5");

    // property(fget, fset, fdel) takes its accessors by position only; doc is a keyword.
    qx_obj_t both = call_type(&qx_type_property, {F(prop_get_obj), F(prop_set_obj)}, {S("doc"), S("text")});
    qx_obj_t b = new_of(make_class("Both", {}, {{"p", both}}));
    set_attr(b, "p", I(7));
    EXPECT_EQ(repr(attr(b, "p")), "7");
    EXPECT_EQ(catch_raise([&] { call_type(&qx_type_property, {}, {S("fget"), F(prop_get_obj)}); }).type,
              &qx_type_TypeError);

    // A member whose class has __get__ answers through it.
    qx_obj_t descr_cls = make_class("Descr", {}, {{"__get__", F(get_descr_obj)}});
    qx_obj_t holder = new_of(make_class("H", {}, {{"d", new_of(descr_cls)}}));
    // The expected text is built from the holder's own repr, as that contains an address.
    EXPECT_EQ(repr(attr(holder, "d")), "('got', " + repr(holder) + ")");

    // A member with __set_name__ learns its owner and name when the class is made.
    qx_obj_t named_cls = make_class("Named", {}, {{"__set_name__", F(record_set_name_obj)}});
    qx_obj_t owner = make_class("Owner", {}, {{"field", new_of(named_cls)}});
    // The owner already prints as a class here, so the hook runs once the class object exists.
    EXPECT_EQ(repr(seen), "(<class 'Owner'>, 'field')");
    // This member's class has no __get__, so the look-up returns the member itself.
    EXPECT_EQ(qx_obj_get_type(attr(owner, "field")), static_cast<const qx_obj_type_t*>(named_cls));

    // __setattr__ takes every store of a class that defines it.
    qx_obj_t hooked = new_of(make_class("S", {}, {{"__setattr__", F(record_setattr_obj)}}));
    set_attr(hooked, "q", I(2));
    EXPECT_EQ(repr(seen), "('q', 2)");
    // The hook only recorded the store, so no attribute was created and reading it fails.
    EXPECT_EQ(catch_raise([&] { attr(hooked, "q"); }).type, &qx_type_AttributeError);

    // Adding a special accessor to a class that already has subclasses is refused.
    qx_obj_t base = make_class("Base", {}, {});
    // Only the existence of the subclass matters, so the result is dropped.
    make_class("Derived", {base}, {});
    EXPECT_RAISES(set_attr(base, "p", prop), qx_type_AttributeError,
                  "can't add special method to already-subclassed class");
    // The same store succeeds on a class without subclasses. Its getter then gives 7, the value
    // left in property_value by the store to the Both instance.
    qx_obj_t lone = make_class("Lone", {}, {});
    set_attr(lone, "p", prop);
    EXPECT_EQ(repr(attr(new_of(lone), "p")), "7");
}

TEST_F(ClassTest, GetattrIsTheLastResort) {
    qx_obj_t cls = make_class("G", {}, {{"__getattr__", F(getattr_name_obj)}, {"known", I(1)}});
    qx_obj_t g = new_of(cls);
    // A name found by the ordinary search never reaches __getattr__.
    EXPECT_EQ(repr(attr(g, "known")), "1");
    EXPECT_EQ(repr(attr(g, "other")), "('dyn', 'other')");
    // These names are looked up by the runtime itself to see whether an object is a descriptor or
    // hooks attribute access. If __getattr__ answered for them, every such object would seem to
    // support them all.
    for (const char* name : {"__get__", "__set__", "__delete__", "__setattr__", "__delattr__", "__set_name__"}) {
        EXPECT_EQ(catch_raise([&] { attr(g, name); }).type, &qx_type_AttributeError) << name;
    }
    // __getattr__ has no say in stores, so the value goes straight into the instance's own dict.
    set_attr(g, "m", I(2));
    EXPECT_EQ(repr(attr(g, "__dict__")), "{'m': 2}");
}

TEST_F(ClassTest, StaticAndClassMethods) {
    qx_obj_t sm = call_type(&qx_type_staticmethod, {F(ret_self_obj)});
    qx_obj_t cm = call_type(&qx_type_classmethod, {F(ret_self_obj)});
    qx_obj_t cls = make_class("M", {}, {{"s", sm}, {"c", cm}});
    qx_obj_t sub = make_class("N", {cls}, {});
    qx_obj_t inst = new_of(sub);
    // ret_self returns its first argument. Getting 3 back shows that no self was put in front of
    // it.
    EXPECT_EQ(qx_call_function_1(attr(inst, "s"), I(3)), I(3));
    // The method is defined on M but reached through N, and it is the class used for the access
    // that gets bound, both from an instance and from the class.
    EXPECT_EQ(call0(attr(inst, "c")), sub);
    EXPECT_EQ(call0(attr(sub, "c")), sub);
    EXPECT_RAISES(call_type(&qx_type_staticmethod, {}), qx_type_TypeError,
                  "function takes 1 positional arguments but 0 were given");
}

TEST_F(ClassTest, SubclassTests) {
    qx_obj_t a = make_class("A", {}, {});
    qx_obj_t b = make_class("B", {a, list_type()}, {});
    qx_obj_t obj = QX_OBJ_FROM_PTR(&qx_type_object);
    // A tuple matches when one of its items does, and object accepts native types as well as
    // classes made here. The rows with b cover one class that has both a Python base and a native
    // one.
    struct {
        qx_obj_t cls, classinfo;
        bool expected;
    } cases[] = {
        {b, a, true},
        {b, list_type(), true},
        {a, b, false},
        {a, T({b, a}), true},
        {list_type(), T({dict_type()}), false},
        {list_type(), obj, true},
        {a, T({dict_type(), obj}), true},
    };
    for (auto& c : cases) {
        // The result is one of the two bool constants, so comparing object words is enough. On
        // failure the class is printed to identify the row.
        EXPECT_EQ(qx_builtin_issubclass(c.cls, c.classinfo), qx_obj_new_bool(c.expected)) << repr(c.cls);
    }
    EXPECT_EQ(qx_builtin_isinstance(new_of(b), a), qx_const_true);
    EXPECT_EQ(qx_builtin_isinstance(I(1), list_type()), qx_const_false);
    EXPECT_RAISES(qx_builtin_issubclass(I(1), a), qx_type_TypeError, "issubclass() arg 1 must be a class");
    // a is not a subclass of b, so the first item cannot settle the answer before the integer is
    // reached.
    EXPECT_RAISES(qx_builtin_issubclass(a, T({b, I(1)})), qx_type_TypeError,
                  "issubclass() arg 2 must be a class or a tuple of classes");
    // isinstance reports a bad second argument with issubclass's wording, so the name in the
    // expected text is intended.
    EXPECT_RAISES(qx_builtin_isinstance(I(1), I(2)), qx_type_TypeError,
                  "issubclass() arg 2 must be a class or a tuple of classes");
}
