/*
 * The msgpack module: pack(obj, stream, *, default=None),
 * unpack(stream, *, ext_hook=None, use_list=True) and the ExtType class for
 * extension values (a code 0..127 and a buffer of data).
 */
#include "py/argcheck.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objmodule.h"
#include "py/raise.h"
#include "py/runtime.h"
#include "shared-module/msgpack/__init__.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// Binds the Python names of the module to the msgpack implementation and gives scripts a small
// class that pairs a code with data. The pack and unpack wrappers parse their arguments, pass the
// optional hook through hook_arg and then hand object, stream and hook to common_hal_msgpack_pack
// or common_hal_msgpack_unpack, which do the encoding and decoding. The constructor and the
// attribute store of ExtType both hold code to 0..127, while data is kept as the object given.
qx_obj_t exttype_make_new(const qx_obj_type_t*, size_t n_args, size_t n_kw, const qx_obj_t* all_args) {
    enum { ARG_code, ARG_data };
    static const qx_arg_t allowed_args[] = {
        {QX_QSTR_code, QX_ARG_REQUIRED | QX_ARG_INT, {}},
        {QX_QSTR_data, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
    };
    qx_arg_val_t args[2];
    qx_arg_parse_all_kw_array(n_args, n_kw, all_args, 2, allowed_args, args);
    auto* self = qx_obj_malloc<mod_msgpack_extype_obj_t>(&mod_msgpack_exttype_type);
    self->code = qx_arg_validate_int_range(args[ARG_code].u_int, 0, 127, QX_QSTR_code);
    self->data = args[ARG_data].u_obj;
    return self;
}

// One handler serves load, store and delete, told apart by dest: a null dest[0] asks for a load;
// otherwise dest[1] is the new value, or null for a delete. For any other attribute name dest
// stays untouched, which tells the runtime that nothing was handled.
void exttype_attr(qx_obj_t self_in, qstr attr, qx_obj_t* dest) {
    auto* self = static_cast<mod_msgpack_extype_obj_t*>(self_in);
    if (attr != QX_QSTR_code && attr != QX_QSTR_data) {
        return;
    }
    if (dest[0] == QX_OBJ_NULL) {
        dest[0] = attr == QX_QSTR_code ? QX_OBJ_NEW_SMALL_INT(self->code) : self->data;
        return;
    }
    if (dest[1] == QX_OBJ_NULL) {
        return;  // the fields cannot be deleted
    }
    if (attr == QX_QSTR_code) {
        qx_int_t code = qx_obj_get_int(dest[1]);
        // Tested on the full integer before the field is assigned, so 128 or -1 raises and the old
        // code stays in place.
        if (code < 0 || code > 127) {
            qx_raise_AttributeError(QX_ERROR_TEXT("code outside range 0~127"));
        }
        self->code = code;
    } else {
        self->data = dest[1];
    }
    // Clearing dest[0] reports the store as done; the refused delete above returns with it still
    // set.
    dest[0] = QX_OBJ_NULL;
}

// Functions and bound methods (and other callables, such as a type) serve as hooks.
qx_obj_t hook_arg(qx_obj_t hook, qx_rom_error_text_t message) {
    // None turns into QX_OBJ_NULL here, so the implementation has one value that means "no hook".
    if (hook == qx_const_none) {
        return QX_OBJ_NULL;
    }
    if (!qx_obj_is_callable(hook)) {
        qx_raise_ValueError(message);
    }
    return hook;
}

qx_obj_t msgpack_pack(size_t n_args, const qx_obj_t* pos_args, qx_map_t* kw_args) {
    enum { ARG_obj, ARG_stream, ARG_default };
    static const qx_arg_t allowed_args[] = {
        {QX_QSTR_obj, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_stream, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_default, QX_ARG_KW_ONLY | QX_ARG_OBJ, QX_ROM_NONE},
    };
    qx_arg_val_t args[3];
    qx_arg_parse_all(n_args, pos_args, kw_args, 3, allowed_args, args);
    // The hook is checked before packing starts, so a bad default raises with nothing yet written
    // to the stream.
    qx_obj_t handler = hook_arg(args[ARG_default].u_obj, QX_ERROR_TEXT("default is not a function"));
    common_hal_msgpack_pack(args[ARG_obj].u_obj, args[ARG_stream].u_obj, handler);
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_KW(msgpack_pack_obj, 2, msgpack_pack);

qx_obj_t msgpack_unpack(size_t n_args, const qx_obj_t* pos_args, qx_map_t* kw_args) {
    enum { ARG_stream, ARG_ext_hook, ARG_use_list };
    static const qx_arg_t allowed_args[] = {
        {QX_QSTR_stream, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_ext_hook, QX_ARG_KW_ONLY | QX_ARG_OBJ, QX_ROM_NONE},
        {QX_QSTR_use_list, QX_ARG_KW_ONLY | QX_ARG_BOOL, qx_arg_default_bool(true)},
    };
    qx_arg_val_t args[3];
    qx_arg_parse_all(n_args, pos_args, kw_args, 3, allowed_args, args);
    // As in pack, a hook that cannot be called is refused before the stream is read.
    qx_obj_t hook = hook_arg(args[ARG_ext_hook].u_obj, QX_ERROR_TEXT("ext_hook is not a function"));
    return common_hal_msgpack_unpack(args[ARG_stream].u_obj, hook, args[ARG_use_list].u_bool);
}
QX_DEFINE_CONST_FUN_OBJ_KW(msgpack_unpack_obj, 1, msgpack_unpack);

const qx_rom_map_elem_t msgpack_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_msgpack)},
    {QX_ROM_QSTR(QX_QSTR_ExtType), QX_ROM_PTR(&mod_msgpack_exttype_type)},
    {QX_ROM_QSTR(QX_QSTR_pack), QX_ROM_PTR(&msgpack_pack_obj)},
    {QX_ROM_QSTR(QX_QSTR_unpack), QX_ROM_PTR(&msgpack_unpack_obj)},
};
QX_DEFINE_CONST_DICT(msgpack_globals, msgpack_globals_table);

}  // namespace

// Defined outside the unnamed namespace because the type is declared in a header and already used
// above by the constructor and the globals table.
QX_DEFINE_CONST_OBJ_TYPE(mod_msgpack_exttype_type, QX_QSTR_ExtType, 0, QX_SLOT(make_new, exttype_make_new),
                         QX_SLOT(attr, exttype_attr));

QX_DEFINE_CONST_MODULE(qx_module_msgpack, msgpack_globals);
