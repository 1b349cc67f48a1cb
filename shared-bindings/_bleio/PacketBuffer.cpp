// _bleio.PacketBuffer: a characteristic's writes and notifications as whole
// packets, and packets out to its peer.
#include "shared-bindings/_bleio/PacketBuffer.h"

#include "ports/zephyr-tn/common-hal/_bleio/packet_ring.h"
#include "py/argcheck.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/_bleio/Characteristic.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// Moves whole packets between Python and a characteristic, keeping packet boundaries where a byte
// stream would lose them. The constructor sizes a ring from a packet count and a packet limit, and
// the methods then forward to the port. Every method but deinit passes through live first, which
// raises on a deinited object. The port reports trouble as a negative number, and each caller
// turns it into something different: readinto and the length properties raise, while write returns
// 0.
bleio_packet_buffer_obj_t* live(qx_obj_t self_in) {
    auto* self = static_cast<bleio_packet_buffer_obj_t*>(QX_OBJ_TO_PTR(self_in));
    if (common_hal_bleio_packet_buffer_deinited(self)) {
        raise_deinited_error();
    }
    return self;
}

// All checks come before the allocation, so a refused call creates no object. buffer_size counts
// packets, not bytes, and has no default.
qx_obj_t packet_buffer_make_new(const qx_obj_type_t*, size_t n_args, size_t n_kw, const qx_obj_t* all_args) {
    enum { ARG_characteristic, ARG_buffer_size, ARG_max_packet_size };
    static const qx_arg_t allowed[] = {
        {QX_QSTR_characteristic, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_buffer_size, QX_ARG_KW_ONLY | QX_ARG_REQUIRED | QX_ARG_INT, {}},
        {QX_QSTR_max_packet_size, QX_ARG_KW_ONLY | QX_ARG_OBJ, {QX_ROM_NONE}},
    };
    qx_arg_val_t vals[3];
    qx_arg_parse_all_kw_array(n_args, n_kw, all_args, 3, allowed, vals);
    auto* characteristic = static_cast<bleio_characteristic_obj_t*>(QX_OBJ_TO_PTR(
        qx_arg_validate_type(vals[ARG_characteristic].u_obj, &bleio_characteristic_type, QX_QSTR_characteristic)));
    // A deinited characteristic still passes the type check, so it has to be refused separately,
    // before max_length is read from it.
    if (common_hal_bleio_characteristic_deinited(characteristic)) {
        raise_deinited_error();
    }
    qx_int_t buffer_size = qx_arg_validate_int_min(vals[ARG_buffer_size].u_int, 1, QX_QSTR_buffer_size);
    // Without an explicit size, a packet may be as long as the characteristic's value. This
    // default goes through the same upper limit below as a size given by the caller.
    qx_int_t max_packet_size = static_cast<qx_int_t>(characteristic->max_length);
    if (vals[ARG_max_packet_size].u_obj != qx_const_none) {
        // Taken as an object so that None can mean not given; the integer type and the minimum of
        // 1 are therefore checked by hand.
        max_packet_size = qx_arg_validate_int_min(
            qx_arg_validate_type_int(vals[ARG_max_packet_size].u_obj, QX_QSTR_max_packet_size), 1,
            QX_QSTR_max_packet_size);
    }
    // Each packet carries a 2-byte length in a ring its 16-bit indices must address.
    constexpr qx_int_t ring_max = BLEIO_PACKET_RING_MAX;
    constexpr qx_int_t header = BLEIO_PACKET_HEADER;
    // Must come before the next check: it ensures that at least one packet with its header fits,
    // so the quotient below is 1 or more and the sum cannot overflow.
    qx_arg_validate_int_max(max_packet_size, ring_max - header, QX_QSTR_max_packet_size);
    // Dividing avoids a product that could overflow. With 20-byte packets each takes 22 bytes, so
    // the limit is ring_max / 22 rounded down, and buffer_size * 22 stays within the ring.
    qx_arg_validate_int_max(buffer_size, ring_max / (max_packet_size + header), QX_QSTR_buffer_size);
    // The collector calls __del__, which is the same function as deinit, if Python code drops the
    // object without calling it.
    auto* self = qx_obj_malloc_with_finaliser<bleio_packet_buffer_obj_t>(&bleio_packet_buffer_type);
    common_hal_bleio_packet_buffer_construct(self, characteristic, static_cast<size_t>(buffer_size),
                                             static_cast<size_t>(max_packet_size));
    return QX_OBJ_FROM_PTR(self);
}

// A negative result is the number of missing bytes: -8 becomes the error "Buffer too short by 8
// bytes". Zero and above go back to Python as the count.
qx_obj_t packet_buffer_readinto(qx_obj_t self_in, qx_obj_t buffer) {
    bleio_packet_buffer_obj_t* self = live(self_in);
    qx_buffer_info_t info;
    // Asking for write access refuses read-only objects such as bytes before the port is called.
    qx_get_buffer_raise(buffer, &info, QX_BUFFER_WRITE);
    qx_int_t n = common_hal_bleio_packet_buffer_readinto(self, static_cast<uint8_t*>(info.buf), info.len);
    if (n < 0) {
        qx_raise_ValueError_varg(QX_ERROR_TEXT("Buffer too short by %d bytes"), static_cast<int>(-n));
    }
    return QX_OBJ_NEW_SMALL_INT(n);
}
QX_DEFINE_CONST_FUN_OBJ_2(packet_buffer_readinto_obj, packet_buffer_readinto);

