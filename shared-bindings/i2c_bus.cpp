/*
 * The I2C bus face (i2c_bus.h). Transfers take 7-bit addresses only: an
 * address outside 0..127 is refused before the bus moves, never truncated
 * into another target's address (0x80 shifted into a byte is the general
 * call). probe alone keeps its modulo-256 rule.
 */
#include "shared-bindings/i2c_bus.h"

#include "py/argcheck.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objlist.h"
#include "py/runtime.h"
#include "supervisor/shared/translate/translate.h"
#include "shared-bindings/util.h"

namespace {

// Implements the Python methods shared by the I2C bus types on top of the protocol table each type
// supplies. Guards build on one another: bus_p finds the table, usable also refuses a
// deinitialised bus, and locked also demands the lock, so a script must take the lock before
// probe, scan or a transfer. A transfer then checks its address, slices its buffers and calls the
// protocol, and check raises if that reports an error. Constructor arguments are parsed here too,
// for the bus types to use.
constexpr uint8_t scan_first = 0x08;
constexpr uint8_t scan_last = 0x77;

// Raises for an object that lacks the I2C protocol. bus_deinit uses this guard alone, so a bus
// that is already closed can be deinitialised again without an error from the face.
const i2c_bus_p_t& bus_p(qx_obj_t self) {
    return *static_cast<const i2c_bus_p_t*>(qx_proto_get_or_throw(QX_QSTR_I2C, self));
}

// Enough for try_lock and unlock, which cannot demand the lock beforehand: try_lock is the way to
// obtain it.
const i2c_bus_p_t& usable(qx_obj_t self) {
    const i2c_bus_p_t& p = bus_p(self);
    if (p.deinited(self)) {
        raise_deinited_error();
    }
    return p;
}

// The closed state is tested first, so a deinitialised bus is reported as that and not as
// unlocked.
const i2c_bus_p_t& locked(qx_obj_t self) {
    const i2c_bus_p_t& p = usable(self);
    if (!p.has_lock(self)) {
        qx_raise_RuntimeError_varg(QX_ERROR_TEXT("Function requires lock"));
    }
    return p;
}

// The test must come before the narrowing: cast first, 65537 would turn into address 1 and pass.
uint16_t transfer_address(qx_int_t address) {
    return static_cast<uint16_t>(qx_arg_validate_int_range(address, 0, 127, QX_QSTR_address));
}

// The sign is flipped for Python: a result of -5 raises OSError with 5, and 0 returns quietly.
void check(int result) {
    if (result != 0) {
        qx_raise_OSError(-result);
    }
}

qx_obj_t bus_deinit(qx_obj_t self) {
    bus_p(self).deinit(self);
    return qx_const_none;
}

qx_obj_t bus_probe(qx_obj_t self, qx_obj_t address) {
    const i2c_bus_p_t& p = locked(self);
    // Keeps the low eight bits instead of raising, so 0x150 probes 0x50.
    return qx_obj_new_bool(p.probe(self, static_cast<uint8_t>(qx_obj_get_int(address) & 0xff)));
}

// The lock is checked once, before the loop. If a probe raises, the exception leaves the scan and
// the addresses found so far are lost.
qx_obj_t bus_scan(qx_obj_t self) {
    const i2c_bus_p_t& p = locked(self);
    qx_obj_t found = qx_obj_new_list(0, nullptr);
    // Covers 112 addresses, 0x08 to 0x77 inclusive; the I2C specification reserves those below and
    // above.
    for (uint8_t addr = scan_first; addr <= scan_last; addr++) {
        if (p.probe(self, addr)) {
            qx_obj_list_append(found, QX_OBJ_NEW_SMALL_INT(addr));
        }
    }
    return found;
}

// A failed attempt returns False instead of raising or waiting, so the caller has to test the
// result.
qx_obj_t bus_try_lock(qx_obj_t self) {
    return qx_obj_new_bool(usable(self).try_lock(self));
}

qx_obj_t bus_unlock(qx_obj_t self) {
    usable(self).unlock(self);
    return qx_const_none;
}

// (address, buffer, *, start, end): the slice of a read or a write.
struct one_buffer {
    // Comes from locked, so a caller holding this struct need not repeat the state and lock
    // checks.
    const i2c_bus_p_t* p;
    uint16_t addr;
    // Points into the caller's buffer, so a read lands directly in the script's object. For a
    // write the buffer was requested for reading only and must not be changed through this
    // pointer.
    uint8_t* data;
    size_t len;
};

// The flags decide what access the buffer must grant: with QX_BUFFER_WRITE, a read-only object
// such as bytes is refused.
one_buffer one_buffer_args(size_t n_args, const qx_obj_t* pos_args, qx_map_t* kw_args, qx_uint_t flags) {
    enum { ARG_address, ARG_buffer, ARG_start, ARG_end };
    qx_arg_val_t vals[i2c_bus_one_buffer_arg_count];
    // self sits at pos_args[0] and is not in the table, so parsing starts one entry later. The
    // subtraction cannot wrap, because the functions are registered with a minimum of one
    // argument.
    qx_arg_parse_all(n_args - 1, pos_args + 1, kw_args, i2c_bus_one_buffer_arg_count, i2c_bus_one_buffer_args, vals);
    one_buffer b;
    // Comes before the address and slice checks, so a missing lock is reported ahead of a bad
    // address or buffer.
    b.p = &locked(pos_args[0]);
    b.addr = transfer_address(vals[ARG_address].u_int);
    // The default end is the largest int32_t, so it passes through this cast unchanged.
    b.data = static_cast<uint8_t*>(buffer_slice(vals[ARG_buffer].u_obj, static_cast<int32_t>(vals[ARG_start].u_int),
                                                static_cast<int32_t>(vals[ARG_end].u_int), flags, &b.len));
    return b;
}

qx_obj_t bus_readfrom_into(size_t n_args, const qx_obj_t* pos_args, qx_map_t* kw_args) {
    one_buffer b = one_buffer_args(n_args, pos_args, kw_args, QX_BUFFER_WRITE);
    // An empty slice raises before the bus is used; bus_writeto has no such check and passes a
    // zero length on.
    qx_arg_validate_length_min(b.len, 1, QX_QSTR_buffer);
    check(b.p->read(pos_args[0], b.addr, b.data, b.len));
    return qx_const_none;
}

qx_obj_t bus_writeto(size_t n_args, const qx_obj_t* pos_args, qx_map_t* kw_args) {
    one_buffer b = one_buffer_args(n_args, pos_args, kw_args, QX_BUFFER_READ);
    check(b.p->write(pos_args[0], b.addr, b.data, b.len));
    return qx_const_none;
}

// Both halves go to the protocol in one write_read call, which lets the implementation join them
// into one transaction; separate write and read calls could not ask for that.
qx_obj_t bus_writeto_then_readfrom(size_t n_args, const qx_obj_t* pos_args, qx_map_t* kw_args) {
    enum { ARG_address, ARG_out_buffer, ARG_in_buffer, ARG_out_start, ARG_out_end, ARG_in_start, ARG_in_end };
    qx_arg_val_t vals[i2c_bus_write_read_arg_count];
    qx_arg_parse_all(n_args - 1, pos_args + 1, kw_args, i2c_bus_write_read_arg_count, i2c_bus_write_read_args, vals);
    const i2c_bus_p_t& p = locked(pos_args[0]);
    uint16_t addr = transfer_address(vals[ARG_address].u_int);
    size_t out_len = 0;
    size_t in_len = 0;
    auto* out = static_cast<const uint8_t*>(buffer_slice(vals[ARG_out_buffer].u_obj,
                                                         static_cast<int32_t>(vals[ARG_out_start].u_int),
                                                         static_cast<int32_t>(vals[ARG_out_end].u_int),
                                                         QX_BUFFER_READ, &out_len));
    auto* in = static_cast<uint8_t*>(buffer_slice(vals[ARG_in_buffer].u_obj,
                                                  static_cast<int32_t>(vals[ARG_in_start].u_int),
                                                  static_cast<int32_t>(vals[ARG_in_end].u_int), QX_BUFFER_WRITE,
                                                  &in_len));
    // Only the read half has to be non-empty; out_len may be 0.
    qx_arg_validate_length_min(in_len, 1, QX_QSTR_in_buffer);
    check(p.write_read(pos_args[0], addr, out, out_len, in, in_len));
    return qx_const_none;
}

QX_DEFINE_CONST_FUN_OBJ_1(bus_deinit_obj, bus_deinit);
QX_DEFINE_CONST_FUN_OBJ_1(bus_enter_obj, qx_identity);
QX_DEFINE_CONST_FUN_OBJ_2(bus_probe_obj, bus_probe);
QX_DEFINE_CONST_FUN_OBJ_1(bus_scan_obj, bus_scan);
QX_DEFINE_CONST_FUN_OBJ_1(bus_try_lock_obj, bus_try_lock);
QX_DEFINE_CONST_FUN_OBJ_1(bus_unlock_obj, bus_unlock);
// The minimum of one counts only self. Address and buffer are enforced by the argument table
// instead, which also lets them be passed by keyword.
QX_DEFINE_CONST_FUN_OBJ_KW(bus_readfrom_into_obj, 1, bus_readfrom_into);
QX_DEFINE_CONST_FUN_OBJ_KW(bus_writeto_obj, 1, bus_writeto);
QX_DEFINE_CONST_FUN_OBJ_KW(bus_writeto_then_readfrom_obj, 1, bus_writeto_then_readfrom);

const qx_rom_map_elem_t bus_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_deinit), QX_ROM_PTR(&bus_deinit_obj)},
    {QX_ROM_QSTR(QX_QSTR___del__), QX_ROM_PTR(&bus_deinit_obj)},
    {QX_ROM_QSTR(QX_QSTR___enter__), QX_ROM_PTR(&bus_enter_obj)},
    {QX_ROM_QSTR(QX_QSTR___exit__), QX_ROM_PTR(&default___exit___obj)},
    {QX_ROM_QSTR(QX_QSTR_probe), QX_ROM_PTR(&bus_probe_obj)},
    {QX_ROM_QSTR(QX_QSTR_scan), QX_ROM_PTR(&bus_scan_obj)},
    {QX_ROM_QSTR(QX_QSTR_try_lock), QX_ROM_PTR(&bus_try_lock_obj)},
    {QX_ROM_QSTR(QX_QSTR_unlock), QX_ROM_PTR(&bus_unlock_obj)},
    {QX_ROM_QSTR(QX_QSTR_readfrom_into), QX_ROM_PTR(&bus_readfrom_into_obj)},
    {QX_ROM_QSTR(QX_QSTR_writeto), QX_ROM_PTR(&bus_writeto_obj)},
    {QX_ROM_QSTR(QX_QSTR_writeto_then_readfrom), QX_ROM_PTR(&bus_writeto_then_readfrom_obj)},
};

}  // namespace

