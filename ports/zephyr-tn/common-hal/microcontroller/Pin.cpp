/*
 * The chip's 48 GPIO lines as pin objects, each holding its module package
 * pin, and the microcontroller.pin module that names them.
 */
#include "ports/zephyr-tn/internal-modules/iobroker.h"
#include "py/objdict.h"
#include "py/objmodule.h"
#include "shared-bindings/microcontroller/Pin.h"

// Ties each GPIO line, named by port and line number, to the number of the module package pin it
// comes out on. Each object is a type header plus that number, and the number is what the rest of
// the port passes to the pin broker, both to claim a line and to ask whether it is taken. The name
// table below points at these same objects, so a program that looks up P0_04 gets the object whose
// package pin is 20. The objects are const and hold no claim state; that is the broker's.
constinit const mcu_pin_obj_t pin_P0_00 = {{&mcu_pin_type}, 17};
constinit const mcu_pin_obj_t pin_P0_01 = {{&mcu_pin_type}, 18};
constinit const mcu_pin_obj_t pin_P0_02 = {{&mcu_pin_type}, 11};
constinit const mcu_pin_obj_t pin_P0_03 = {{&mcu_pin_type}, 9};
// From here to P0_08 the package pins run in step with the line numbers, 20 to 24. That is local
// luck and not a rule: P0_09 jumps to 52, so a package pin can't be computed from a line number
// and has to be listed.
constinit const mcu_pin_obj_t pin_P0_04 = {{&mcu_pin_type}, 20};
constinit const mcu_pin_obj_t pin_P0_05 = {{&mcu_pin_type}, 21};
constinit const mcu_pin_obj_t pin_P0_06 = {{&mcu_pin_type}, 22};
constinit const mcu_pin_obj_t pin_P0_07 = {{&mcu_pin_type}, 23};
constinit const mcu_pin_obj_t pin_P0_08 = {{&mcu_pin_type}, 24};
constinit const mcu_pin_obj_t pin_P0_09 = {{&mcu_pin_type}, 52};
constinit const mcu_pin_obj_t pin_P0_10 = {{&mcu_pin_type}, 54};
constinit const mcu_pin_obj_t pin_P0_11 = {{&mcu_pin_type}, 27};
constinit const mcu_pin_obj_t pin_P0_12 = {{&mcu_pin_type}, 29};
// Neighbouring lines can sit in swapped order on the package: P0_13 is 37 and P0_14 is 36, and the
// next two pairs swap likewise. Sorting these values would send signals to the wrong pads.
constinit const mcu_pin_obj_t pin_P0_13 = {{&mcu_pin_type}, 37};
constinit const mcu_pin_obj_t pin_P0_14 = {{&mcu_pin_type}, 36};
constinit const mcu_pin_obj_t pin_P0_15 = {{&mcu_pin_type}, 39};
constinit const mcu_pin_obj_t pin_P0_16 = {{&mcu_pin_type}, 38};
constinit const mcu_pin_obj_t pin_P0_17 = {{&mcu_pin_type}, 41};
constinit const mcu_pin_obj_t pin_P0_18 = {{&mcu_pin_type}, 40};
constinit const mcu_pin_obj_t pin_P0_19 = {{&mcu_pin_type}, 42};
constinit const mcu_pin_obj_t pin_P0_20 = {{&mcu_pin_type}, 44};
constinit const mcu_pin_obj_t pin_P0_21 = {{&mcu_pin_type}, 43};
constinit const mcu_pin_obj_t pin_P0_22 = {{&mcu_pin_type}, 46};
constinit const mcu_pin_obj_t pin_P0_23 = {{&mcu_pin_type}, 45};
constinit const mcu_pin_obj_t pin_P0_24 = {{&mcu_pin_type}, 48};
constinit const mcu_pin_obj_t pin_P0_25 = {{&mcu_pin_type}, 49};
// Package order also ignores line order over longer distances: 19 lies between P0_01 on 18 and
// P0_04 on 20.
constinit const mcu_pin_obj_t pin_P0_26 = {{&mcu_pin_type}, 19};
constinit const mcu_pin_obj_t pin_P0_27 = {{&mcu_pin_type}, 16};
constinit const mcu_pin_obj_t pin_P0_28 = {{&mcu_pin_type}, 13};
constinit const mcu_pin_obj_t pin_P0_29 = {{&mcu_pin_type}, 10};
constinit const mcu_pin_obj_t pin_P0_30 = {{&mcu_pin_type}, 14};
constinit const mcu_pin_obj_t pin_P0_31 = {{&mcu_pin_type}, 12};
// Port 1 continues in the same number space as port 0, so a package pin alone identifies a line.
// No number may occur twice across both ports, or two pin objects would share one claim in the
// broker.
constinit const mcu_pin_obj_t pin_P1_00 = {{&mcu_pin_type}, 47};
constinit const mcu_pin_obj_t pin_P1_01 = {{&mcu_pin_type}, 61};
constinit const mcu_pin_obj_t pin_P1_02 = {{&mcu_pin_type}, 50};
constinit const mcu_pin_obj_t pin_P1_03 = {{&mcu_pin_type}, 60};
constinit const mcu_pin_obj_t pin_P1_04 = {{&mcu_pin_type}, 56};
constinit const mcu_pin_obj_t pin_P1_05 = {{&mcu_pin_type}, 59};
constinit const mcu_pin_obj_t pin_P1_06 = {{&mcu_pin_type}, 57};
constinit const mcu_pin_obj_t pin_P1_07 = {{&mcu_pin_type}, 58};
// 25 and 26 carry on from P0_08 on 24, and P0_11 follows on 27, so a run of package pins can cross
// from one port to the other.
constinit const mcu_pin_obj_t pin_P1_08 = {{&mcu_pin_type}, 25};
constinit const mcu_pin_obj_t pin_P1_09 = {{&mcu_pin_type}, 26};
// The last six lines take 3 to 8, the lowest numbers used here.
constinit const mcu_pin_obj_t pin_P1_10 = {{&mcu_pin_type}, 3};
constinit const mcu_pin_obj_t pin_P1_11 = {{&mcu_pin_type}, 4};
constinit const mcu_pin_obj_t pin_P1_12 = {{&mcu_pin_type}, 5};
constinit const mcu_pin_obj_t pin_P1_13 = {{&mcu_pin_type}, 6};
constinit const mcu_pin_obj_t pin_P1_14 = {{&mcu_pin_type}, 7};
constinit const mcu_pin_obj_t pin_P1_15 = {{&mcu_pin_type}, 8};

