/*
 * async_spi.SPI: transfers as awaitables. Calling write, readinto or
 * write_readinto makes an awaitable; its first step checks the bus and
 * starts the transfer, and it completes with the done flag the completion
 * sets. A failed transfer raises the driver's error as OSError; cancelling
 * waits for the transfer in flight, so the buffers are free afterwards.
 */
#include "shared-bindings/async_spi/SPI.h"

#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objint.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/busio/spi_methods.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "shared-bindings/util.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// Joins Python's SPI object to transfers that run in the background. Each transfer method is a
// constant record of three functions: start checks the bus, the arguments and the data lines and
// returns a context pointer, and end or cancel later takes that context together with the same
// done flag. Configuring, entering and de-initialising come from the shared SPI templates, which
// reach this bus through ops. Construction resolves the pins before it allocates, so a refused pin
// leaves no object behind.
qx_obj_t spi_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t* all_args) {
    qx_arg_val_t args[3];
    spi_constructor_args(n_args, n_kw, all_args, false, args);
    async_spi_pins_t pins = async_spi_pins_from_args(args, QX_QSTR_MOSI, QX_QSTR_MISO);
    auto* self = qx_obj_malloc_with_finaliser<async_spi_spi_obj_t>(type);
    common_hal_async_spi_spi_construct(self, pins.clock, pins.mosi, pins.miso);
    return self;
}

// The adapter the shared templates are instantiated with. It has no try_lock or unlock, and the
// method table offers none either: locking goes through the lock property.
struct ops {
    using obj = async_spi_spi_obj_t;
    static constexpr qx_int_t min_baudrate = 0;
    static bool deinited(const obj* self) { return common_hal_async_spi_spi_deinited(self); }
    static void deinit(obj* self) { common_hal_async_spi_spi_deinit(self); }
    static bool has_lock(const obj* self) { return self->lock.held; }
    static void configure(obj* self, const spi_settings_t& s) {
        common_hal_async_spi_spi_configure(self, s.baudrate, s.polarity, s.phase, s.bits);
    }
};
using methods = spi_method_objs<ops>;

// The bus of an async transfer's first argument, checked.
async_spi_spi_obj_t* transfer_bus(qx_obj_t self_in) {
    // A method fetched from the class can be called with any object as self, so the type is
    // checked before spi_locked treats the pointer as a bus.
    return spi_locked<ops>(qx_arg_validate_type(self_in, &async_spi_spi_type, QX_QSTR_self));
}

void* write_start(zinnworth_async_flag_t* done, size_t n_args, const qx_obj_t* args, qx_map_t* kw_args) {
    async_spi_spi_obj_t* self = transfer_bus(args[0]);
    // Dropping self from the count and the array lets the shared parser see only the method's own
    // arguments.
    spi_transfer_t t = spi_write_from_args(n_args - 1, args + 1, kw_args);
    // This has to come before the start call, so that a missing line raises with no transfer under
    // way.
    async_spi_check_lines(self, t);
    return common_hal_async_spi_spi_write_start(self, t.out, t.len, done);
}

void* readinto_start(zinnworth_async_flag_t* done, size_t n_args, const qx_obj_t* args, qx_map_t* kw_args) {
    async_spi_spi_obj_t* self = transfer_bus(args[0]);
    spi_transfer_t t = spi_readinto_from_args(n_args - 1, args + 1, kw_args);
    async_spi_check_lines(self, t);
    // write_value is the byte for the outgoing side while the input is filled.
    return common_hal_async_spi_spi_readinto_start(self, t.in, t.len, t.write_value, done);
}

void* write_readinto_start(zinnworth_async_flag_t* done, size_t n_args, const qx_obj_t* args, qx_map_t* kw_args) {
    async_spi_spi_obj_t* self = transfer_bus(args[0]);
    spi_transfer_t t = spi_write_readinto_from_args(n_args - 1, args + 1, kw_args);
    async_spi_check_lines(self, t);
    // One length covers both directions, as SPI shifts a word out for each one it takes in.
    return common_hal_async_spi_spi_write_readinto_start(self, t.out, t.in, t.len, done);
}

// self needs no second type check here, because start has already made one on the same object. A
// transfer that ends well gives None.
qx_obj_t transfer_end(qx_obj_t self, void* context, zinnworth_async_flag_t* done) {
    common_hal_async_spi_spi_transfer_end(spi_native<ops>(self), context, done);
    return qx_const_none;
}

void transfer_cancel(qx_obj_t self, void* context, zinnworth_async_flag_t* done) {
    common_hal_async_spi_spi_transfer_cancel(spi_native<ops>(self), context, done);
}

// At least self, then any number of positional and keyword arguments. The exact limits are left to
// the parsers that the start functions call.
constexpr uint32_t transfer_sig = qx_fun_sig(1, QX_OBJ_FUN_ARGS_MAX, true);
// The three records differ only in their start function. The fields are filled by position, so end
// and cancel must keep this order.
constinit const zinnworth_async_fun_obj_t spi_write_obj = {
    {&zinnworth_async_fun_type}, transfer_sig, write_start, transfer_end, transfer_cancel};
