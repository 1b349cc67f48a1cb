/*
 * bitbangio.SPI: the busio.SPI interface in software on any pins (the
 * shared methods of spi_methods.h over the shared-module's bus). Missing
 * data lines are refused by the bus itself.
 */
#include "shared-bindings/bitbangio/SPI.h"

#include "py/objdict.h"
#include "shared-bindings/busio/spi_methods.h"
#include "shared-bindings/util.h"

namespace {

// Fits the software SPI bus to the method templates it shares with the other SPI types. The
// templates parse the arguments and call the static functions here, each of which forwards to the
// shared-module bus; the three transfer functions pass its bool result back up. The method table
// then points at the function objects made from this one adapter, so a change to a signature here
// must match what the templates expect.
struct ops {
    using obj = bitbangio_spi_obj_t;
    // At least 1, which keeps a rate of zero away from the bus.
    static constexpr qx_int_t min_baudrate = 1;
    static bool deinited(const obj* self) { return shared_module_bitbangio_spi_deinited(self); }
    static void deinit(obj* self) { shared_module_bitbangio_spi_deinit(self); }
    static bool has_lock(const obj* self) { return shared_module_bitbangio_spi_has_lock(self); }
    static bool try_lock(obj* self) { return shared_module_bitbangio_spi_try_lock(self); }
    static void unlock(obj* self) { shared_module_bitbangio_spi_unlock(self); }
    static void configure(obj* self, const spi_settings_t& s) {
        shared_module_bitbangio_spi_configure(self, s.baudrate, s.polarity, s.phase, s.bits);
    }
    // Empty because the shared methods need the function to exist, while this bus tests its lines
    // itself.
    static void check_lines(const obj*, const spi_transfer_t&) {}
    static bool read(obj* self, uint8_t* in, size_t len, uint8_t write_value) {
        return shared_module_bitbangio_spi_read(self, in, len, write_value);
    }
    static bool write(obj* self, const uint8_t* out, size_t len) {
        return shared_module_bitbangio_spi_write(self, out, len);
    }
    // out and in share one length, so the caller has to supply two ranges of equal size.
    static bool transfer(obj* self, const uint8_t* out, uint8_t* in, size_t len) {
        return shared_module_bitbangio_spi_transfer(self, out, in, len);
    }
};
using methods = spi_method_objs<ops>;

qx_obj_t spi_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t* all_args) {
    qx_arg_val_t args[3];
    spi_constructor_args(n_args, n_kw, all_args, false, args);
    auto* self = qx_obj_malloc_with_finaliser<bitbangio_spi_obj_t>(type);
    // The pins are handed on as the Python objects they came as, so checking them falls to the
    // construct call, which runs after the allocation.
    shared_module_bitbangio_spi_construct(self, args[SPI_ARG_clock].u_obj, args[SPI_ARG_MOSI].u_obj,
                                          args[SPI_ARG_MISO].u_obj);
    return self;
}

// deinit and __del__ share one function, so an explicit deinit is followed by a second call when
// the object is collected.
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
};
QX_DEFINE_CONST_DICT(spi_locals_dict, spi_locals_table);

}  // namespace

// No special-accessor flag is set, as the table holds plain methods and no properties.
QX_DEFINE_CONST_OBJ_TYPE(bitbangio_spi_type, QX_QSTR_SPI, 0, QX_SLOT(make_new, spi_make_new),
                         QX_SLOT(locals_dict, &spi_locals_dict));
