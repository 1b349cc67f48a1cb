// The nvm module.
#include "shared-bindings/nvm/__init__.h"

#include "py/objdict.h"
#include "py/objmodule.h"
#include "shared-bindings/nvm/ByteArray.h"

namespace {

// Publishes the ByteArray class under the module's name; the instance scripts use is reached
// through microcontroller.nvm, not through this table.
constexpr qx_rom_map_elem_t nvm_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_nvm)},
    {QX_ROM_QSTR(QX_QSTR_ByteArray), QX_ROM_PTR(&nvm_bytearray_type)},
};
QX_DEFINE_CONST_DICT(nvm_globals, nvm_globals_table);

}  // namespace

QX_DEFINE_CONST_MODULE(nvm_module, nvm_globals);