// Stands outside the unnamed namespace because the header declares it extern, for the bus types to
// install as their own method table.
QX_DEFINE_CONST_DICT(i2c_bus_locals_dict, bus_locals_table);

// Only parses: pins, frequency and timeout come back unchecked, so the calling constructor has to
// validate them.
i2c_bus_construction i2c_bus_construction_args(size_t n_args, size_t n_kw, const qx_obj_t* args,
                                               qx_int_t default_frequency) {
    enum { ARG_scl, ARG_sda, ARG_frequency, ARG_timeout };
    // Cannot be static const like a fixed table, since default_frequency may differ from call to
    // call.
    const qx_arg_t allowed[] = {
        {QX_QSTR_scl, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_sda, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_frequency, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(default_frequency)},
        {QX_QSTR_timeout, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(255)},
    };
    qx_arg_val_t vals[4];
    qx_arg_parse_all_kw_array(n_args, n_kw, args, 4, allowed, vals);
    return {vals[ARG_scl].u_obj, vals[ARG_sda].u_obj, vals[ARG_frequency].u_int, vals[ARG_timeout].u_int};
}

// The order must match the enum in one_buffer_args, which indexes the parsed values by position.
// constinit makes the build fail if the table would need initialising at run time.
constinit const qx_arg_t i2c_bus_one_buffer_args[i2c_bus_one_buffer_arg_count] = {
    {QX_QSTR_address, QX_ARG_REQUIRED | QX_ARG_INT, {}},
    {QX_QSTR_buffer, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
    {QX_QSTR_start, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(0)},
    {QX_QSTR_end, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(i2c_bus_slice_end)},
};

// The order must match the enum in bus_writeto_then_readfrom: swapping two integer entries would
// still compile but apply a bound to the wrong slice.
constinit const qx_arg_t i2c_bus_write_read_args[i2c_bus_write_read_arg_count] = {
    {QX_QSTR_address, QX_ARG_REQUIRED | QX_ARG_INT, {}},
    {QX_QSTR_out_buffer, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
    {QX_QSTR_in_buffer, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
    {QX_QSTR_out_start, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(0)},
    {QX_QSTR_out_end, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(i2c_bus_slice_end)},
    {QX_QSTR_in_start, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(0)},
    {QX_QSTR_in_end, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(i2c_bus_slice_end)},
};