// Unlike readinto, self is parsed along with the rest, so the table starts with it and the full
// n_args is passed. The minimum of 2 in the function object covers self and data.
qx_obj_t packet_buffer_write(size_t n_args, const qx_obj_t* args, qx_map_t* kw_args) {
    enum { ARG_self, ARG_data, ARG_header };
    static const qx_arg_t allowed[] = {
        {QX_QSTR_self, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_data, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_header, QX_ARG_KW_ONLY | QX_ARG_OBJ, {QX_ROM_NONE}},
    };
    qx_arg_val_t vals[3];
    qx_arg_parse_all(n_args, args, kw_args, 3, allowed, vals);
    bleio_packet_buffer_obj_t* self = live(vals[ARG_self].u_obj);
    qx_buffer_info_t data;
    qx_get_buffer_raise(vals[ARG_data].u_obj, &data, QX_BUFFER_READ);
    // Zeroed because the None case leaves it untouched: the port then gets a null pointer with
    // length 0. Uninitialised, it would pass on stray values.
    qx_buffer_info_t header{};
    if (vals[ARG_header].u_obj != qx_const_none) {
        qx_get_buffer_raise(vals[ARG_header].u_obj, &header, QX_BUFFER_READ);
    }
    // Both buffers still belong to the caller's objects; nothing is copied on this side.
    qx_int_t n = common_hal_bleio_packet_buffer_write(self, static_cast<const uint8_t*>(data.buf), data.len,
                                                      static_cast<const uint8_t*>(header.buf), header.len);
    // A negative result is folded into 0, so Python does not see a failure code here, and a script
    // that must know whether data was accepted has to look at the returned count.
    return QX_OBJ_NEW_SMALL_INT(n < 0 ? 0 : n);
}
QX_DEFINE_CONST_FUN_OBJ_KW(packet_buffer_write_obj, 2, packet_buffer_write);

// Shared by both length properties so that they fail alike. A negative length means it is unknown
// without a connection; 0 is passed through as a valid answer.
qx_obj_t packet_length(qx_int_t n) {
    if (n < 0) {
        qx_raise_ValueError(QX_ERROR_TEXT("No connection: length cannot be determined"));
    }
    return QX_OBJ_NEW_SMALL_INT(n);
}

// The length is asked for on each access and not cached here, so it can differ between reads.
qx_obj_t packet_buffer_get_incoming_packet_length(qx_obj_t self_in) {
    return packet_length(common_hal_bleio_packet_buffer_get_incoming_packet_length(live(self_in)));
}
QX_DEFINE_CONST_FUN_OBJ_1(packet_buffer_get_incoming_packet_length_obj, packet_buffer_get_incoming_packet_length);
QX_DEFINE_CONST_PROPERTY(packet_buffer_incoming_packet_length_obj,
                         QX_ROM_PTR(&packet_buffer_get_incoming_packet_length_obj), QX_ROM_NONE);

qx_obj_t packet_buffer_get_outgoing_packet_length(qx_obj_t self_in) {
    return packet_length(common_hal_bleio_packet_buffer_get_outgoing_packet_length(live(self_in)));
}
QX_DEFINE_CONST_FUN_OBJ_1(packet_buffer_get_outgoing_packet_length_obj, packet_buffer_get_outgoing_packet_length);
QX_DEFINE_CONST_PROPERTY(packet_buffer_outgoing_packet_length_obj,
                         QX_ROM_PTR(&packet_buffer_get_outgoing_packet_length_obj), QX_ROM_NONE);

// Goes around live on purpose: a repeated call, or the collector's after an explicit deinit, must
// not raise.
qx_obj_t packet_buffer_deinit(qx_obj_t self_in) {
    common_hal_bleio_packet_buffer_deinit(static_cast<bleio_packet_buffer_obj_t*>(QX_OBJ_TO_PTR(self_in)));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_1(packet_buffer_deinit_obj, packet_buffer_deinit);

constexpr qx_rom_map_elem_t packet_buffer_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___del__), QX_ROM_PTR(&packet_buffer_deinit_obj)},
    {QX_ROM_QSTR(QX_QSTR_deinit), QX_ROM_PTR(&packet_buffer_deinit_obj)},
    {QX_ROM_QSTR(QX_QSTR_readinto), QX_ROM_PTR(&packet_buffer_readinto_obj)},
    {QX_ROM_QSTR(QX_QSTR_write), QX_ROM_PTR(&packet_buffer_write_obj)},
    {QX_ROM_QSTR(QX_QSTR_incoming_packet_length), QX_ROM_PTR(&packet_buffer_incoming_packet_length_obj)},
    {QX_ROM_QSTR(QX_QSTR_outgoing_packet_length), QX_ROM_PTR(&packet_buffer_outgoing_packet_length_obj)},
};
QX_DEFINE_CONST_DICT(packet_buffer_locals, packet_buffer_locals_table);

}  // namespace

// No protocol or iterator slot is set, so the generic stream functions do not apply; readinto and
// write here are the class's own methods.
QX_DEFINE_CONST_OBJ_TYPE(bleio_packet_buffer_type, QX_QSTR_PacketBuffer, QX_TYPE_FLAG_HAS_SPECIAL_ACCESSORS,
                         QX_SLOT(make_new, packet_buffer_make_new), QX_SLOT(locals_dict, &packet_buffer_locals));
