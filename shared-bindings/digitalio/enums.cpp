/*
 * Direction, DriveMode and Pull. Each member is its own constant object, so
 * a member is known by identity and prints as digitalio.Class.MEMBER.
 */
#include "shared-bindings/digitalio/enums.h"

#include "py/objdict.h"
#include "py/raise.h"
#include "py/runtime.h"
#include "shared-bindings/util.h"
#include "supervisor/shared/translate/translate.h"

// Converts between the C++ enum values and the Python member objects. The digitalio_*_obj
// functions go from a value to its member, and for drive mode and pull the validate functions go
// back by comparing addresses. The same few objects serve the name tables used for printing, the
// locals tables used for attribute lookup, and the conversions, so a new member has to be added to
// each of them.
constinit const digitalio_member_obj_t digitalio_direction_input_obj = {{&digitalio_direction_type}};
constinit const digitalio_member_obj_t digitalio_direction_output_obj = {{&digitalio_direction_type}};
constinit const digitalio_member_obj_t digitalio_drive_mode_push_pull_obj = {{&digitalio_drive_mode_type}};
constinit const digitalio_member_obj_t digitalio_drive_mode_open_drain_obj = {{&digitalio_drive_mode_type}};
constinit const digitalio_member_obj_t digitalio_pull_up_obj = {{&digitalio_pull_type}};
constinit const digitalio_member_obj_t digitalio_pull_down_obj = {{&digitalio_pull_type}};

namespace {

// A member object holds only its type, so its name has to be found by looking up its address in a
// table such as this one.
constexpr tn_named_member direction_members[] = {{&digitalio_direction_input_obj, QX_QSTR_INPUT},
                                                 {&digitalio_direction_output_obj, QX_QSTR_OUTPUT}};
constexpr tn_named_member drive_mode_members[] = {{&digitalio_drive_mode_push_pull_obj, QX_QSTR_PUSH_PULL},
                                                  {&digitalio_drive_mode_open_drain_obj, QX_QSTR_OPEN_DRAIN}};
constexpr tn_named_member pull_members[] = {{&digitalio_pull_up_obj, QX_QSTR_UP},
                                            {&digitalio_pull_down_obj, QX_QSTR_DOWN}};

void direction_print(const qx_print_t* print, qx_obj_t self, qx_print_kind_t) {
    // The 2 is the number of rows in direction_members and must change with the table; the two
    // print functions below follow the same rule.
    print_named_member(print, QX_QSTR_digitalio, self, direction_members, 2);
}

void drive_mode_print(const qx_print_t* print, qx_obj_t self, qx_print_kind_t) {
    print_named_member(print, QX_QSTR_digitalio, self, drive_mode_members, 2);
}

void pull_print(const qx_print_t* print, qx_obj_t self, qx_print_kind_t) {
    print_named_member(print, QX_QSTR_digitalio, self, pull_members, 2);
}

constexpr qx_rom_map_elem_t direction_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_INPUT), QX_ROM_PTR(&digitalio_direction_input_obj)},
    {QX_ROM_QSTR(QX_QSTR_OUTPUT), QX_ROM_PTR(&digitalio_direction_output_obj)},
};
QX_DEFINE_CONST_DICT(direction_locals, direction_locals_table);

constexpr qx_rom_map_elem_t drive_mode_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_PUSH_PULL), QX_ROM_PTR(&digitalio_drive_mode_push_pull_obj)},
    {QX_ROM_QSTR(QX_QSTR_OPEN_DRAIN), QX_ROM_PTR(&digitalio_drive_mode_open_drain_obj)},
};
QX_DEFINE_CONST_DICT(drive_mode_locals, drive_mode_locals_table);

// PULL_NONE has no row because Python code uses None for it, as validate_pull and
// digitalio_pull_obj both do.
constexpr qx_rom_map_elem_t pull_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_UP), QX_ROM_PTR(&digitalio_pull_up_obj)},
    {QX_ROM_QSTR(QX_QSTR_DOWN), QX_ROM_PTR(&digitalio_pull_down_obj)},
};
QX_DEFINE_CONST_DICT(pull_locals, pull_locals_table);

// Drops const only to fit the return type. The members are const objects, so writing through the
// result would be undefined behaviour.
qx_obj_t as_obj(const digitalio_member_obj_t& member) {
    return const_cast<digitalio_member_obj_t*>(&member);
}

}  // namespace

// No make_new slot is given, here or in the two types below: comparison by identity relies on the
// members above being the only instances.
QX_DEFINE_CONST_OBJ_TYPE(digitalio_direction_type, QX_QSTR_Direction, 0, QX_SLOT(print, direction_print),
                         QX_SLOT(locals_dict, &direction_locals));
QX_DEFINE_CONST_OBJ_TYPE(digitalio_drive_mode_type, QX_QSTR_DriveMode, 0, QX_SLOT(print, drive_mode_print),
                         QX_SLOT(locals_dict, &drive_mode_locals));
QX_DEFINE_CONST_OBJ_TYPE(digitalio_pull_type, QX_QSTR_Pull, 0, QX_SLOT(print, pull_print),
                         QX_SLOT(locals_dict, &pull_locals));

// Any value other than DIRECTION_OUTPUT yields the INPUT member.
qx_obj_t digitalio_direction_obj(digitalio_direction_t direction) {
    return as_obj(direction == DIRECTION_OUTPUT ? digitalio_direction_output_obj : digitalio_direction_input_obj);
}

qx_obj_t digitalio_drive_mode_obj(digitalio_drive_mode_t mode) {
    return as_obj(mode == DRIVE_MODE_OPEN_DRAIN ? digitalio_drive_mode_open_drain_obj
                                                : digitalio_drive_mode_push_pull_obj);
}

qx_obj_t digitalio_pull_obj(digitalio_pull_t pull) {
    // None must be split off first, since the choice below knows only two members and would answer
    // DOWN for PULL_NONE.
    if (pull == PULL_NONE) {
        return qx_const_none;
    }
    return as_obj(pull == PULL_UP ? digitalio_pull_up_obj : digitalio_pull_down_obj);
}

// Accepts only the two member objects themselves. None is refused as well, so a caller with an
// optional drive mode must deal with None beforehand.
digitalio_drive_mode_t validate_drive_mode(qx_obj_t obj) {
    if (obj == &digitalio_drive_mode_push_pull_obj) {
        return DRIVE_MODE_PUSH_PULL;
    }
    if (obj == &digitalio_drive_mode_open_drain_obj) {
        return DRIVE_MODE_OPEN_DRAIN;
    }
    qx_raise_ValueError_varg(QX_ERROR_TEXT("Invalid %q"), QX_QSTR_drive_mode);
}

digitalio_pull_t validate_pull(qx_obj_t obj) {
    if (obj == qx_const_none) {
        return PULL_NONE;
    }
    if (obj == &digitalio_pull_up_obj) {
        return PULL_UP;
    }
    if (obj == &digitalio_pull_down_obj) {
        return PULL_DOWN;
    }
    // The last name is the type of the refused object: passing the integer 1 reports that pull
    // must be of type Pull or None, not int.
    qx_raise_TypeError_varg(QX_ERROR_TEXT("%q must be of type %q or %q, not %q"), QX_QSTR_pull, QX_QSTR_Pull,
                            QX_QSTR_None, static_cast<qstr>(qx_obj_get_type(obj)->name));
}
