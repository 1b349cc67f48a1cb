// The analogio module: analog inputs (and outputs, which this chip lacks).
#include "shared-bindings/analogio/__init__.h"

#include "py/objdict.h"
#include "py/objmodule.h"
#include "shared-bindings/analogio/AnalogIn.h"
#include "shared-bindings/analogio/AnalogOut.h"

namespace {

// Ties the module's Python names to the two type objects defined beside it; the table is constant
// data that points straight at them, so both types must have external linkage.
const qx_rom_map_elem_t analogio_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_analogio)},
    {QX_ROM_QSTR(QX_QSTR_AnalogIn), QX_ROM_PTR(&analogio_analogin_type)},
    {QX_ROM_QSTR(QX_QSTR_AnalogOut), QX_ROM_PTR(&analogio_analogout_type)},
};
QX_DEFINE_CONST_DICT(analogio_globals, analogio_globals_table);

}  // namespace

QX_DEFINE_CONST_MODULE(analogio_module, analogio_globals);
