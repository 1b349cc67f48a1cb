// The fourwire module: FourWire.
#include "shared-bindings/fourwire/__init__.h"

#include "py/objdict.h"
#include "py/objmodule.h"
#include "shared-bindings/fourwire/FourWire.h"

namespace {

// Here __name__ matches the name the module is imported by. FourWire is the only class it offers.
const qx_rom_map_elem_t fourwire_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_fourwire)},
    {QX_ROM_QSTR(QX_QSTR_FourWire), QX_ROM_PTR(&fourwire_fourwire_type)},
};
QX_DEFINE_CONST_DICT(fourwire_globals, fourwire_globals_table);

}  // namespace

QX_DEFINE_CONST_MODULE(fourwire_module, fourwire_globals);
