// Attribute look-up on native types, calls of every form, iteration and
// unpacking, driven from C as the virtual machine will drive them.
#include <string>

#include "calls_fixture.h"
#include "py/callsdeps.h"
#include "py/objdict.h"
#include "py/objlist.h"
#include "py/objrange.h"
#include "py/objtype.h"
#include "py/runtime_attr.h"
#include "py/runtime_call.h"
#include "py/runtime_iter.h"
#include "py/pystack.h"
#include "py/state.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// A native type with a property in its locals; the flagged twin sees it.
qx_obj_t thing_value(qx_obj_t) { return I(42); }
QX_DEFINE_CONST_FUN_OBJ_1(thing_value_obj, thing_value);
// The three slots are getter, setter and deleter. None in the last two makes the property
// read-only.
const qx_obj_property_t thing_prop = {
    {&qx_type_property}, {QX_OBJ_FROM_PTR(&thing_value_obj), qx_const_none, qx_const_none}};
const qx_rom_map_elem_t thing_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_value), QX_ROM_PTR(&thing_prop)},
};
QX_DEFINE_CONST_DICT(thing_locals, thing_locals_table);
}  // namespace
QX_DEFINE_CONST_OBJ_TYPE(plain_thing_type, QX_QSTR_object, 0, QX_SLOT(locals_dict, &thing_locals));
// This type differs from the plain one just in the flag. They share the same locals, so a
// different result in a test can come from nothing else.
QX_DEFINE_CONST_OBJ_TYPE(accessor_thing_type, QX_QSTR_object, QX_TYPE_FLAG_HAS_SPECIAL_ACCESSORS,
                         QX_SLOT(locals_dict, &thing_locals));
