// glintra_write.glintra_write(digitalinout, buf): checks its arguments and
// hands the bytes to the implementation.
#include "shared-bindings/glintra_write/__init__.h"

#include "py/argcheck.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objmodule.h"
#include "py/runtime.h"

namespace {

// Adapts a single Python call to common_hal_glintra_write. The first argument must be a
// DigitalInOut that has not been deinitialised and the second an object with a readable buffer;
// both are checked before any byte is sent.
qx_obj_t glintra_write_glintra_write(qx_obj_t digitalinout_obj, qx_obj_t buf) {
    qx_arg_validate_type(digitalinout_obj, &digitalio_digitalinout_type, QX_QSTR_digitalinout);
    // Relies on the type check just above: without it, another object's memory would be read as a
    // DigitalInOut.
    auto* digitalinout = static_cast<digitalio_digitalinout_obj_t*>(QX_OBJ_TO_PTR(digitalinout_obj));
    if (common_hal_digitalio_digitalinout_deinited(digitalinout)) {
        raise_deinited_error();
    }
    qx_buffer_info_t info;
    qx_get_buffer_raise(buf, &info, QX_BUFFER_READ);
    // Passes the caller's memory directly, without a copy; an empty buffer arrives as length 0.
    common_hal_glintra_write(digitalinout, static_cast<const uint8_t*>(info.buf), info.len);
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_2(glintra_write_glintra_write_obj, glintra_write_glintra_write);

const qx_rom_map_elem_t glintra_write_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_glintra_write)},
    {QX_ROM_QSTR(QX_QSTR_glintra_write), QX_ROM_PTR(&glintra_write_glintra_write_obj)},
};
QX_DEFINE_CONST_DICT(glintra_write_globals, glintra_write_globals_table);

}  // namespace

QX_DEFINE_CONST_MODULE(glintra_write_module, glintra_write_globals);
