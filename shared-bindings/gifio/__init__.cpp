// The gifio module: the writer and the on-disk player.
#include "shared-bindings/gifio/__init__.h"

#include "py/objdict.h"
#include "py/objmodule.h"

namespace {

const qx_rom_map_elem_t gifio_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_gifio)},
    {QX_ROM_QSTR(QX_QSTR_GifWriter), QX_ROM_PTR(&gifio_gifwriter_type)},
    {QX_ROM_QSTR(QX_QSTR_OnDiskGif), QX_ROM_PTR(&gifio_ondiskgif_type)},
};
QX_DEFINE_CONST_DICT(gifio_globals, gifio_globals_table);

}  // namespace

QX_DEFINE_CONST_MODULE(gifio_module, gifio_globals);