namespace {

qx_obj_t new_thing(const qx_obj_type_t* type) { return qx_obj_malloc<qx_obj_base_t>(type); }

// Records what a call received: positional values, then name=value pairs.
std::string received;
// The text is rebuilt on each call. Positional values are printed with repr, keywords as
// name=value in table order, and unfilled slots of the map are skipped. For example, 9, (1,) and
// b=2 give "9 (1,) b=2 ", with a trailing space that the expected strings must include.
qx_obj_t record_call(size_t n_args, const qx_obj_t* args, qx_map_t* kw) {
    received.clear();
    for (size_t i = 0; i < n_args; ++i) {
        received += repr(args[i]) + " ";
    }
    for (size_t i = 0; i < kw->alloc; ++i) {
        if (qx_map_slot_is_filled(kw, i)) {
            received += str_of(kw->table[i].key, PRINT_STR) + "=" + repr(kw->table[i].value) + " ";
        }
    }
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_KW(record_call_obj, 0, record_call);
qx_obj_t recorder() { return QX_OBJ_FROM_PTR(&record_call_obj); }

// The number in the message is taken from the argument, so calling it with 4 ends in "(expected
// 4)".
qx_obj_t raise_value_error(qx_obj_t arg) {
    qx_raise_ValueError_varg(QX_ERROR_TEXT("too many values to unpack (expected %d)"), QX_OBJ_SMALL_INT_VALUE(arg));
}
QX_DEFINE_CONST_FUN_OBJ_1(raise_value_error_obj, raise_value_error);

// A mapping that is not a dict: keys() and __getitem__ of a native type.
qx_obj_t mapping_keys(qx_obj_t) { return L({S("k1"), S("k2")}); }
// The value wraps its own key, so k1=('k1',) in the record proves that the key was passed through
// __getitem__.
qx_obj_t mapping_getitem(qx_obj_t, qx_obj_t key) { return T({key}); }
QX_DEFINE_CONST_FUN_OBJ_1(mapping_keys_obj, mapping_keys);
QX_DEFINE_CONST_FUN_OBJ_2(mapping_getitem_obj, mapping_getitem);
const qx_rom_map_elem_t mapping_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_keys), QX_ROM_PTR(&mapping_keys_obj)},
    {QX_ROM_QSTR(QX_QSTR___getitem__), QX_ROM_PTR(&mapping_getitem_obj)},
};
QX_DEFINE_CONST_DICT(mapping_locals, mapping_locals_table);
}  // namespace
// With nothing but a locals dict, the type can be expanded by ** solely through its keys and
// __getitem__ methods.
QX_DEFINE_CONST_OBJ_TYPE(mapping_type, QX_QSTR_object, 0, QX_SLOT(locals_dict, &mapping_locals));
namespace {

// An iterator of a native type without an iterator flag: __next__ counts down
// and ends with StopIteration(5).
struct countdown_t {
    // The base comes first so that a pointer to the struct can also be read as a plain object.
    qx_obj_base_t base;
    qx_int_t left;
};
// The value is returned before the decrement, so a start of 2 gives 2, then 1, then StopIteration.
// The count stays at zero, so further calls raise again.
qx_obj_t countdown_next(qx_obj_t self_in) {
    auto* self = static_cast<countdown_t*>(self_in);
    if (self->left == 0) {
        qx_raise_StopIteration(I(5));
    }
    return I(self->left--);
}
QX_DEFINE_CONST_FUN_OBJ_1(countdown_next_obj, countdown_next);
const qx_rom_map_elem_t countdown_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___next__), QX_ROM_PTR(&countdown_next_obj)},
};
QX_DEFINE_CONST_DICT(countdown_locals, countdown_locals_table);
}  // namespace
QX_DEFINE_CONST_OBJ_TYPE(countdown_type, QX_QSTR_object, 0, QX_SLOT(locals_dict, &countdown_locals));
namespace {
qx_obj_t countdown(qx_int_t n) {
    auto* c = qx_obj_malloc<countdown_t>(&countdown_type);
    c->left = n;
    return c;
}

qx_obj_t range(qx_int_t n) { return call_type(&qx_type_range, {I(n)}); }

// fun(pos..., kw...) through qx_call_method_n_kw_var, star_bits marking the *
// values. The array is plain: nothing with a destructor may live across a raise.
struct var_call_t {
    // Positional values come first, then key and value pairs. A null key marks its value as a **
    // mapping. At most 24 words fit, which leaves room in call_var's 28 for the function and the
    // star bits.
    qx_obj_t words[24];
    size_t n_pos;
    size_t n_kw;
};
// Lays out the array as the call expects it: function, then the words, then the star bits as a
// small int. The count packs positionals into the low byte and keywords above it, so one of each
// is 1 | 1 << 8, or 257. Bit i of star_bits marks positional i for expansion: 0b110 expands the
// second and third.
qx_obj_t call_var(const var_call_t& c, qx_uint_t star_bits) {
    qx_obj_t args[28] = {recorder()};
    size_t n = 1;
    for (size_t i = 0; i < c.n_pos + 2 * c.n_kw; ++i) {
        args[n++] = c.words[i];
    }
    args[n] = QX_OBJ_NEW_SMALL_INT(static_cast<qx_int_t>(star_bits));
    return qx_call_method_n_kw_var(false, c.n_pos | c.n_kw << 8, args);
}

std::string items_of(const qx_obj_t* items, size_t n) {
    std::string out;
    // Unpacking fills the array from the end, so (1, 2) is stored as 2, 1 and has to be read
    // backwards to give "1 2 ". Testing before the decrement keeps the unsigned index from
    // wrapping when n is 0.
    for (size_t i = n; i-- > 0;) {
        out += repr(items[i]) + " ";
    }
    return out;
}

}  // namespace

using RuntimeTest = CallsTest;

