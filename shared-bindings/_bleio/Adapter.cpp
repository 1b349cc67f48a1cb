/*
 * _bleio.Adapter's Python face: argument checks in the order programs meet
 * them; the port does the rest. The one Adapter is static; Python cannot
 * make another.
 */
#include "shared-bindings/_bleio/Adapter.h"

#include "py/objtype.h"
#include "py/objdeps.h"
#include "py/misc.h"
#include "py/argcheck.h"
#include "py/gc.h"
#include "py/objdict.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// Stands in for an omitted interval in both advertising and scanning, and for an omitted scan
// window. A start_scan call that gives neither therefore gets 0.1 for both, which just meets the
// rule that the window may not exceed the interval.
constexpr qx_float_t default_interval = 0.1f;

// The cast checks nothing, so it relies on self being an Adapter object.
bleio_adapter_obj_t* adapter_of(qx_obj_t obj) {
    return static_cast<bleio_adapter_obj_t*>(QX_OBJ_TO_PTR(obj));
}

// Raises whatever the arguments are, which is why none of them has a name. Filling the make_new
// slot with it gives a call of the class this message.
qx_obj_t adapter_make_new(const qx_obj_type_t*, size_t, size_t, const qx_obj_t*) {
    qx_raise_NotImplementedError(QX_ERROR_TEXT("Cannot create a new Adapter; use _bleio.adapter;"));
}

// An interval given as a float (null: the default) inside [min, max], named by its bounds' texts.
qx_float_t validate_interval(qx_obj_t interval_in, qx_float_t min, qx_float_t max, const char* min_text,
                             const char* max_text) {
    // Only an omitted argument arrives as QX_OBJ_NULL, through the empty default in the argument
    // tables. An explicit None is a real object, so it goes to the float check and does not select
    // the default.
    qx_float_t interval =
        interval_in == QX_OBJ_NULL ? default_interval : qx_arg_validate_type_float(interval_in, QX_QSTR_interval);
    // Both bounds are themselves accepted.
    if (interval < min || interval > max) {
        // The bounds come as text too, so the message shows them as the caller wrote them and no
        // float has to be formatted. Whoever changes a numeric bound must change its text in the
        // same call.
        qx_raise_ValueError_varg(QX_ERROR_TEXT("interval must be in range %s-%s"), min_text, max_text);
    }
    return interval;
}

qx_obj_t adapter_get_enabled(qx_obj_t self_in) {
    return qx_obj_new_bool(common_hal_bleio_adapter_get_enabled(adapter_of(self_in)));
}
QX_DEFINE_CONST_FUN_OBJ_1(adapter_get_enabled_obj, adapter_get_enabled);

