/*
 * busio.SPI: the hardware SPI bus as blocking calls. Every method but
 * deinit and try_lock refuses a de-initialised bus first; transfers and
 * configure need the lock. A transfer the driver failed raises OSError EIO.
 * A bus built on pins refuses a write without MOSI and a read without MISO,
 * as the bit-banged bus does, instead of clocking a line that is not there.
 */
#include "shared-bindings/busio/SPI.h"

#include "py/argcheck.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objint.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/async_spi/SPI.h"
#include "shared-bindings/busio/spi_args.h"
#include "shared-bindings/util.h"
#include "supervisor/shared/translate/translate.h"

namespace {

busio_spi_obj_t* native(qx_obj_t self) {
    return static_cast<busio_spi_obj_t*>(self);
}

busio_spi_obj_t* checked(qx_obj_t self_in) {
    async_spi_check_usable(&native(self_in)->async_spi);
    return native(self_in);
}

busio_spi_obj_t* locked(qx_obj_t self_in) {
    async_spi_check_locked(&native(self_in)->async_spi);
    return native(self_in);
}

qx_obj_t spi_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t* all_args) {
    enum { ARG_clock, ARG_MOSI, ARG_MISO, ARG_half_duplex };
    static const qx_arg_t allowed_args[] = {
        {QX_QSTR_clock, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_MOSI, QX_ARG_OBJ, {QX_ROM_NONE}},
        {QX_QSTR_MISO, QX_ARG_OBJ, {QX_ROM_NONE}},
        {QX_QSTR_half_duplex, QX_ARG_KW_ONLY | QX_ARG_BOOL, qx_arg_default_bool(false)},
    };
    qx_arg_val_t args[4];
    qx_arg_parse_all_kw_array(n_args, n_kw, all_args, 4, allowed_args, args);
    async_spi_pins_t pins = async_spi_pins_from_args(args, QX_QSTR_mosi, QX_QSTR_miso);
    auto* self = qx_obj_malloc_with_finaliser<busio_spi_obj_t>(type);
    common_hal_busio_spi_construct(self, pins.clock, pins.mosi, pins.miso, args[ARG_half_duplex].u_bool);
    return self;
}

qx_obj_t spi_deinit(qx_obj_t self_in) {
    common_hal_busio_spi_deinit(native(self_in));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_1(spi_deinit_obj, spi_deinit);

qx_obj_t spi_enter(qx_obj_t self_in) {
    checked(self_in);
    return self_in;
}
QX_DEFINE_CONST_FUN_OBJ_1(spi_enter_obj, spi_enter);

qx_obj_t spi_configure(size_t n_args, const qx_obj_t* args, qx_map_t* kw_args) {
    busio_spi_obj_t* self = locked(args[0]);
    spi_settings_t s = spi_settings_from_args(n_args - 1, args + 1, kw_args, 0);
    common_hal_busio_spi_configure(self, s.baudrate, s.polarity, s.phase, s.bits);
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_KW(spi_configure_obj, 1, spi_configure);

qx_obj_t spi_try_lock(qx_obj_t self_in) {
    return qx_obj_new_bool(common_hal_busio_spi_try_lock(native(self_in)));
}
QX_DEFINE_CONST_FUN_OBJ_1(spi_try_lock_obj, spi_try_lock);

qx_obj_t spi_unlock(qx_obj_t self_in) {
    common_hal_busio_spi_unlock(checked(self_in));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_1(spi_unlock_obj, spi_unlock);

qx_obj_t spi_readinto(size_t n_args, const qx_obj_t* args, qx_map_t* kw_args) {
    busio_spi_obj_t* self = locked(args[0]);
    spi_transfer_t t = spi_readinto_from_args(n_args - 1, args + 1, kw_args);
    async_spi_check_lines(&self->async_spi, t);
    spi_check_transfer(common_hal_busio_spi_read(self, t.in, t.len, t.write_value));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_KW(spi_readinto_obj, 1, spi_readinto);

qx_obj_t spi_write(size_t n_args, const qx_obj_t* args, qx_map_t* kw_args) {
    busio_spi_obj_t* self = locked(args[0]);
    spi_transfer_t t = spi_write_from_args(n_args - 1, args + 1, kw_args);
    async_spi_check_lines(&self->async_spi, t);
    spi_check_transfer(common_hal_busio_spi_write(self, t.out, t.len));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_KW(spi_write_obj, 1, spi_write);

qx_obj_t spi_write_readinto(size_t n_args, const qx_obj_t* args, qx_map_t* kw_args) {
    busio_spi_obj_t* self = locked(args[0]);
    spi_transfer_t t = spi_write_readinto_from_args(n_args - 1, args + 1, kw_args);
    async_spi_check_lines(&self->async_spi, t);
    spi_check_transfer(common_hal_busio_spi_transfer(self, t.out, t.in, t.len));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_KW(spi_write_readinto_obj, 1, spi_write_readinto);

qx_obj_t spi_get_frequency(qx_obj_t self_in) {
    return qx_obj_new_int_from_uint(common_hal_busio_spi_get_frequency(checked(self_in)));
}
QX_DEFINE_CONST_FUN_OBJ_1(spi_get_frequency_obj, spi_get_frequency);
QX_DEFINE_CONST_PROPERTY(spi_frequency_obj, QX_ROM_PTR(&spi_get_frequency_obj), QX_ROM_NONE);

const qx_rom_map_elem_t spi_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_deinit), QX_ROM_PTR(&spi_deinit_obj)},
    {QX_ROM_QSTR(QX_QSTR___del__), QX_ROM_PTR(&spi_deinit_obj)},
    {QX_ROM_QSTR(QX_QSTR___enter__), QX_ROM_PTR(&spi_enter_obj)},
    {QX_ROM_QSTR(QX_QSTR___exit__), QX_ROM_PTR(&default___exit___obj)},
    {QX_ROM_QSTR(QX_QSTR_configure), QX_ROM_PTR(&spi_configure_obj)},
    {QX_ROM_QSTR(QX_QSTR_try_lock), QX_ROM_PTR(&spi_try_lock_obj)},
    {QX_ROM_QSTR(QX_QSTR_unlock), QX_ROM_PTR(&spi_unlock_obj)},
    {QX_ROM_QSTR(QX_QSTR_readinto), QX_ROM_PTR(&spi_readinto_obj)},
    {QX_ROM_QSTR(QX_QSTR_write), QX_ROM_PTR(&spi_write_obj)},
    {QX_ROM_QSTR(QX_QSTR_write_readinto), QX_ROM_PTR(&spi_write_readinto_obj)},
    {QX_ROM_QSTR(QX_QSTR_frequency), QX_ROM_PTR(&spi_frequency_obj)},
};
QX_DEFINE_CONST_DICT(spi_locals_dict, spi_locals_table);

}  // namespace

QX_DEFINE_CONST_OBJ_TYPE(busio_spi_type, QX_QSTR_SPI, QX_TYPE_FLAG_HAS_SPECIAL_ACCESSORS, QX_SLOT(make_new, spi_make_new),
                         QX_SLOT(locals_dict, &spi_locals_dict));

busio_spi_obj_t* validate_obj_is_spi_bus(qx_obj_t obj, qstr arg_name) {
    return native(qx_arg_validate_type(obj, &busio_spi_type, arg_name));
}
