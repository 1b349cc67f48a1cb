/*
 * _bleio.Connection's Python face. Connection objects outlive their link:
 * once it is gone, everything that needs one raises ConnectionError.
 */
#include "shared-bindings/_bleio/Connection.h"

#include "py/objtype.h"
#include "py/objdeps.h"
#include "py/misc.h"
#include "py/argcheck.h"
#include "py/objdict.h"
#include "py/runtime.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// Gives Python access to a link's state and actions by forwarding to the port. Each method that
// uses the object starts from one of two casts: connection_of where a dead link still has an
// answer (connected, paired, disconnect), and live_connection where the link must exist. The
// self->connection slot is read only after the link has been found up. Features without support
// here return a constant or raise NotImplementedError. The type has no make_new slot, so Python
// code receives connections and does not construct them.
bleio_connection_obj_t* connection_of(qx_obj_t obj) {
    return static_cast<bleio_connection_obj_t*>(QX_OBJ_TO_PTR(obj));
}

// Returns only when the link is up, so callers may follow self->connection straight away. Reading
// that slot from connection_of without a check would bypass this rule.
bleio_connection_obj_t* live_connection(qx_obj_t obj) {
    bleio_connection_obj_t* self = connection_of(obj);
    bleio_connection_ensure_connected(self);
    return self;
}

// Uses the unchecked cast because a lost link is a normal answer here: the property gives False
// where live_connection would raise.
qx_obj_t connection_get_connected(qx_obj_t self_in) {
    return qx_obj_new_bool(common_hal_bleio_connection_get_connected(connection_of(self_in)));
}
QX_DEFINE_CONST_FUN_OBJ_1(connection_get_connected_obj, connection_get_connected);
QX_DEFINE_CONST_PROPERTY(connection_connected_obj, QX_ROM_PTR(&connection_get_connected_obj), QX_ROM_NONE);

// Hands over the whole object, not its slot, so nothing is read through self->connection before
// the port has looked at the link state.
qx_obj_t connection_get_paired(qx_obj_t self_in) {
    return qx_obj_new_bool(common_hal_bleio_connection_get_paired(connection_of(self_in)));
}
QX_DEFINE_CONST_FUN_OBJ_1(connection_get_paired_obj, connection_get_paired);
QX_DEFINE_CONST_PROPERTY(connection_paired_obj, QX_ROM_PTR(&connection_get_paired_obj), QX_ROM_NONE);

// A constant that ignores the object, so it reads False on a dead link too and does not raise.
qx_obj_t connection_get_authenticated(qx_obj_t) {
    return qx_const_false;
}
QX_DEFINE_CONST_FUN_OBJ_1(connection_get_authenticated_obj, connection_get_authenticated);
QX_DEFINE_CONST_PROPERTY(connection_authenticated_obj, QX_ROM_PTR(&connection_get_authenticated_obj), QX_ROM_NONE);

