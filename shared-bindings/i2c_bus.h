/*
 * The Python face that busio.I2C and bitbangio.I2C share: one table of
 * methods (deinit, the context manager, probe, scan, the lock and the three
 * transfers) over the bus protocol each type carries in its protocol slot.
 * The face checks the de-initialised state, the lock, the address and the
 * buffer slices; the protocol only moves bytes and answers 0 or a negative
 * errno, which the face raises as OSError with the positive number.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/argcheck.h"
#include "py/obj.h"

struct i2c_bus_p_t {
    uint16_t name;  // QX_QSTR_I2C
    bool (*deinited)(qx_obj_t self);
    void (*deinit)(qx_obj_t self);
    bool (*try_lock)(qx_obj_t self);
    void (*unlock)(qx_obj_t self);
    bool (*has_lock)(qx_obj_t self);
    // The address is taken modulo 256; may raise for a bus failure.
    bool (*probe)(qx_obj_t self, uint8_t addr);
    int (*write)(qx_obj_t self, uint16_t addr, const uint8_t* data, size_t len);
    int (*read)(qx_obj_t self, uint16_t addr, uint8_t* data, size_t len);
    int (*write_read)(qx_obj_t self, uint16_t addr, const uint8_t* out, size_t out_len, uint8_t* in,
                      size_t in_len);
};

// A protocol entry that calls `F` on the object's native struct T.
template <typename T, auto F>
constexpr auto i2c_bus_native = [](qx_obj_t self, auto... args) { return F(static_cast<T*>(QX_OBJ_TO_PTR(self)), args...); };

extern const struct qx_obj_dict_t i2c_bus_locals_dict;

// The argument tables of the transfers, the address first; helpers that
// pass the address themselves take them from their second entry.
constexpr size_t i2c_bus_one_buffer_arg_count = 4;  // address, buffer, start, end
constexpr size_t i2c_bus_write_read_arg_count = 7;  // address, out_buffer, in_buffer, out_start, out_end, in_start, in_end
extern const struct qx_arg_t i2c_bus_one_buffer_args[i2c_bus_one_buffer_arg_count];
extern const struct qx_arg_t i2c_bus_write_read_args[i2c_bus_write_read_arg_count];
// The constructor's arguments, as both bus types take them:
// (scl, sda, *, frequency=default_frequency, timeout=255).
struct i2c_bus_construction {
    qx_obj_t scl;
    qx_obj_t sda;
    qx_int_t frequency;
    qx_int_t timeout;
};
i2c_bus_construction i2c_bus_construction_args(size_t n_args, size_t n_kw, const qx_obj_t* args,
                                               qx_int_t default_frequency);

// The default end of every slice: the whole buffer.
constexpr qx_int_t i2c_bus_slice_end = 2147483647;