namespace {

// Maps the names a program sees to the objects above. A line needs both its object and its row
// here: without the row it still works for C++ code that uses the object, but can't be found by
// name. The table is constexpr, so each row must be a constant expression, which the address of a
// namespace-scope object is.
constexpr qx_rom_map_elem_t mcu_pin_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_pin)},
    {QX_ROM_QSTR(QX_QSTR_P0_00), QX_ROM_PTR(&pin_P0_00)},
    {QX_ROM_QSTR(QX_QSTR_P0_01), QX_ROM_PTR(&pin_P0_01)},
    {QX_ROM_QSTR(QX_QSTR_P0_02), QX_ROM_PTR(&pin_P0_02)},
    {QX_ROM_QSTR(QX_QSTR_P0_03), QX_ROM_PTR(&pin_P0_03)},
    {QX_ROM_QSTR(QX_QSTR_P0_04), QX_ROM_PTR(&pin_P0_04)},
    {QX_ROM_QSTR(QX_QSTR_P0_05), QX_ROM_PTR(&pin_P0_05)},
    {QX_ROM_QSTR(QX_QSTR_P0_06), QX_ROM_PTR(&pin_P0_06)},
    {QX_ROM_QSTR(QX_QSTR_P0_07), QX_ROM_PTR(&pin_P0_07)},
    {QX_ROM_QSTR(QX_QSTR_P0_08), QX_ROM_PTR(&pin_P0_08)},
    {QX_ROM_QSTR(QX_QSTR_P0_09), QX_ROM_PTR(&pin_P0_09)},
    {QX_ROM_QSTR(QX_QSTR_P0_10), QX_ROM_PTR(&pin_P0_10)},
    {QX_ROM_QSTR(QX_QSTR_P0_11), QX_ROM_PTR(&pin_P0_11)},
    {QX_ROM_QSTR(QX_QSTR_P0_12), QX_ROM_PTR(&pin_P0_12)},
    {QX_ROM_QSTR(QX_QSTR_P0_13), QX_ROM_PTR(&pin_P0_13)},
    {QX_ROM_QSTR(QX_QSTR_P0_14), QX_ROM_PTR(&pin_P0_14)},
    {QX_ROM_QSTR(QX_QSTR_P0_15), QX_ROM_PTR(&pin_P0_15)},
    {QX_ROM_QSTR(QX_QSTR_P0_16), QX_ROM_PTR(&pin_P0_16)},
    {QX_ROM_QSTR(QX_QSTR_P0_17), QX_ROM_PTR(&pin_P0_17)},
    {QX_ROM_QSTR(QX_QSTR_P0_18), QX_ROM_PTR(&pin_P0_18)},
    {QX_ROM_QSTR(QX_QSTR_P0_19), QX_ROM_PTR(&pin_P0_19)},
    {QX_ROM_QSTR(QX_QSTR_P0_20), QX_ROM_PTR(&pin_P0_20)},
    {QX_ROM_QSTR(QX_QSTR_P0_21), QX_ROM_PTR(&pin_P0_21)},
    {QX_ROM_QSTR(QX_QSTR_P0_22), QX_ROM_PTR(&pin_P0_22)},
    {QX_ROM_QSTR(QX_QSTR_P0_23), QX_ROM_PTR(&pin_P0_23)},
    {QX_ROM_QSTR(QX_QSTR_P0_24), QX_ROM_PTR(&pin_P0_24)},
    {QX_ROM_QSTR(QX_QSTR_P0_25), QX_ROM_PTR(&pin_P0_25)},
    {QX_ROM_QSTR(QX_QSTR_P0_26), QX_ROM_PTR(&pin_P0_26)},
    {QX_ROM_QSTR(QX_QSTR_P0_27), QX_ROM_PTR(&pin_P0_27)},
    {QX_ROM_QSTR(QX_QSTR_P0_28), QX_ROM_PTR(&pin_P0_28)},
    {QX_ROM_QSTR(QX_QSTR_P0_29), QX_ROM_PTR(&pin_P0_29)},
    {QX_ROM_QSTR(QX_QSTR_P0_30), QX_ROM_PTR(&pin_P0_30)},
    {QX_ROM_QSTR(QX_QSTR_P0_31), QX_ROM_PTR(&pin_P0_31)},
    {QX_ROM_QSTR(QX_QSTR_P1_00), QX_ROM_PTR(&pin_P1_00)},
    {QX_ROM_QSTR(QX_QSTR_P1_01), QX_ROM_PTR(&pin_P1_01)},
    {QX_ROM_QSTR(QX_QSTR_P1_02), QX_ROM_PTR(&pin_P1_02)},
    {QX_ROM_QSTR(QX_QSTR_P1_03), QX_ROM_PTR(&pin_P1_03)},
    {QX_ROM_QSTR(QX_QSTR_P1_04), QX_ROM_PTR(&pin_P1_04)},
    {QX_ROM_QSTR(QX_QSTR_P1_05), QX_ROM_PTR(&pin_P1_05)},
    {QX_ROM_QSTR(QX_QSTR_P1_06), QX_ROM_PTR(&pin_P1_06)},
    {QX_ROM_QSTR(QX_QSTR_P1_07), QX_ROM_PTR(&pin_P1_07)},
    {QX_ROM_QSTR(QX_QSTR_P1_08), QX_ROM_PTR(&pin_P1_08)},
    {QX_ROM_QSTR(QX_QSTR_P1_09), QX_ROM_PTR(&pin_P1_09)},
    {QX_ROM_QSTR(QX_QSTR_P1_10), QX_ROM_PTR(&pin_P1_10)},
    {QX_ROM_QSTR(QX_QSTR_P1_11), QX_ROM_PTR(&pin_P1_11)},
    {QX_ROM_QSTR(QX_QSTR_P1_12), QX_ROM_PTR(&pin_P1_12)},
    {QX_ROM_QSTR(QX_QSTR_P1_13), QX_ROM_PTR(&pin_P1_13)},
    {QX_ROM_QSTR(QX_QSTR_P1_14), QX_ROM_PTR(&pin_P1_14)},
    {QX_ROM_QSTR(QX_QSTR_P1_15), QX_ROM_PTR(&pin_P1_15)},
};

}  // namespace

// Wraps the table as a constant dictionary, which the next line makes the globals of the module;
// the order table, dictionary, module is needed as each refers to the one before.
QX_DEFINE_CONST_DICT(mcu_pin_globals, mcu_pin_globals_table);
QX_DEFINE_CONST_MODULE(mcu_pin_module, mcu_pin_globals);

// Asks the broker by package pin, so a claim made through any driver that uses the broker counts.
// A null pin means no pin was given and is reported as free, which also keeps the dereference from
// being reached.
bool common_hal_mcu_pin_is_free(const mcu_pin_obj_t* pin) {
    return pin == nullptr || !iobroker_pin_in_use(pin->package_pin);
}