constinit const zinnworth_async_fun_obj_t spi_readinto_obj = {
    {&zinnworth_async_fun_type}, transfer_sig, readinto_start, transfer_end, transfer_cancel};
constinit const zinnworth_async_fun_obj_t spi_write_readinto_obj = {
    {&zinnworth_async_fun_type}, transfer_sig, write_readinto_start, transfer_end, transfer_cancel};

qx_obj_t spi_get_frequency(qx_obj_t self_in) {
    // Built from an unsigned value as a general int, so a result too large for a small int is
    // still exact.
    return qx_obj_new_int_from_uint(common_hal_async_spi_spi_get_frequency(spi_checked<ops>(self_in)));
}
QX_DEFINE_CONST_FUN_OBJ_1(spi_get_frequency_obj, spi_get_frequency);
QX_DEFINE_CONST_PROPERTY(spi_frequency_obj, QX_ROM_PTR(&spi_get_frequency_obj), QX_ROM_NONE);

qx_obj_t spi_get_lock(qx_obj_t self_in) {
    // Uses spi_checked and not spi_locked: the lock has to be obtainable before anyone holds it.
    return common_hal_async_spi_spi_get_lock(spi_checked<ops>(self_in));
}
QX_DEFINE_CONST_FUN_OBJ_1(spi_get_lock_obj, spi_get_lock);
QX_DEFINE_CONST_PROPERTY(spi_lock_obj, QX_ROM_PTR(&spi_get_lock_obj), QX_ROM_NONE);

const qx_rom_map_elem_t spi_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_deinit), QX_ROM_PTR(&methods::deinit)},
    {QX_ROM_QSTR(QX_QSTR___del__), QX_ROM_PTR(&methods::deinit)},
    {QX_ROM_QSTR(QX_QSTR___enter__), QX_ROM_PTR(&methods::enter)},
    {QX_ROM_QSTR(QX_QSTR___exit__), QX_ROM_PTR(&default___exit___obj)},
    {QX_ROM_QSTR(QX_QSTR_configure), QX_ROM_PTR(&methods::configure)},
    {QX_ROM_QSTR(QX_QSTR_write), QX_ROM_PTR(&spi_write_obj)},
    {QX_ROM_QSTR(QX_QSTR_readinto), QX_ROM_PTR(&spi_readinto_obj)},
    {QX_ROM_QSTR(QX_QSTR_write_readinto), QX_ROM_PTR(&spi_write_readinto_obj)},
    {QX_ROM_QSTR(QX_QSTR_frequency), QX_ROM_PTR(&spi_frequency_obj)},
    {QX_ROM_QSTR(QX_QSTR_lock), QX_ROM_PTR(&spi_lock_obj)},
};
QX_DEFINE_CONST_DICT(spi_locals_dict, spi_locals_table);

}  // namespace

QX_DEFINE_CONST_OBJ_TYPE(async_spi_spi_type, QX_QSTR_SPI, QX_TYPE_FLAG_HAS_SPECIAL_ACCESSORS, QX_SLOT(make_new, spi_make_new),
                         QX_SLOT(locals_dict, &spi_locals_dict));

// Relies on the array order clock, MOSI, MISO. The data line names are parameters so that each
// caller's errors use its own argument names.
async_spi_pins_t async_spi_pins_from_args(const qx_arg_val_t* clock_mosi_miso, qstr mosi_name, qstr miso_name) {
    async_spi_pins_t pins;
    pins.clock = validate_obj_is_free_pin(clock_mosi_miso[0].u_obj, QX_QSTR_clock);
    pins.mosi = validate_obj_is_free_pin_or_none(clock_mosi_miso[1].u_obj, mosi_name);
    pins.miso = validate_obj_is_free_pin_or_none(clock_mosi_miso[2].u_obj, miso_name);
    // None for a data pin became a null pointer above. One null is a one-way bus; two leave
    // nothing to transfer on.
    if (pins.mosi == nullptr && pins.miso == nullptr) {
        qx_raise_ValueError(QX_ERROR_TEXT("Must provide MISO or MOSI pin"));
    }
    return pins;
}

// A null out or in means the transfer does not use that direction. On a dynamic bus without MISO,
// reading 4 bytes raises for miso, while reading 0 bytes returns at the first test.
void async_spi_check_lines(const async_spi_spi_obj_t* self, const spi_transfer_t& transfer) {
    if (transfer.len == 0 || !self->dynamic) {
        return;
    }
    if (transfer.out != nullptr && self->mosi == nullptr) {
        spi_raise_no_pin(QX_QSTR_mosi);
    }
    if (transfer.in != nullptr && self->miso == nullptr) {
        spi_raise_no_pin(QX_QSTR_miso);
    }
}