// The value is judged by its truth, so any object with a truth value will do, not just True and
// False.
qx_obj_t adapter_set_enabled(qx_obj_t self_in, qx_obj_t value) {
    common_hal_bleio_adapter_set_enabled(adapter_of(self_in), qx_obj_is_true(value));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_2(adapter_set_enabled_obj, adapter_set_enabled);
// A property pairs a getter with a setter; the read-only ones below put QX_ROM_NONE in the
// setter's place.
QX_DEFINE_CONST_PROPERTY(adapter_enabled_obj, QX_ROM_PTR(&adapter_get_enabled_obj),
                         QX_ROM_PTR(&adapter_set_enabled_obj));

qx_obj_t adapter_get_address(qx_obj_t self_in) {
    return common_hal_bleio_adapter_get_address(adapter_of(self_in));
}
QX_DEFINE_CONST_FUN_OBJ_1(adapter_get_address_obj, adapter_get_address);

// The address property has a setter only so that assignment raises NotImplementedError; neither
// the adapter nor the value is looked at.
qx_obj_t adapter_set_address(qx_obj_t, qx_obj_t) {
    qx_raise_NotImplementedError(nullptr);
}
QX_DEFINE_CONST_FUN_OBJ_2(adapter_set_address_obj, adapter_set_address);
QX_DEFINE_CONST_PROPERTY(adapter_address_obj, QX_ROM_PTR(&adapter_get_address_obj),
                         QX_ROM_PTR(&adapter_set_address_obj));

qx_obj_t adapter_get_name(qx_obj_t self_in) {
    return common_hal_bleio_adapter_get_name(adapter_of(self_in));
}
QX_DEFINE_CONST_FUN_OBJ_1(adapter_get_name_obj, adapter_get_name);

qx_obj_t adapter_set_name(qx_obj_t self_in, qx_obj_t value) {
    size_t len = 0;
    // The type check comes first, so the string accessor sees only strings. The length goes along
    // with the pointer, so the end of the name need not be found by a terminator.
    const char* name = qx_obj_str_get_data(qx_arg_validate_type_string(value, QX_QSTR_name), &len);
    common_hal_bleio_adapter_set_name(adapter_of(self_in), name, len);
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_2(adapter_set_name_obj, adapter_set_name);
QX_DEFINE_CONST_PROPERTY(adapter_name_obj, QX_ROM_PTR(&adapter_get_name_obj), QX_ROM_PTR(&adapter_set_name_obj));

qx_obj_t adapter_get_advertising(qx_obj_t self_in) {
    return qx_obj_new_bool(common_hal_bleio_adapter_get_advertising(adapter_of(self_in)));
}
QX_DEFINE_CONST_FUN_OBJ_1(adapter_get_advertising_obj, adapter_get_advertising);
QX_DEFINE_CONST_PROPERTY(adapter_advertising_obj, QX_ROM_PTR(&adapter_get_advertising_obj), QX_ROM_NONE);

qx_obj_t adapter_get_connected(qx_obj_t self_in) {
    return qx_obj_new_bool(common_hal_bleio_adapter_get_connected(adapter_of(self_in)));
}
QX_DEFINE_CONST_FUN_OBJ_1(adapter_get_connected_obj, adapter_get_connected);
QX_DEFINE_CONST_PROPERTY(adapter_connected_obj, QX_ROM_PTR(&adapter_get_connected_obj), QX_ROM_NONE);

qx_obj_t adapter_get_connections(qx_obj_t self_in) {
    return common_hal_bleio_adapter_get_connections(adapter_of(self_in));
}
QX_DEFINE_CONST_FUN_OBJ_1(adapter_get_connections_obj, adapter_get_connections);
QX_DEFINE_CONST_PROPERTY(adapter_connections_obj, QX_ROM_PTR(&adapter_get_connections_obj), QX_ROM_NONE);

// A read buffer's bytes, or none for None.
void read_optional_buffer(qx_obj_t obj, const uint8_t** data, size_t* len) {
    *data = nullptr;
    *len = 0;
    // None leaves the null pointer and zero length set above. An empty buffer also has length 0
    // but may have a non-null pointer, and callers differ in what they test: advertising looks at
    // the scan response's pointer, scanning at the prefix length.
    if (obj == qx_const_none) {
        return;
    }
    qx_buffer_info_t info;
    // Anything but None must offer a readable buffer, or this raises. The bytes are not copied:
    // the pointer handed back still belongs to the Python object.
    qx_get_buffer_raise(obj, &info, QX_BUFFER_READ);
    *data = static_cast<const uint8_t*>(info.buf);
    *len = info.len;
}

// The payload limit of a legacy advertisement, in bytes: 31 still counts as legacy, 32 is already
// extended.
constexpr size_t legacy_advertising_limit = 31;

// Gathers the checked arguments into one struct and calls the port only when all of them have
// passed, so a rejected call leaves the radio's state alone. The order of the checks decides which
// error a call with several mistakes gets.
qx_obj_t adapter_start_advertising(size_t n_args, const qx_obj_t* pos_args, qx_map_t* kw_args) {
    // These values index args, so their order must match the rows of allowed_args below; add or
    // move both together.
    enum {
        ARG_data,
        ARG_scan_response,
        ARG_connectable,
        ARG_anonymous,
        ARG_timeout,
        ARG_interval,
        ARG_tx_power,
        ARG_directed_to
    };
    // Only data may be given by position. The interval's default is left empty, not None, so that
    // validate_interval can recognise an omitted one.
    static const qx_arg_t allowed_args[] = {
        {QX_QSTR_data, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_scan_response, QX_ARG_KW_ONLY | QX_ARG_OBJ, {QX_ROM_NONE}},
        {QX_QSTR_connectable, QX_ARG_KW_ONLY | QX_ARG_BOOL, qx_arg_default_bool(true)},
        {QX_QSTR_anonymous, QX_ARG_KW_ONLY | QX_ARG_BOOL, qx_arg_default_bool(false)},
        {QX_QSTR_timeout, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(0)},
        {QX_QSTR_interval, QX_ARG_KW_ONLY | QX_ARG_OBJ, {}},
        {QX_QSTR_tx_power, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(0)},
        {QX_QSTR_directed_to, QX_ARG_KW_ONLY | QX_ARG_OBJ, {QX_ROM_NONE}},
    };
    qx_arg_val_t args[QX_ARRAY_SIZE(allowed_args)];
    // The first positional argument is self, which the table does not list, so parsing starts one
    // further on. The minimum of one argument in the function object below keeps n_args - 1 from
    // wrapping.
    qx_arg_parse_all(n_args - 1, pos_args + 1, kw_args, QX_ARRAY_SIZE(allowed_args), allowed_args, args);
    // Zeroing the struct matters: directed_to stays null for an undirected advertisement, as it is
    // set only when an address is given.
    bleio_advertising_args_t adv = {};
    qx_buffer_info_t data;
    qx_get_buffer_raise(args[ARG_data].u_obj, &data, QX_BUFFER_READ);
    adv.data = static_cast<const uint8_t*>(data.buf);
    adv.data_len = data.len;
    read_optional_buffer(args[ARG_scan_response].u_obj, &adv.scan_response, &adv.scan_response_len);
    adv.interval = validate_interval(args[ARG_interval].u_obj, 0.02f, 10.24f, "0.02", "10.24");
    // Negative values are refused before the cast, which would otherwise turn -1 into a huge
    // unsigned timeout.
    adv.timeout = static_cast<uint32_t>(qx_arg_validate_int_min(args[ARG_timeout].u_int, 0, QX_QSTR_timeout));
    adv.connectable = args[ARG_connectable].u_bool;
    adv.anonymous = args[ARG_anonymous].u_bool;
    // All three conditions are needed to refuse. With 40 bytes of data, the default
    // connectable=True and a scan response, the call raises; with connectable=False, or with 31
    // bytes of data, it passes.
    if (adv.data_len > legacy_advertising_limit && adv.connectable && adv.scan_response != nullptr) {
        qx_raise_bleio_BluetoothError(
            QX_ERROR_TEXT("Cannot have scan responses for extended, connectable advertisements."));
    }
    qx_obj_t directed_to = args[ARG_directed_to].u_obj;
    // Connectability is tested before the type, so a non-connectable call with a wrong directed_to
    // object gets the BluetoothError, not the type error.
    if (directed_to != qx_const_none) {
        if (!adv.connectable) {
            qx_raise_bleio_BluetoothError(QX_ERROR_TEXT("Only connectable advertisements can be directed"));
        }
        qx_arg_validate_type(directed_to, &bleio_address_type, QX_QSTR_directed_to);
        adv.directed_to = static_cast<const bleio_address_obj_t*>(QX_OBJ_TO_PTR(directed_to));
    }
    // The range check has to come before the narrowing: 200 would otherwise become -56 in an
    // int8_t.
    adv.tx_power =
        static_cast<int8_t>(qx_arg_validate_int_range(args[ARG_tx_power].u_int, -128, 127, QX_QSTR_tx_power));
    // The struct lives on this stack frame, so a pointer to it is valid only until the call
    // returns, and its data pointers still refer to the caller's buffers.
    common_hal_bleio_adapter_start_advertising(adapter_of(pos_args[0]), &adv);
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_KW(adapter_start_advertising_obj, 1, adapter_start_advertising);

qx_obj_t adapter_stop_advertising(qx_obj_t self_in) {
    common_hal_bleio_adapter_stop_advertising(adapter_of(self_in));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_1(adapter_stop_advertising_obj, adapter_stop_advertising);

// Works like adapter_start_advertising: parse, check into a zeroed struct, then one call to the
// port, whose result becomes the return value. Interval is settled before timeout and window are
// compared with it.
qx_obj_t adapter_start_scan(size_t n_args, const qx_obj_t* pos_args, qx_map_t* kw_args) {
    // Indexes args, so the order must follow allowed_args here as well.
    enum {
        ARG_prefixes,
        ARG_buffer_size,
        ARG_extended,
        ARG_timeout,
        ARG_interval,
        ARG_window,
        ARG_minimum_rssi,
        ARG_active
    };
    // Every argument is keyword-only. An omitted timeout is None, while interval and window are
    // left null so that the shared default can replace them.
    static const qx_arg_t allowed_args[] = {
        {QX_QSTR_prefixes, QX_ARG_KW_ONLY | QX_ARG_OBJ, {QX_ROM_NONE}},
        {QX_QSTR_buffer_size, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(512)},
        {QX_QSTR_extended, QX_ARG_KW_ONLY | QX_ARG_BOOL, qx_arg_default_bool(false)},
        {QX_QSTR_timeout, QX_ARG_KW_ONLY | QX_ARG_OBJ, {QX_ROM_NONE}},
        {QX_QSTR_interval, QX_ARG_KW_ONLY | QX_ARG_OBJ, {}},
        {QX_QSTR_window, QX_ARG_KW_ONLY | QX_ARG_OBJ, {}},
        {QX_QSTR_minimum_rssi, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(-80)},
        {QX_QSTR_active, QX_ARG_KW_ONLY | QX_ARG_BOOL, qx_arg_default_bool(true)},
    };
    qx_arg_val_t args[QX_ARRAY_SIZE(allowed_args)];
    qx_arg_parse_all(n_args - 1, pos_args + 1, kw_args, QX_ARRAY_SIZE(allowed_args), allowed_args, args);
    bleio_scan_args_t scan = {};
    qx_obj_t timeout = args[ARG_timeout].u_obj;
    // None and an explicit 0 both end up as 0, which the next check exempts from the comparison
    // with the interval.
    scan.timeout = timeout == qx_const_none ? 0 : qx_arg_validate_obj_float_non_negative(timeout, 0, QX_QSTR_timeout);
    scan.interval = validate_interval(args[ARG_interval].u_obj, 0.0025f, 40.959375f, "0.0025", "40.959375");
    // For example, a timeout of 0.05 with the default interval of 0.1 raises.
    if (scan.timeout != 0 && scan.timeout < scan.interval) {
        qx_raise_ValueError(QX_ERROR_TEXT("non-zero timeout must be >= interval"));
    }
    qx_obj_t window_in = args[ARG_window].u_obj;
    // The default does not follow the interval: passing interval=0.05 alone leaves the window at
    // 0.1, and the check below raises. A caller who goes under 0.1 must give a window too.
    scan.window = window_in == QX_OBJ_NULL ? default_interval : qx_arg_validate_type_float(window_in, QX_QSTR_window);
    if (scan.window > scan.interval) {
        qx_raise_ValueError(QX_ERROR_TEXT("window must be <= interval"));
    }
    read_optional_buffer(args[ARG_prefixes].u_obj, &scan.prefixes, &scan.prefix_length);
    // An empty or absent prefix buffer skips this test; otherwise its bytes must lie in the
    // collector's heap, so a buffer with storage elsewhere is refused.
    if (scan.prefix_length != 0 && !gc_ptr_on_heap(scan.prefixes)) {
        qx_raise_ValueError(QX_ERROR_TEXT("Prefix buffer must be on the heap"));
    }
    // The owning object travels beside the raw pointer into it; it is None when no prefixes were
    // given.
    scan.prefixes_obj = args[ARG_prefixes].u_obj;
    // At least 1, so the cast to size_t never meets a negative number.
    scan.buffer_size =
        static_cast<size_t>(qx_arg_validate_int_min(args[ARG_buffer_size].u_int, 1, QX_QSTR_buffer_size));
    scan.minimum_rssi =
        static_cast<int8_t>(qx_arg_validate_int_range(args[ARG_minimum_rssi].u_int, -128, 127, QX_QSTR_minimum_rssi));
    scan.active = args[ARG_active].u_bool;
    return common_hal_bleio_adapter_start_scan(adapter_of(pos_args[0]), &scan);
}
QX_DEFINE_CONST_FUN_OBJ_KW(adapter_start_scan_obj, 1, adapter_start_scan);

qx_obj_t adapter_stop_scan(qx_obj_t self_in) {
    common_hal_bleio_adapter_stop_scan(adapter_of(self_in));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_1(adapter_stop_scan_obj, adapter_stop_scan);

// Both arguments are required, and timeout must be named, so a caller has to choose one. The
// address type is verified before the cast to bleio_address_obj_t.
qx_obj_t adapter_connect(size_t n_args, const qx_obj_t* pos_args, qx_map_t* kw_args) {
    enum { ARG_address, ARG_timeout };
    static const qx_arg_t allowed_args[] = {
        {QX_QSTR_address, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_timeout, QX_ARG_REQUIRED | QX_ARG_KW_ONLY | QX_ARG_OBJ, {}},
    };
    qx_arg_val_t args[QX_ARRAY_SIZE(allowed_args)];
    qx_arg_parse_all(n_args - 1, pos_args + 1, kw_args, QX_ARRAY_SIZE(allowed_args), allowed_args, args);
    qx_arg_validate_type(args[ARG_address].u_obj, &bleio_address_type, QX_QSTR_address);
    qx_float_t timeout = qx_arg_validate_obj_float_non_negative(args[ARG_timeout].u_obj, 0, QX_QSTR_timeout);
    return common_hal_bleio_adapter_connect(
        adapter_of(pos_args[0]), static_cast<const bleio_address_obj_t*>(QX_OBJ_TO_PTR(args[ARG_address].u_obj)),
        timeout);
}
QX_DEFINE_CONST_FUN_OBJ_KW(adapter_connect_obj, 1, adapter_connect);

qx_obj_t adapter_erase_bonding(qx_obj_t self_in) {
    common_hal_bleio_adapter_erase_bonding(adapter_of(self_in));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_1(adapter_erase_bonding_obj, adapter_erase_bonding);

// Holds properties as well as functions; a new attribute needs its object defined above and a row
// here.
const qx_rom_map_elem_t adapter_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_enabled), QX_ROM_PTR(&adapter_enabled_obj)},
    {QX_ROM_QSTR(QX_QSTR_address), QX_ROM_PTR(&adapter_address_obj)},
    {QX_ROM_QSTR(QX_QSTR_name), QX_ROM_PTR(&adapter_name_obj)},
    {QX_ROM_QSTR(QX_QSTR_advertising), QX_ROM_PTR(&adapter_advertising_obj)},
    {QX_ROM_QSTR(QX_QSTR_connected), QX_ROM_PTR(&adapter_connected_obj)},
    {QX_ROM_QSTR(QX_QSTR_connections), QX_ROM_PTR(&adapter_connections_obj)},
    {QX_ROM_QSTR(QX_QSTR_start_advertising), QX_ROM_PTR(&adapter_start_advertising_obj)},
    {QX_ROM_QSTR(QX_QSTR_stop_advertising), QX_ROM_PTR(&adapter_stop_advertising_obj)},
    {QX_ROM_QSTR(QX_QSTR_start_scan), QX_ROM_PTR(&adapter_start_scan_obj)},
    {QX_ROM_QSTR(QX_QSTR_stop_scan), QX_ROM_PTR(&adapter_stop_scan_obj)},
    {QX_ROM_QSTR(QX_QSTR_connect), QX_ROM_PTR(&adapter_connect_obj)},
    {QX_ROM_QSTR(QX_QSTR_erase_bonding), QX_ROM_PTR(&adapter_erase_bonding_obj)},
};
QX_DEFINE_CONST_DICT(adapter_locals_dict, adapter_locals_table);

}  // namespace

// The special-accessors flag goes with the property objects in the locals table, whose getters and
// setters have to run on attribute access.
QX_DEFINE_CONST_OBJ_TYPE(bleio_adapter_type, QX_QSTR_Adapter, QX_TYPE_FLAG_HAS_SPECIAL_ACCESSORS,
                         QX_SLOT(make_new, adapter_make_new), QX_SLOT(locals_dict, &adapter_locals_dict));
