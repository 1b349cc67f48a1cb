// The iterator types, the `__getitem__` iterator and the polymorphic
// iterator's finaliser variant; results are CPython's.
#include "py/objiter.h"
#include "py/objlist.h"
#include "py/objpolyiter.h"
#include "types_fixture.h"

namespace {

class IterTest : public TypesTest {};

// Drains the iterable through the list type, so a one-shot iterator is used up afterwards.
qx_obj_t list_from(qx_obj_t iterable) {
    return call_type(&qx_type_list, {iterable});
}

// Reads both arguments as small integers without checking, so the test must pass nothing else.
qx_obj_t add(qx_obj_t a, qx_obj_t b) {
    return I(QX_OBJ_SMALL_INT_VALUE(a) + QX_OBJ_SMALL_INT_VALUE(b));
}
QX_DEFINE_CONST_FUN_OBJ_2(add_obj, add);

qx_obj_t is_odd(qx_obj_t a) {
    return qx_obj_new_bool(QX_OBJ_SMALL_INT_VALUE(a) & 1);
}
QX_DEFINE_CONST_FUN_OBJ_1(is_odd_obj, is_odd);

// zip and map stop with their shortest input: two numbers against one letter give one pair, and
// three numbers against two give 1 + 10 and 2 + 20. filter with None in place of a function keeps
// the truthy items, which drops the 0.
TEST_F(IterTest, BuiltInIteratorsMatchCPython) {
    struct {
        qx_obj_t it;
        const char* items;
    } cases[] = {
        {call_type(&qx_type_enumerate, {L({S("a"), S("b")}), I(5)}), "[(5, 'a'), (6, 'b')]"},
        {call_type(&qx_type_enumerate, {L({S("a")})}, {S("start"), I(-1)}), "[(-1, 'a')]"},
        {call_type(&qx_type_enumerate, {L({})}, {S("start"), I(3)}), "[]"},
        {call_type(&qx_type_zip, {L({I(1), I(2)}), L({S("a")})}), "[(1, 'a')]"},
        {call_type(&qx_type_zip, {}), "[]"},
        {call_type(&qx_type_map, {QX_OBJ_FROM_PTR(&add_obj), L({I(1), I(2), I(3)}), T({I(10), I(20)})}), "[11, 22]"},
        {call_type(&qx_type_filter, {qx_const_none, L({I(0), I(1), I(2)})}), "[1, 2]"},
        {call_type(&qx_type_filter, {QX_OBJ_FROM_PTR(&is_odd_obj), L({I(1), I(2), I(3)})}), "[1, 3]"},
        {call_type(&qx_type_reversed, {L({I(1), I(2), I(3)})}), "[3, 2, 1]"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(repr(list_from(c.it)), c.items);
    }
    // reversed needs a sequence it can index from the end, so an iterator is refused even when it
    // is empty.
    EXPECT_EQ(catch_raise([] { call_type(&qx_type_reversed, {qx_getiter(L({}), nullptr)}); }).type,
              &qx_type_TypeError);
    EXPECT_RAISES(call_type(&qx_type_map, {QX_OBJ_FROM_PTR(&add_obj)}), qx_type_TypeError,
                  "function missing 1 required positional arguments");
    EXPECT_RAISES(call_type(&qx_type_filter, {qx_const_none}), qx_type_TypeError,
                  "function takes 2 positional arguments but 1 were given");
    EXPECT_RAISES(call_type(&qx_type_enumerate, {}), qx_type_TypeError, "'iterable' argument required");
}

// A sequence that only has __getitem__, ending with the exception the test picks.
const qx_obj_type_t* getitem_end;

// Indexes 0 to 2 give 0, 10 and 20; index 3 raises the type held in getitem_end. No return follows
// the raise because qx_raise_msg does not come back.
qx_obj_t getitem(qx_obj_t self, qx_obj_t index) {
    (void)self;
    qx_int_t i = QX_OBJ_SMALL_INT_VALUE(index);
    if (i < 3) {
        return I(i * 10);
    }
    qx_raise_msg(getitem_end, nullptr);
}
QX_DEFINE_CONST_FUN_OBJ_2(getitem_obj, getitem);

TEST_F(IterTest, GetitemIterationEndsOnIndexErrorOrStopIteration) {
    for (const qx_obj_type_t* end : {&qx_type_IndexError, &qx_type_StopIteration}) {
        getitem_end = end;
        // The iterator is given this buffer to live in, so buf must last until the list has been
        // built. The second slot of method is the self argument, which getitem ignores.
        qx_obj_iter_buf_t buf;
        qx_obj_t method[2] = {QX_OBJ_FROM_PTR(&getitem_obj), qx_const_none};
        EXPECT_EQ(repr(list_from(qx_obj_new_getitem_iter(method, &buf))), "[0, 10, 20]");
    }
    // An exception of another type is a real failure and must reach the caller instead of ending
    // the loop quietly.
    getitem_end = &qx_type_ValueError;
    qx_obj_iter_buf_t buf;
    qx_obj_t method[2] = {QX_OBJ_FROM_PTR(&getitem_obj), qx_const_none};
    EXPECT_EQ(catch_raise([&] { list_from(qx_obj_new_getitem_iter(method, &buf)); }).type, &qx_type_ValueError);
}

int finalised;
qx_obj_t finalise(qx_obj_t) {
    finalised++;
    return qx_const_none;
}
// A null object from iternext means that there are no more items.
qx_obj_t no_items(qx_obj_t) {
    return QX_OBJ_NULL;
}

TEST_F(IterTest, FinaliserIteratorReleasesThroughDel) {
    auto* it = qx_obj_malloc<qx_obj_polymorph_with_finaliser_iter_t>(&qx_type_polymorph_iter_with_finaliser);
    // The object carries its behaviour in these two pointers, so both are set before the first
    // use.
    it->iternext = no_items;
    it->finaliser = finalise;
    finalised = 0;
    EXPECT_EQ(repr(list_from(it)), "[]");
    // Calling the method by hand makes the count independent of when a collection happens. The
    // expected 1 covers the drained loop as well, so reaching the end must not run the finaliser
    // too.
    call_method(it, QX_QSTR___del__, {});
    EXPECT_EQ(finalised, 1);
}

TEST_F(IterTest, ContainersIterateInTheLentBuffer) {
    // A list iterator reads by index, so items appended during the loop are seen.
    qx_obj_t l = L({I(1)});
    qx_obj_iter_buf_t buf;
    qx_obj_t it = qx_getiter(l, &buf);
    // The iterator is the lent buffer itself and must not be used once buf goes out of scope.
    EXPECT_EQ(it, QX_OBJ_FROM_PTR(&buf));
    int n = 0;
    // Item 1 appends 2, item 2 appends 3, and item 3 appends nothing, so three passes are made.
    // The limit of 10 keeps a wrong iterator from looping forever.
    for (qx_obj_t x; (x = qx_iternext(it)) != QX_OBJ_NULL && n < 10; n++) {
        if (QX_OBJ_SMALL_INT_VALUE(x) < 3) {
            qx_obj_list_append(l, I(QX_OBJ_SMALL_INT_VALUE(x) + 1));
        }
    }
    EXPECT_EQ(n, 3);
}

}  // namespace
