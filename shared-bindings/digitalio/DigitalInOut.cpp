/*
 * DigitalInOut's Python face: the argument and state checks and their
 * messages over the port layer. Every use but deinit first checks that the
 * object still holds its line.
 */
#include "shared-bindings/digitalio/DigitalInOut.h"

#include "py/argcheck.h"
#include "py/misc.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objtype.h"
#include "py/raise.h"
#include "py/runtime.h"
#include "shared-bindings/util.h"
#include "supervisor/shared/translate/translate.h"

namespace {

using self_t = digitalio_digitalinout_obj_t;

// The cast alone, with no state check; deinit needs it because it must accept an object that has
// already given up its line.
self_t* native(qx_obj_t self_in) {
    return static_cast<self_t*>(QX_OBJ_TO_PTR(self_in));
}

// The object, refused when it no longer holds its line.
self_t* live(qx_obj_t self_in) {
    self_t* self = native(self_in);
    if (common_hal_digitalio_digitalinout_deinited(self)) {
        raise_deinited_error();
    }
    return self;
}

// Shared by the constructor and the drive_mode setter, which report any result other than
// DIGITALINOUT_OK this way.
[[noreturn]] void raise_pin_in_use() {
    qx_raise_ValueError_varg(QX_ERROR_TEXT("%q in use"), QX_QSTR_Pin);
}

// Guards the properties that have a meaning only for an output. The caller passes the message, and
// must have checked with live() first, because the direction of a de-initialised object tells
// nothing.
void require_output(const self_t* self, qx_rom_error_text_t msg) {
    if (common_hal_digitalio_digitalinout_get_direction(self) != DIRECTION_OUTPUT) {
        qx_raise_AttributeError(msg);
    }
}

// The counterpart for pull, which only an input has. Both guards raise AttributeError, as if the
// attribute did not exist in the present direction.
void require_input(const self_t* self) {
    if (common_hal_digitalio_digitalinout_get_direction(self) != DIRECTION_INPUT) {
        qx_raise_AttributeError(QX_ERROR_TEXT("Pull not used when direction is output."));
    }
}

// Takes exactly one positional argument and no keywords. The pin is validated before the object is
// allocated, so a wrong or busy pin leaves nothing behind.
qx_obj_t digitalinout_make_new(const qx_obj_type_t*, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    qx_arg_check_num_sig(n_args, n_kw, qx_fun_sig(1, 1, false));
    const mcu_pin_obj_t* pin = validate_obj_is_free_pin(args[0], QX_QSTR_pin);
    // Allocated with a finaliser so that the collector runs `__del__`, which is deinit, on an
    // object dropped without one; its line is then given back.
    self_t* self = qx_obj_malloc_with_finaliser<self_t>(&digitalio_digitalinout_type);
    if (common_hal_digitalio_digitalinout_construct(self, pin) != DIGITALINOUT_OK) {
        // A null pin marks the object as de-initialised. The object is still on the heap with its
        // finaliser after the raise, and without this mark the later deinit could release a line
        // this object never obtained.
        self->pin = nullptr;
        raise_pin_in_use();
    }
    return self;
}

// Uses native and not live, so a second call, or the finaliser after an explicit deinit, raises
// nothing.
qx_obj_t digitalinout_deinit_m(qx_obj_t self_in) {
    common_hal_digitalio_digitalinout_deinit(native(self_in));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_1(digitalinout_deinit_obj, digitalinout_deinit_m);

// Entering a `with` block on a de-initialised object raises here, not at the first use inside the
// block.
qx_obj_t digitalinout_enter(qx_obj_t self_in) {
    live(self_in);
    return self_in;
}
QX_DEFINE_CONST_FUN_OBJ_1(digitalinout_enter_obj, digitalinout_enter);

// Without arguments the line becomes a push-pull output driven low. The object is checked before
// the arguments are parsed, so a de-initialised one is reported first.
qx_obj_t digitalinout_switch_to_output_m(size_t n_args, const qx_obj_t* pos, qx_map_t* kw_args) {
    enum { ARG_value, ARG_drive_mode };
    // The rows must stay in the order of the enum above, whose names index the parsed values. The
    // count follows from the array size.
    static constexpr qx_arg_t allowed[] = {
        {QX_QSTR_value, QX_ARG_BOOL, qx_arg_default_bool(false)},
        {QX_QSTR_drive_mode, QX_ARG_OBJ, {QX_ROM_PTR(&digitalio_drive_mode_push_pull_obj)}},
    };
    self_t* self = live(pos[0]);
    qx_arg_val_t args[QX_ARRAY_SIZE(allowed)];
    qx_arg_parse_all(n_args - 1, pos + 1, kw_args, QX_ARRAY_SIZE(allowed), allowed, args);
    // Validated before the port call, so a wrong drive mode raises with the line still in its old
    // state.
    digitalio_drive_mode_t mode = validate_drive_mode(args[ARG_drive_mode].u_obj);
    common_hal_digitalio_digitalinout_switch_to_output(self, args[ARG_value].u_bool, mode);
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_KW(digitalinout_switch_to_output_obj, 1, digitalinout_switch_to_output_m);

// pull may be given by position or by keyword and defaults to None. Like the drive mode above, it
// is validated before the port layer is called.
qx_obj_t digitalinout_switch_to_input_m(size_t n_args, const qx_obj_t* pos, qx_map_t* kw_args) {
    static constexpr qx_arg_t allowed[] = {{QX_QSTR_pull, QX_ARG_OBJ, {QX_ROM_NONE}}};
    self_t* self = live(pos[0]);
    qx_arg_val_t args[1];
    qx_arg_parse_all(n_args - 1, pos + 1, kw_args, 1, allowed, args);
    common_hal_digitalio_digitalinout_switch_to_input(self, validate_pull(args[0].u_obj));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_KW(digitalinout_switch_to_input_obj, 1, digitalinout_switch_to_input_m);

// Translates the port layer's enum value to the matching Direction object, the same kind of object
// the setter compares against.
qx_obj_t digitalinout_get_direction(qx_obj_t self_in) {
    return digitalio_direction_obj(common_hal_digitalio_digitalinout_get_direction(live(self_in)));
}
QX_DEFINE_CONST_FUN_OBJ_1(digitalinout_get_direction_obj, digitalinout_get_direction);

// Assigning a direction is a full switch with default settings, not a change of direction alone.
// An open-drain output that is high and is assigned OUTPUT again becomes push-pull and low; an
// input loses its pull.
qx_obj_t digitalinout_set_direction(qx_obj_t self_in, qx_obj_t value) {
    self_t* self = live(self_in);
    // Compared by address: only the two Direction objects themselves are accepted, and anything
    // else, including a number or None, raises ValueError without touching the line.
    if (value == &digitalio_direction_input_obj) {
        common_hal_digitalio_digitalinout_switch_to_input(self, PULL_NONE);
    } else if (value == &digitalio_direction_output_obj) {
        common_hal_digitalio_digitalinout_switch_to_output(self, false, DRIVE_MODE_PUSH_PULL);
    } else {
        qx_raise_ValueError_varg(QX_ERROR_TEXT("Invalid %q"), QX_QSTR_direction);
    }
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_2(digitalinout_set_direction_obj, digitalinout_set_direction);

// Needs no direction check: value can be read on an input and on an output alike.
qx_obj_t digitalinout_get_value(qx_obj_t self_in) {
    return qx_obj_new_bool(common_hal_digitalio_digitalinout_get_value(live(self_in)));
}
QX_DEFINE_CONST_FUN_OBJ_1(digitalinout_get_value_obj, digitalinout_get_value);

// Writing is refused on an input, so a value cannot be prepared before the switch;
// switch_to_output takes the starting value instead.
qx_obj_t digitalinout_set_value(qx_obj_t self_in, qx_obj_t value) {
    self_t* self = live(self_in);
    if (common_hal_digitalio_digitalinout_get_direction(self) == DIRECTION_INPUT) {
        qx_raise_AttributeError(QX_ERROR_TEXT("Cannot set value when direction is input."));
    }
    // Any object is accepted by its Python truth value, so 2 sets the line high and 0 or None sets
    // it low.
    common_hal_digitalio_digitalinout_set_value(self, qx_obj_is_true(value));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_2(digitalinout_set_value_obj, digitalinout_set_value);

// One place for the text that the drive_mode getter and setter share.
qx_rom_error_text_t drive_mode_unused() {
    return QX_ERROR_TEXT("Drive mode not used when direction is input.");
}

// The direction check comes first, because a drive mode stored while the line is an input
// describes nothing.
qx_obj_t digitalinout_get_drive_mode(qx_obj_t self_in) {
    self_t* self = live(self_in);
    require_output(self, drive_mode_unused());
    return digitalio_drive_mode_obj(common_hal_digitalio_digitalinout_get_drive_mode(self));
}
QX_DEFINE_CONST_FUN_OBJ_1(digitalinout_get_drive_mode_obj, digitalinout_get_drive_mode);

qx_obj_t digitalinout_set_drive_mode(qx_obj_t self_in, qx_obj_t value) {
    self_t* self = live(self_in);
    require_output(self, drive_mode_unused());
    // validate_drive_mode runs as an argument, so a wrong object raises before the port layer is
    // called. A refusal by the port layer itself is reported as the pin being in use.
    if (common_hal_digitalio_digitalinout_set_drive_mode(self, validate_drive_mode(value)) != DIGITALINOUT_OK) {
        raise_pin_in_use();
    }
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_2(digitalinout_set_drive_mode_obj, digitalinout_set_drive_mode);

// Allowed only for an input; an output raises AttributeError instead of answering None.
qx_obj_t digitalinout_get_pull(qx_obj_t self_in) {
    self_t* self = live(self_in);
    require_input(self);
    return digitalio_pull_obj(common_hal_digitalio_digitalinout_get_pull(self));
}
QX_DEFINE_CONST_FUN_OBJ_1(digitalinout_get_pull_obj, digitalinout_get_pull);

qx_obj_t digitalinout_set_pull(qx_obj_t self_in, qx_obj_t value) {
    self_t* self = live(self_in);
    require_input(self);
    // A pull can fail in two ways: an object that is no pull is refused by validate_pull, and a
    // valid one the port layer rejects gives ValueError here. The switch to input does not pass
    // through this check.
    if (common_hal_digitalio_digitalinout_set_pull(self, validate_pull(value)) != DIGITALINOUT_OK) {
        qx_raise_ValueError_varg(QX_ERROR_TEXT("Invalid %q"), QX_QSTR_pull);
    }
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_2(digitalinout_set_pull_obj, digitalinout_set_pull);

// Each property pairs a getter with a setter, and both repeat the live check, so reading or
// assigning any of the four on a de-initialised object raises.
QX_DEFINE_CONST_PROPERTY(digitalinout_direction_obj, QX_ROM_PTR(&digitalinout_get_direction_obj),
                         QX_ROM_PTR(&digitalinout_set_direction_obj));
QX_DEFINE_CONST_PROPERTY(digitalinout_value_obj, QX_ROM_PTR(&digitalinout_get_value_obj),
                         QX_ROM_PTR(&digitalinout_set_value_obj));
QX_DEFINE_CONST_PROPERTY(digitalinout_drive_mode_obj, QX_ROM_PTR(&digitalinout_get_drive_mode_obj),
                         QX_ROM_PTR(&digitalinout_set_drive_mode_obj));
QX_DEFINE_CONST_PROPERTY(digitalinout_pull_obj, QX_ROM_PTR(&digitalinout_get_pull_obj),
                         QX_ROM_PTR(&digitalinout_set_pull_obj));

// deinit and `__del__` share one function object, so explicit release and collection take the same
// path. `__del__` must stay in the table, as the finaliser finds it by that name.
constexpr qx_rom_map_elem_t digitalinout_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_deinit), QX_ROM_PTR(&digitalinout_deinit_obj)},
    {QX_ROM_QSTR(QX_QSTR___del__), QX_ROM_PTR(&digitalinout_deinit_obj)},
    {QX_ROM_QSTR(QX_QSTR___enter__), QX_ROM_PTR(&digitalinout_enter_obj)},
    {QX_ROM_QSTR(QX_QSTR___exit__), QX_ROM_PTR(&default___exit___obj)},
    {QX_ROM_QSTR(QX_QSTR_switch_to_output), QX_ROM_PTR(&digitalinout_switch_to_output_obj)},
    {QX_ROM_QSTR(QX_QSTR_switch_to_input), QX_ROM_PTR(&digitalinout_switch_to_input_obj)},
    {QX_ROM_QSTR(QX_QSTR_direction), QX_ROM_PTR(&digitalinout_direction_obj)},
    {QX_ROM_QSTR(QX_QSTR_value), QX_ROM_PTR(&digitalinout_value_obj)},
    {QX_ROM_QSTR(QX_QSTR_drive_mode), QX_ROM_PTR(&digitalinout_drive_mode_obj)},
    {QX_ROM_QSTR(QX_QSTR_pull), QX_ROM_PTR(&digitalinout_pull_obj)},
};
QX_DEFINE_CONST_DICT(digitalinout_locals, digitalinout_locals_table);

}  // namespace

// The flag tells attribute lookup that the locals hold properties, whose getters and setters have
// to be called; direction, value, drive_mode and pull depend on it.
QX_DEFINE_CONST_OBJ_TYPE(digitalio_digitalinout_type, QX_QSTR_DigitalInOut, QX_TYPE_FLAG_HAS_SPECIAL_ACCESSORS,
                         QX_SLOT(make_new, digitalinout_make_new), QX_SLOT(locals_dict, &digitalinout_locals));