// Also constant: None whatever the state of the link.
qx_obj_t connection_get_numeric_comparison(qx_obj_t) {
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_1(connection_get_numeric_comparison_obj, connection_get_numeric_comparison);
QX_DEFINE_CONST_PROPERTY(connection_numeric_comparison_obj, QX_ROM_PTR(&connection_get_numeric_comparison_obj),
                         QX_ROM_NONE);

qx_obj_t connection_get_max_packet_length(qx_obj_t self_in) {
    return QX_OBJ_NEW_SMALL_INT(bleio_connection_get_max_packet_length(live_connection(self_in)->connection));
}
QX_DEFINE_CONST_FUN_OBJ_1(connection_get_max_packet_length_obj, connection_get_max_packet_length);
QX_DEFINE_CONST_PROPERTY(connection_max_packet_length_obj, QX_ROM_PTR(&connection_get_max_packet_length_obj),
                         QX_ROM_NONE);

// The link check comes first, so a dead connection raises its own error and only a live one
// reports the missing feature. The setter below keeps the same order.
qx_obj_t connection_get_connection_interval(qx_obj_t self_in) {
    live_connection(self_in);
    qx_raise_NotImplementedError(nullptr);
}
QX_DEFINE_CONST_FUN_OBJ_1(connection_get_connection_interval_obj, connection_get_connection_interval);

// The new value is not examined, so a wrong type gives the same error as a valid interval.
qx_obj_t connection_set_connection_interval(qx_obj_t self_in, qx_obj_t) {
    live_connection(self_in);
    qx_raise_NotImplementedError(nullptr);
}
QX_DEFINE_CONST_FUN_OBJ_2(connection_set_connection_interval_obj, connection_set_connection_interval);
// A setter is registered although it only raises, so that assignment ends in NotImplementedError
// and is not treated as a write to a read-only property.
QX_DEFINE_CONST_PROPERTY(connection_connection_interval_obj, QX_ROM_PTR(&connection_get_connection_interval_obj),
                         QX_ROM_PTR(&connection_set_connection_interval_obj));

// Only bonded pairing is supported. The option is tested before the link, so bond=False raises
// NotImplementedError even on a dead connection.
qx_obj_t connection_pair(size_t n_args, const qx_obj_t* pos_args, qx_map_t* kw_args) {
    enum { ARG_bond };
    static const qx_arg_t allowed_args[] = {
        {QX_QSTR_bond, QX_ARG_KW_ONLY | QX_ARG_BOOL, qx_arg_default_bool(true)},
    };
    qx_arg_val_t args[QX_ARRAY_SIZE(allowed_args)];
    // allowed_args does not list self, so it is skipped here. The minimum of 1 in the function
    // object keeps n_args - 1 from wrapping: conn.pair() arrives with n_args 1 and parses 0
    // positional arguments.
    qx_arg_parse_all(n_args - 1, pos_args + 1, kw_args, QX_ARRAY_SIZE(allowed_args), allowed_args, args);
    if (!args[ARG_bond].u_bool) {
        // Both %q take interned names, so the message reads bond=False.
        qx_raise_NotImplementedError_varg(QX_ERROR_TEXT("%q=%q"), QX_QSTR_bond, QX_QSTR_False);
    }
    // The literal true is the only value left, since False has raised above.
    common_hal_bleio_connection_pair(live_connection(pos_args[0])->connection, true);
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_KW(connection_pair_obj, 1, connection_pair);

// Raises without looking at the connection or the argument, so the link state makes no difference.
qx_obj_t connection_confirm_pairing(qx_obj_t, qx_obj_t) {
    qx_raise_NotImplementedError(nullptr);
}
QX_DEFINE_CONST_FUN_OBJ_2(connection_confirm_pairing_obj, connection_confirm_pairing);

// Disconnecting a link that is already gone does nothing and returns None, so callers may repeat
// it. The test also guards the read of self->connection.
qx_obj_t connection_disconnect(qx_obj_t self_in) {
    bleio_connection_obj_t* self = connection_of(self_in);
    if (common_hal_bleio_connection_get_connected(self)) {
        common_hal_bleio_connection_disconnect(self->connection);
    }
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_1(connection_disconnect_obj, connection_disconnect);

// The whitelist may be given by position or by keyword and defaults to None. It is passed on
// unchecked, so its validation belongs to the port function.
qx_obj_t connection_discover_remote_services(size_t n_args, const qx_obj_t* pos_args, qx_map_t* kw_args) {
    enum { ARG_service_uuids_whitelist };
    static const qx_arg_t allowed_args[] = {
        {QX_QSTR_service_uuids_whitelist, QX_ARG_OBJ, {QX_ROM_NONE}},
    };
    qx_arg_val_t args[QX_ARRAY_SIZE(allowed_args)];
    qx_arg_parse_all(n_args - 1, pos_args + 1, kw_args, QX_ARRAY_SIZE(allowed_args), allowed_args, args);
    // Arguments are parsed before the link is checked, so a bad call is reported as such even on a
    // dead connection. The port gets the connection object here, not the slot that pair and
    // disconnect pass.
    return common_hal_bleio_connection_discover_remote_services(live_connection(pos_args[0]),
                                                                args[ARG_service_uuids_whitelist].u_obj);
}
QX_DEFINE_CONST_FUN_OBJ_KW(connection_discover_remote_services_obj, 1, connection_discover_remote_services);

const qx_rom_map_elem_t connection_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_connected), QX_ROM_PTR(&connection_connected_obj)},
    {QX_ROM_QSTR(QX_QSTR_paired), QX_ROM_PTR(&connection_paired_obj)},
    {QX_ROM_QSTR(QX_QSTR_authenticated), QX_ROM_PTR(&connection_authenticated_obj)},
    {QX_ROM_QSTR(QX_QSTR_numeric_comparison), QX_ROM_PTR(&connection_numeric_comparison_obj)},
    {QX_ROM_QSTR(QX_QSTR_max_packet_length), QX_ROM_PTR(&connection_max_packet_length_obj)},
    {QX_ROM_QSTR(QX_QSTR_connection_interval), QX_ROM_PTR(&connection_connection_interval_obj)},
    {QX_ROM_QSTR(QX_QSTR_pair), QX_ROM_PTR(&connection_pair_obj)},
    {QX_ROM_QSTR(QX_QSTR_confirm_pairing), QX_ROM_PTR(&connection_confirm_pairing_obj)},
    {QX_ROM_QSTR(QX_QSTR_disconnect), QX_ROM_PTR(&connection_disconnect_obj)},
    {QX_ROM_QSTR(QX_QSTR_discover_remote_services), QX_ROM_PTR(&connection_discover_remote_services_obj)},
};
QX_DEFINE_CONST_DICT(connection_locals_dict, connection_locals_table);

}  // namespace

// The accessor flag is needed for the property objects in the table to run their getters and
// setters on attribute access.
QX_DEFINE_CONST_OBJ_TYPE(bleio_connection_type, QX_QSTR_Connection, QX_TYPE_FLAG_HAS_SPECIAL_ACCESSORS,
                         QX_SLOT(locals_dict, &connection_locals_dict));
