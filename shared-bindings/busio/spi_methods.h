/*
 * The Python methods busio.SPI and bitbangio.SPI share, over a bus's
 * operations. `Ops` gives: `obj` (the bus record), `deinited`, `deinit`,
 * `has_lock`, `try_lock`, `unlock`, `configure(self, settings)`,
 * `min_baudrate`, `check_lines(self, transfer)` and the blocking `read`,
 * `write` and `transfer` (false when the bus failed). Every method but
 * deinit and try_lock refuses a de-initialised bus first; the transfers and
 * configure need the lock.
 */
#pragma once

#include "py/argcheck.h"
#include "py/objdeps.h"
#include "py/runtime.h"
#include "shared-bindings/busio/spi_args.h"

// A plain cast without any state check. deinit and try_lock use it directly because they must also
// accept a bus that is already de-initialised.
template <class Ops>
typename Ops::obj* spi_native(qx_obj_t self) {
    return static_cast<typename Ops::obj*>(self);
}

// Relies on raise_deinited_error not returning, so a caller that gets a pointer back has a live
// bus.
template <class Ops>
typename Ops::obj* spi_checked(qx_obj_t self_in) {
    auto* self = spi_native<Ops>(self_in);
    if (Ops::deinited(self)) {
        raise_deinited_error();
    }
    return self;
}

// The live check comes first, so a de-initialised bus is reported as such and not as a missing
// lock, and has_lock is asked only about a live bus.
template <class Ops>
typename Ops::obj* spi_locked(qx_obj_t self_in) {
    auto* self = spi_checked<Ops>(self_in);
    if (!Ops::has_lock(self)) {
        spi_raise_lock_required();
    }
    return self;
}

// May be called repeatedly, so Ops::deinit has to accept a bus that is already shut down.
template <class Ops>
qx_obj_t spi_deinit(qx_obj_t self_in) {
    Ops::deinit(spi_native<Ops>(self_in));
    return qx_const_none;
}

// Returns the same object, so `with bus as b` binds b to the bus itself.
template <class Ops>
qx_obj_t spi_enter(qx_obj_t self_in) {
    spi_checked<Ops>(self_in);
    return self_in;
}

// args[0] is self. The parsers count from the argument after it, hence n_args - 1 and args + 1
// here and in the transfer methods. The lock is checked before the settings are parsed, so without
// it even bad settings give the lock error.
template <class Ops>
qx_obj_t spi_configure(size_t n_args, const qx_obj_t* args, qx_map_t* kw_args) {
    auto* self = spi_locked<Ops>(args[0]);
    Ops::configure(self, spi_settings_from_args(n_args - 1, args + 1, kw_args, Ops::min_baudrate));
    return qx_const_none;
}

// A de-initialised bus gives False instead of an exception. The short-circuit keeps Ops::try_lock
// from running on such a bus.
template <class Ops>
qx_obj_t spi_try_lock(qx_obj_t self_in) {
    auto* self = spi_native<Ops>(self_in);
    return qx_obj_new_bool(!Ops::deinited(self) && Ops::try_lock(self));
}

// Checks only that the bus is live, not that it is locked; unlocking an unlocked bus is left to
// Ops::unlock.
template <class Ops>
qx_obj_t spi_unlock(qx_obj_t self_in) {
    Ops::unlock(spi_checked<Ops>(self_in));
    return qx_const_none;
}

// The three transfer methods keep one order: lock, arguments, data lines, then the bus.
template <class Ops>
qx_obj_t spi_readinto(size_t n_args, const qx_obj_t* args, qx_map_t* kw_args) {
    auto* self = spi_locked<Ops>(args[0]);
    spi_transfer_t t = spi_readinto_from_args(n_args - 1, args + 1, kw_args);
    // This has to follow the parsing, because the null or set `in` and `out` of the transfer show
    // which data lines it uses. It has to precede the bus call, so that a missing line is reported
    // before any clocking.
    Ops::check_lines(self, t);
    spi_check_transfer(Ops::read(self, t.in, t.len, t.write_value));
    return qx_const_none;
}

template <class Ops>
qx_obj_t spi_write(size_t n_args, const qx_obj_t* args, qx_map_t* kw_args) {
    auto* self = spi_locked<Ops>(args[0]);
    spi_transfer_t t = spi_write_from_args(n_args - 1, args + 1, kw_args);
    Ops::check_lines(self, t);
    spi_check_transfer(Ops::write(self, t.out, t.len));
    return qx_const_none;
}

// Full duplex: the parser has already made both slices the same length, so one len describes both
// pointers.
template <class Ops>
qx_obj_t spi_write_readinto(size_t n_args, const qx_obj_t* args, qx_map_t* kw_args) {
    auto* self = spi_locked<Ops>(args[0]);
    spi_transfer_t t = spi_write_readinto_from_args(n_args - 1, args + 1, kw_args);
    Ops::check_lines(self, t);
    spi_check_transfer(Ops::transfer(self, t.out, t.in, t.len));
    return qx_const_none;
}

// The function objects of those methods, for a locals table.
template <class Ops>
struct spi_method_objs {
    // The one-argument methods fill the `_1` slot, which must agree with the builtin_1 type that
    // calls it.
    static constexpr qx_obj_fun_builtin_fixed_t deinit = {{&qx_type_fun_builtin_1}, {._1 = spi_deinit<Ops>}};
    static constexpr qx_obj_fun_builtin_fixed_t enter = {{&qx_type_fun_builtin_1}, {._1 = spi_enter<Ops>}};
    static constexpr qx_obj_fun_builtin_fixed_t try_lock = {{&qx_type_fun_builtin_1}, {._1 = spi_try_lock<Ops>}};
    static constexpr qx_obj_fun_builtin_fixed_t unlock = {{&qx_type_fun_builtin_1}, {._1 = spi_unlock<Ops>}};
    // The signature asks only for self and allows keywords. Missing, surplus or unknown arguments
    // beyond that are found by the tables in spi_args.cpp.
    static constexpr qx_obj_fun_builtin_var_t configure = {
        {&qx_type_fun_builtin_var}, qx_fun_sig(1, QX_OBJ_FUN_ARGS_MAX, true), {.kw = spi_configure<Ops>}};
    static constexpr qx_obj_fun_builtin_var_t readinto = {
        {&qx_type_fun_builtin_var}, qx_fun_sig(1, QX_OBJ_FUN_ARGS_MAX, true), {.kw = spi_readinto<Ops>}};
    static constexpr qx_obj_fun_builtin_var_t write = {
        {&qx_type_fun_builtin_var}, qx_fun_sig(1, QX_OBJ_FUN_ARGS_MAX, true), {.kw = spi_write<Ops>}};
    static constexpr qx_obj_fun_builtin_var_t write_readinto = {
        {&qx_type_fun_builtin_var}, qx_fun_sig(1, QX_OBJ_FUN_ARGS_MAX, true), {.kw = spi_write_readinto<Ops>}};
};
