// The jpegio module: the one class.
#include "shared-bindings/jpegio/__init__.h"

#include "py/objdict.h"
#include "py/objmodule.h"

namespace {

// Ties the module name to its single class through a constant globals table, a dict over it and
// the exported module object.
const qx_rom_map_elem_t jpegio_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_jpegio)},
    {QX_ROM_QSTR(QX_QSTR_JpegDecoder), QX_ROM_PTR(&jpegio_jpegdecoder_type)},
};
QX_DEFINE_CONST_DICT(jpegio_globals, jpegio_globals_table);

}  // namespace

QX_DEFINE_CONST_MODULE(jpegio_module, jpegio_globals);