TEST_F(RuntimeTest, NativeMethodFetchedFromItsClassChecksSelf) {
    qx_obj_t append = qx_load_attr(QX_OBJ_FROM_PTR(&qx_type_list), QX_QSTR_append);
    // A function taken from the class has no self yet, so the caller's first argument is checked
    // against the type. Native code would otherwise treat an int as a list.
    EXPECT_RAISES(qx_call_function_2(append, I(1), I(2)), qx_type_TypeError, "self must be of type list, not int");
    qx_obj_t list = L({});
    qx_call_function_2(append, list, I(2));
    EXPECT_EQ(repr(list), "[2]");
    // Bound through an instance: a pair with self, no checking wrapper.
    qx_obj_t dest[2];
    // The method look-up fills two slots, the function and its self, so a call can follow without
    // allocating a bound method.
    qx_load_method(list, QX_QSTR_append, dest);
    EXPECT_EQ(dest[1], list);
    // A plain attribute load must return a single object, so here a bound method is built. The
    // dummy one made from two zeros just supplies the type to compare with.
    EXPECT_EQ(qx_obj_get_type(qx_load_attr(list, QX_QSTR_append)), qx_obj_get_type(qx_obj_new_bound_meth(I(0), I(0))));
    EXPECT_EQ(qx_load_attr(list, QX_QSTR___class__), QX_OBJ_FROM_PTR(&qx_type_list));
}

TEST_F(RuntimeTest, NativePropertiesNeedTheAccessorFlag) {
    // Without the flag the property isn't honoured, and the error reads as though the name didn't
    // exist.
    EXPECT_RAISES(qx_load_attr(new_thing(&plain_thing_type), QX_QSTR_value), qx_type_AttributeError,
                  "'object' object has no attribute 'value'");
    EXPECT_EQ(repr(qx_load_attr(new_thing(&accessor_thing_type), QX_QSTR_value)), "42");
    // The flagged type finds the property but has no setter to call, so the store fails with the
    // same message as on a type that lacks the name.
    EXPECT_RAISES(qx_store_attr(new_thing(&accessor_thing_type), QX_QSTR_value, I(1)), qx_type_AttributeError,
                  "can't set attribute 'value'");
    EXPECT_RAISES(qx_store_attr(I(1), QX_QSTR_value, I(1)), qx_type_AttributeError, "can't set attribute 'value'");
    EXPECT_RAISES(qx_load_attr(I(1), QX_QSTR_value), qx_type_AttributeError, "'int' object has no attribute 'value'");
    EXPECT_RAISES(qx_load_attr(QX_OBJ_FROM_PTR(&qx_type_list), QX_QSTR_value), qx_type_AttributeError,
                  "type object 'list' has no attribute 'value'");
}

TEST_F(RuntimeTest, ProtectedLoadSwallowsOnlyWhatItMay) {
    // Both slots start out non-null, so a null afterwards shows that the call cleared them.
    qx_obj_t dest[2] = {I(1), I(1)};
    qx_load_method_protected(I(1), QX_QSTR_value, dest, false);
    EXPECT_EQ(dest[0], QX_OBJ_NULL);
    // A getter that raises something else: only catch_all swallows it.
    qx_obj_t bad_prop = call_type(&qx_type_property, {QX_OBJ_FROM_PTR(&raise_value_error_obj)});
    qx_obj_t dict = qx_obj_new_dict(0);
    qx_obj_dict_store(dict, S("p"), bad_prop);
    // Calling type with a name, bases and a dict builds a class as a class statement would, which
    // puts the failing getter on its instances.
    qx_obj_t cls = call_type(&qx_type_type, {S("C"), T({}), dict});
    qx_obj_t inst = qx_call_function_0(cls);
    EXPECT_EQ(catch_raise([&] { qx_load_method_protected(inst, qstr_from_str("p"), dest, false); }).type,
              &qx_type_ValueError);
    // A null type from catch_raise means that nothing was raised. The failed look-up then shows as
    // a null first slot, just like a missing attribute.
    EXPECT_EQ(catch_raise([&] { qx_load_method_protected(inst, qstr_from_str("p"), dest, true); }).type, nullptr);
    EXPECT_EQ(dest[0], QX_OBJ_NULL);
}

