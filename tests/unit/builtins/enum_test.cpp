// Product enum members and the forwarding methods of the mapping and set types.
#include "builtins_fixture.h"
#include "py/builtins_deps.h"
#include "py/enum.h"
#include "py/objset.h"

// A two-member enum type, as a binding module defines one; its members print
// under the module name given to the helper.
extern const qx_obj_type_t test_enum_type;
namespace {
constinit const tn_enum_obj_t member_low = TN_ENUM_MEMBER(test_enum_type, 0, QX_QSTR_min);
constinit const tn_enum_obj_t member_high = TN_ENUM_MEMBER(test_enum_type, 1, QX_QSTR_max);
// Shares value 1 with member_high, so lookups by value meet a duplicate while lookups by object
// still tell the two apart.
constinit const tn_enum_obj_t member_alias = TN_ENUM_MEMBER(test_enum_type, 1, QX_QSTR_sum);
constexpr qx_rom_map_elem_t enum_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_min), QX_ROM_PTR(&member_low)},
    {QX_ROM_QSTR(QX_QSTR_max), QX_ROM_PTR(&member_high)},
    {QX_ROM_QSTR(QX_QSTR_sum), QX_ROM_PTR(&member_alias)},
};
QX_DEFINE_CONST_DICT(enum_locals, enum_locals_table);
// Prints module, type and member names joined by dots: member_high comes out as
// builtins.round.max.
void enum_print(const qx_print_t* print, qx_obj_t o, qx_print_kind_t kind) {
    tn_enum_obj_print_helper(QX_QSTR_builtins, print, o, kind);
}
}  // namespace
// Defined outside the unnamed namespace so that it is the object declared extern above. The
// declaration has to come first because the references form a ring: the members point at the type,
// the type at the locals dict, and the dict at the members.
QX_DEFINE_CONST_OBJ_TYPE(test_enum_type, QX_QSTR_round, 0, QX_SLOT(print, enum_print),
                         QX_SLOT(locals_dict, &enum_locals));

namespace {

using Helpers = BuiltinsTest;

TEST_F(Helpers, EnumMembersByValueAndType) {
    EXPECT_EQ(tn_enum_find(&test_enum_type, 0), QX_OBJ_FROM_PTR(&member_low));
    // Both max and sum hold 1; the lookup has to answer max, which stands first in the table.
    EXPECT_EQ(tn_enum_find(&test_enum_type, 1), QX_OBJ_FROM_PTR(&member_high));
    // No member holds 7, and the answer is None rather than an exception.
    EXPECT_EQ(tn_enum_find(&test_enum_type, 7), qx_const_none);
    EXPECT_EQ(tn_enum_value(&test_enum_type, QX_OBJ_FROM_PTR(&member_alias), QX_QSTR_key), 1);
    // A plain int is refused even though 1 is the value of a member.
    EXPECT_EQ(raised_by([] { tn_enum_value(&test_enum_type, I(1), QX_QSTR_key); }),
              "TypeError: key must be of type round, not int");
    EXPECT_EQ(str_of(QX_OBJ_FROM_PTR(&member_high)), "builtins.round.max");
}

TEST_F(Helpers, ForwardingMethodsReachTheSlots) {
    qx_obj_t d = qx_obj_new_dict(0);
    call(&qx_op_setitem_obj, {d, I(1), I(10)});
    EXPECT_EQ(call(&qx_op_getitem_obj, {d, I(1)}), I(10));
    // Only key 1 was stored, so reading 2 raises and leaves the dict as it was for the delete
    // below.
    EXPECT_EQ(raised_by([&] { call(&qx_op_getitem_obj, {d, I(2)}); }), "KeyError: 2");
    call(&qx_op_delitem_obj, {d, I(1)});
    EXPECT_EQ(repr_of(d), "{}");
    qx_obj_t items[] = {I(3), I(4)};
    qx_obj_t s = qx_obj_new_set(2, items);
    EXPECT_EQ(call(&qx_op_contains_obj, {s, I(4)}), qx_const_true);
    EXPECT_EQ(call(&qx_op_contains_obj, {s, I(5)}), qx_const_false);
}

}  // namespace
