// The i2cdisplaybus module: I2CDisplayBus.
#include "shared-bindings/i2cdisplaybus/__init__.h"

#include "py/objdict.h"
#include "py/objmodule.h"
#include "shared-bindings/i2cdisplaybus/I2CDisplayBus.h"

namespace {

// Publishes the bus type to Python: a constant table maps attribute names to objects, a dict wraps
// the table, and the exported module object wraps the dict.
const qx_rom_map_elem_t i2cdisplaybus_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_i2cdisplaybus)},
    {QX_ROM_QSTR(QX_QSTR_I2CDisplayBus), QX_ROM_PTR(&i2cdisplaybus_i2cdisplaybus_type)},
};
QX_DEFINE_CONST_DICT(i2cdisplaybus_globals, i2cdisplaybus_globals_table);

}  // namespace

QX_DEFINE_CONST_MODULE(i2cdisplaybus_module, i2cdisplaybus_globals);