TEST_F(RuntimeTest, CallsWithStarArguments) {
    qx_obj_t d = qx_obj_new_dict(0);
    qx_obj_dict_store(d, S("a"), I(1));
    // No fields are needed, because both of the type's methods ignore self.
    qx_obj_t mapping = qx_obj_malloc<qx_obj_base_t>(&mapping_type);
    // An iterable without a length makes the array grow past its first size.
    qx_obj_t unsized = qx_getiter(L({I(0), I(1), I(2), I(3), I(4), I(5), I(6), I(7), I(8), I(9)}), nullptr);
    struct {
        var_call_t call;
        qx_uint_t stars;
        const char* expected;
    } cases[] = {
        {{{range(3), QX_OBJ_NULL, d}, 1, 1}, 0b1, "0 1 2 a=1 "},
        {{{I(9), T({I(1), I(2)}), L({I(3)})}, 3, 0}, 0b110, "9 1 2 3 "},
        {{{I(9), T({I(1)}), S("b"), I(2)}, 2, 1}, 0b00, "9 (1,) b=2 "},
        {{{QX_OBJ_NULL, mapping}, 0, 1}, 0, "k1=('k1',) k2=('k2',) "},
        {{{unsized}, 1, 0}, 0b1, "0 1 2 3 4 5 6 7 8 9 "},
        {{{I(1), L({})}, 2, 0}, 0b10, "1 "},
    };
    // In the first case bit 0 expands range(3) into 0 1 2, and the null key expands d into a=1. In
    // the third no bit is set, so the tuple arrives whole as (1,).
    for (auto& c : cases) {
        call_var(c.call, c.stars);
        EXPECT_EQ(received, c.expected);
        // The argument array must be released after each call, including the one that had to grow.
        // Usage left above zero would add up from case to case.
        EXPECT_EQ(qx_pystack_usage(), 0u) << c.expected;
    }
    qx_obj_t bad = qx_obj_new_dict(0);
    qx_obj_dict_store(bad, I(1), I(2));
    // Keys of a ** mapping must be strings, so the int key 1 is rejected.
    EXPECT_EQ(catch_raise([&] { call_var({{QX_OBJ_NULL, bad}, 0, 1}, 0); }).type, &qx_type_TypeError);
    EXPECT_RAISES(call_var({{I(1)}, 1, 0}, 0b1), qx_type_TypeError, "'int' object isn't iterable");
}

TEST_F(RuntimeTest, PlainCalls) {
    qx_obj_t pair[4] = {recorder(), I(7), I(8), I(9)};
    // The count of 2 leaves out self: the slot after the function holds 7 and is passed along in
    // front of 8 and 9.
    qx_call_method_n_kw(2, 0, pair);
    EXPECT_EQ(received, "7 8 9 ");
    // A null in the self slot means there is no self, and the arguments then start at 8.
    pair[1] = QX_OBJ_NULL;
    qx_call_method_n_kw(2, 0, pair);
    EXPECT_EQ(received, "8 9 ");
    EXPECT_RAISES(qx_call_function_0(I(3)), qx_type_TypeError, "'int' object isn't callable");
    EXPECT_RAISES(qx_call_function_0(QX_OBJ_FROM_PTR(&qx_type_int)), qx_type_TypeError,
                  "can't create 'int' instances");

    // The protected call turns an exception into a null result and prints it, so the caller needs
    // no handler of its own. The exact comparison below also shows that no other output was
    // written.
    EXPECT_EQ(qx_call_function_1_protected(QX_OBJ_FROM_PTR(&raise_value_error_obj), I(4)), QX_OBJ_NULL);
    EXPECT_EQ(plat_output, "ValueError: too many values to unpack (expected 4)\n");
    EXPECT_EQ(qx_call_function_1_protected(QX_OBJ_FROM_PTR(&thing_value_obj), I(4)), I(42));
}

