/*
 * busio.SPI: the hardware SPI bus as blocking calls (the shared methods of
 * spi_methods.h over the port's busio calls). A transfer the driver failed
 * raises OSError EIO. A bus built on pins refuses a write without MOSI and a
 * read without MISO, as the bit-banged bus does, instead of clocking a line
 * that is not there.
 */
#include "shared-bindings/busio/SPI.h"

#include "py/objdict.h"
#include "py/objint.h"
#include "py/objtype.h"
#include "shared-bindings/async_spi/SPI.h"
#include "shared-bindings/busio/spi_methods.h"
#include "shared-bindings/util.h"

namespace {

// Adapts the port's functions to the names the shared SPI templates expect. spi_method_objs,
// spi_checked and spi_native all take this struct as a parameter, so a renamed or missing member
// shows up as a compile error there. The transfers pass on the port's bool, where false means the
// driver failed.
struct ops {
    using obj = busio_spi_obj_t;
    static constexpr qx_int_t min_baudrate = 0;
    static bool deinited(const obj* self) { return common_hal_busio_spi_deinited(self); }
    static void deinit(obj* self) { common_hal_busio_spi_deinit(self); }
    static bool has_lock(const obj* self) { return common_hal_busio_spi_has_lock(self); }
    static bool try_lock(obj* self) { return common_hal_busio_spi_try_lock(self); }
    static void unlock(obj* self) { common_hal_busio_spi_unlock(self); }
    static void configure(obj* self, const spi_settings_t& s) {
        common_hal_busio_spi_configure(self, s.baudrate, s.polarity, s.phase, s.bits);
    }
    // Looks at the async_spi record inside the bus object, so both SPI classes share one rule
    // about missing lines.
    static void check_lines(const obj* self, const spi_transfer_t& t) { async_spi_check_lines(&self->async_spi, t); }
    // SPI sends a byte for every byte it receives; write_value is what goes out while reading.
    static bool read(obj* self, uint8_t* in, size_t len, uint8_t write_value) {
        return common_hal_busio_spi_read(self, in, len, write_value);
    }
    static bool write(obj* self, const uint8_t* out, size_t len) { return common_hal_busio_spi_write(self, out, len); }
    // One length serves both directions, so the two buffers must already have been matched in
    // size.
    static bool transfer(obj* self, const uint8_t* out, uint8_t* in, size_t len) {
        return common_hal_busio_spi_transfer(self, out, in, len);
    }
};
using methods = spi_method_objs<ops>;

// The pins are validated before the allocation, so a refused pin leaves no object to finalise. The
// array must have room for every argument spi_constructor_args fills in.
qx_obj_t spi_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t* all_args) {
    qx_arg_val_t args[4];
    spi_constructor_args(n_args, n_kw, all_args, true, args);
    async_spi_pins_t pins = async_spi_pins_from_args(args, QX_QSTR_mosi, QX_QSTR_miso);
    auto* self = qx_obj_malloc_with_finaliser<busio_spi_obj_t>(type);
    common_hal_busio_spi_construct(self, pins.clock, pins.mosi, pins.miso, args[SPI_ARG_half_duplex].u_bool);
    return self;
}

qx_obj_t spi_get_frequency(qx_obj_t self_in) {
    // Converted as unsigned, so a large frequency cannot come out negative.
    return qx_obj_new_int_from_uint(common_hal_busio_spi_get_frequency(spi_checked<ops>(self_in)));
}
QX_DEFINE_CONST_FUN_OBJ_1(spi_get_frequency_obj, spi_get_frequency);
// With None in place of a setter the property is read-only; the speed is changed through
// configure.
QX_DEFINE_CONST_PROPERTY(spi_frequency_obj, QX_ROM_PTR(&spi_get_frequency_obj), QX_ROM_NONE);

// __del__ and deinit are the same function object, so a bus collected as garbage is released
// exactly as one closed by hand.
const qx_rom_map_elem_t spi_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_deinit), QX_ROM_PTR(&methods::deinit)},
    {QX_ROM_QSTR(QX_QSTR___del__), QX_ROM_PTR(&methods::deinit)},
    {QX_ROM_QSTR(QX_QSTR___enter__), QX_ROM_PTR(&methods::enter)},
    {QX_ROM_QSTR(QX_QSTR___exit__), QX_ROM_PTR(&default___exit___obj)},
    {QX_ROM_QSTR(QX_QSTR_configure), QX_ROM_PTR(&methods::configure)},
    {QX_ROM_QSTR(QX_QSTR_try_lock), QX_ROM_PTR(&methods::try_lock)},
    {QX_ROM_QSTR(QX_QSTR_unlock), QX_ROM_PTR(&methods::unlock)},
    {QX_ROM_QSTR(QX_QSTR_readinto), QX_ROM_PTR(&methods::readinto)},
    {QX_ROM_QSTR(QX_QSTR_write), QX_ROM_PTR(&methods::write)},
    {QX_ROM_QSTR(QX_QSTR_write_readinto), QX_ROM_PTR(&methods::write_readinto)},
    {QX_ROM_QSTR(QX_QSTR_frequency), QX_ROM_PTR(&spi_frequency_obj)},
};
QX_DEFINE_CONST_DICT(spi_locals_dict, spi_locals_table);

}  // namespace

QX_DEFINE_CONST_OBJ_TYPE(busio_spi_type, QX_QSTR_SPI, QX_TYPE_FLAG_HAS_SPECIAL_ACCESSORS,
                         QX_SLOT(make_new, spi_make_new), QX_SLOT(locals_dict, &spi_locals_dict));

// The type check comes first and names arg_name in its error, so spi_native only receives an
// object that passed it.
busio_spi_obj_t* validate_obj_is_spi_bus(qx_obj_t obj, qstr arg_name) {
    return spi_native<ops>(qx_arg_validate_type(obj, &busio_spi_type, arg_name));
}
