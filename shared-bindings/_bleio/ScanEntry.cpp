/*
 * _bleio.ScanEntry's Python face. Entries are made only by a scan; their
 * fields never change.
 */
#include "shared-bindings/_bleio/ScanEntry.h"

#include "py/objtype.h"
#include "py/objdeps.h"
#include "py/misc.h"
#include "py/argcheck.h"
#include "py/objdict.h"
#include "py/objint.h"
#include "py/runtime.h"

namespace {

// Wraps one scan record for Python: five read-only attributes and one prefix test. Each getter
// goes through entry_of, a plain cast with no type check, and hands back a single field of the
// record. The matches method is the only one that takes arguments; it turns the entry's data and
// the caller's prefixes into raw byte ranges and leaves the comparison to
// bleio_scanentry_data_matches.
bleio_scanentry_obj_t* entry_of(qx_obj_t obj) {
    return static_cast<bleio_scanentry_obj_t*>(QX_OBJ_TO_PTR(obj));
}

qx_obj_t scanentry_get_address(qx_obj_t self_in) {
    return entry_of(self_in)->address;
}
QX_DEFINE_CONST_FUN_OBJ_1(scanentry_get_address_obj, scanentry_get_address);
QX_DEFINE_CONST_PROPERTY(scanentry_address_obj, QX_ROM_PTR(&scanentry_get_address_obj), QX_ROM_NONE);

// Returns the stored object itself rather than a copy; matches reads its bytes from this same
// object.
qx_obj_t scanentry_get_advertisement_bytes(qx_obj_t self_in) {
    return entry_of(self_in)->data;
}
QX_DEFINE_CONST_FUN_OBJ_1(scanentry_get_advertisement_bytes_obj, scanentry_get_advertisement_bytes);
QX_DEFINE_CONST_PROPERTY(scanentry_advertisement_bytes_obj, QX_ROM_PTR(&scanentry_get_advertisement_bytes_obj),
                         QX_ROM_NONE);

qx_obj_t scanentry_get_rssi(qx_obj_t self_in) {
    return QX_OBJ_NEW_SMALL_INT(entry_of(self_in)->rssi);
}
QX_DEFINE_CONST_FUN_OBJ_1(scanentry_get_rssi_obj, scanentry_get_rssi);
QX_DEFINE_CONST_PROPERTY(scanentry_rssi_obj, QX_ROM_PTR(&scanentry_get_rssi_obj), QX_ROM_NONE);

qx_obj_t scanentry_get_connectable(qx_obj_t self_in) {
    return qx_obj_new_bool(entry_of(self_in)->connectable);
}
QX_DEFINE_CONST_FUN_OBJ_1(scanentry_get_connectable_obj, scanentry_get_connectable);
QX_DEFINE_CONST_PROPERTY(scanentry_connectable_obj, QX_ROM_PTR(&scanentry_get_connectable_obj), QX_ROM_NONE);

qx_obj_t scanentry_get_scan_response(qx_obj_t self_in) {
    return qx_obj_new_bool(entry_of(self_in)->scan_response);
}
QX_DEFINE_CONST_FUN_OBJ_1(scanentry_get_scan_response_obj, scanentry_get_scan_response);
QX_DEFINE_CONST_PROPERTY(scanentry_scan_response_obj, QX_ROM_PTR(&scanentry_get_scan_response_obj), QX_ROM_NONE);

qx_obj_t scanentry_matches(size_t n_args, const qx_obj_t* pos_args, qx_map_t* kw_args) {
    enum { ARG_prefixes, ARG_match_all };
    static const qx_arg_t allowed_args[] = {
        {QX_QSTR_prefixes, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_match_all, QX_ARG_KW_ONLY | QX_ARG_BOOL, qx_arg_default_bool(true)},
    };
    qx_arg_val_t args[QX_ARRAY_SIZE(allowed_args)];
    // pos_args[0] is the entry, so parsing starts one past it. The minimum of 1 in the function
    // object below keeps n_args - 1 from wrapping.
    qx_arg_parse_all(n_args - 1, pos_args + 1, kw_args, QX_ARRAY_SIZE(allowed_args), allowed_args, args);
    qx_buffer_info_t prefixes;
    // Raises for an argument that offers no readable buffer, so the comparison runs only with two
    // valid byte ranges.
    qx_get_buffer_raise(args[ARG_prefixes].u_obj, &prefixes, QX_BUFFER_READ);
    qx_buffer_info_t data;
    qx_get_buffer_raise(entry_of(pos_args[0])->data, &data, QX_BUFFER_READ);
    // The last argument is the inverse of match_all: the default True arrives as false, and
    // match_all=False arrives as true.
    return qx_obj_new_bool(bleio_scanentry_data_matches(static_cast<const uint8_t*>(data.buf), data.len,
                                                        static_cast<const uint8_t*>(prefixes.buf), prefixes.len,
                                                        !args[ARG_match_all].u_bool));
}
// The 1 counts the entry itself; a missing prefixes argument is reported by the parser through
// QX_ARG_REQUIRED.
QX_DEFINE_CONST_FUN_OBJ_KW(scanentry_matches_obj, 1, scanentry_matches);

const qx_rom_map_elem_t scanentry_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_address), QX_ROM_PTR(&scanentry_address_obj)},
    {QX_ROM_QSTR(QX_QSTR_advertisement_bytes), QX_ROM_PTR(&scanentry_advertisement_bytes_obj)},
    {QX_ROM_QSTR(QX_QSTR_rssi), QX_ROM_PTR(&scanentry_rssi_obj)},
    {QX_ROM_QSTR(QX_QSTR_connectable), QX_ROM_PTR(&scanentry_connectable_obj)},
    {QX_ROM_QSTR(QX_QSTR_scan_response), QX_ROM_PTR(&scanentry_scan_response_obj)},
    {QX_ROM_QSTR(QX_QSTR_matches), QX_ROM_PTR(&scanentry_matches_obj)},
};
QX_DEFINE_CONST_DICT(scanentry_locals_dict, scanentry_locals_table);

}  // namespace

// The accessor flag tells attribute lookup that the dictionary holds property objects whose
// getters must be run. There is no make_new slot, so calling the type from Python cannot build an
// entry.
QX_DEFINE_CONST_OBJ_TYPE(bleio_scanentry_type, QX_QSTR_ScanEntry, QX_TYPE_FLAG_HAS_SPECIAL_ACCESSORS,
                         QX_SLOT(locals_dict, &scanentry_locals_dict));