TEST_F(RuntimeTest, Unpacking) {
    // An iterator can be consumed just once, so it serves a single case in the table.
    qx_obj_t iter1 = qx_getiter(L({I(1)}), nullptr);
    struct {
        qx_obj_t seq;
        size_t n;
        bool starred;  // n = n_left | n_right << 8
        const char* expected;  // the items, or the ValueError message
    } cases[] = {
        {T({I(1), I(2)}), 2, false, "1 2 "},
        {range(3), 3, false, "0 1 2 "},
        {L({I(1)}), 2, false, "need more than 1 values to unpack"},
        {T({I(1), I(2), I(3)}), 2, false, "too many values to unpack (expected 2)"},
        {range(3), 2, false, "too many values to unpack (expected 2)"},
        {range(1), 2, false, "need more than 1 values to unpack"},
        {L({I(1), I(2), I(3), I(4)}), 1 | 1 << 8, true, "1 [2, 3] 4 "},
        {T({I(1), I(2)}), 1 | 1 << 8, true, "1 [] 2 "},
        {range(5), 2 | 1 << 8, true, "0 1 [2, 3] 4 "},
        {range(2), 0 | 2 << 8, true, "[] 0 1 "},
        {iter1, 1 | 1 << 8, true, "need more than 1 values to unpack"},
        {T({I(1)}), 1 | 1 << 8, true, "need more than 1 values to unpack"},
        {range(1), 2, true, "need more than 1 values to unpack"},
    };
    for (auto& c : cases) {
        qx_obj_t items[8];
        // A starred target needs one extra slot for the list of leftovers. With 2 | 1 << 8 that is
        // 2 on the left, 1 on the right and the list, so 4 slots.
        size_t count = c.starred ? (c.n & 0xff) + (c.n >> 8) + 1 : c.n;
        raised_t r = catch_raise([&] {
            if (c.starred) {
                qx_unpack_ex(c.seq, c.n, items);
            } else {
                qx_unpack_sequence(c.seq, c.n, items);
            }
        });
        // The items are read only if nothing was raised, since a failed unpacking may have left
        // slots unset. The "need more than" number is how many values were found, while "expected"
        // gives how many were asked for.
        EXPECT_EQ(r.type == nullptr ? items_of(items, count) : r.message, c.expected) << c.expected;
        EXPECT_TRUE(r.type == nullptr || r.type == &qx_type_ValueError);
    }
}

TEST_F(RuntimeTest, IterationProtocol) {
    // A __next__ method's StopIteration ends the loop and keeps its value.
    qx_obj_t it = countdown(2);
    EXPECT_EQ(qx_iternext(it), I(2));
    EXPECT_EQ(qx_iternext(it), I(1));
    // The end is signalled by null, and the value carried by StopIteration is kept in the thread
    // state. It has to be read before another iteration replaces it.
    EXPECT_EQ(qx_iternext(it), QX_OBJ_NULL);
    EXPECT_EQ(QX_STATE_THREAD(stop_iteration_arg), I(5));
    // The variant that allows raising lets the method's StopIteration through instead of turning
    // it into null.
    EXPECT_EQ(catch_raise([&] { qx_iternext_allow_raise(it); }).type, &qx_type_StopIteration);

    EXPECT_RAISES(qx_getiter(I(1), nullptr), qx_type_TypeError, "'int' object isn't iterable");
    // A list can be iterated but isn't an iterator itself, so qx_getiter has to come first.
    EXPECT_RAISES(qx_iternext(L({})), qx_type_TypeError, "'list' object isn't an iterator");

    // A lent buffer holds a simple iterator; the list iterator is its own.
    qx_obj_iter_buf_t buf;
    qx_obj_t lent = qx_getiter(L({I(4)}), &buf);
    // The iterator is built inside buf and not on the heap, so buf must outlive its use.
    EXPECT_EQ(lent, QX_OBJ_FROM_PTR(&buf));
    // Asking an iterator for its iterator returns the same object, so no second buffer is needed.
    EXPECT_EQ(qx_getiter(lent, nullptr), lent);
    EXPECT_EQ(qx_iternext(lent), I(4));
    EXPECT_EQ(qx_iternext(lent), QX_OBJ_NULL);
}

TEST_F(RuntimeTest, RaiseObjects) {
    // A class is accepted as well as an instance: it is called without arguments to make the
    // exception.
    EXPECT_EQ(qx_obj_get_type(qx_make_raise_obj(QX_OBJ_FROM_PTR(&qx_type_ValueError))), &qx_type_ValueError);
    // The TypeError is returned as the object to raise, not raised here, which is why no catch is
    // needed.
    qx_obj_t e = qx_make_raise_obj(I(1));
    EXPECT_EQ(qx_obj_get_type(e), &qx_type_TypeError);
    EXPECT_EQ(exception_text(e), "exceptions must derive from BaseException");
}
