// Stand-ins for the generic object operations the re and json tests reach that are not
// in this tree yet; linked before the number tests' stand-ins, so they win.
#include <cstring>

#include "py/obj.h"
#include "py/raise.h"
#include "py/objlist.h"
#include "py/objtuple.h"
#include "py/objstr.h"
#include "py/stream.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/map.h"

bool qx_obj_is_callable(qx_obj_t o) {
    return qx_obj_is_obj(o) && QX_OBJ_TYPE_HAS_SLOT(qx_obj_get_type(o), call);
}

void qx_obj_get_array(qx_obj_t o, size_t* len, qx_obj_t** items) {
    if (qx_obj_is_type(o, &qx_type_tuple)) {
        *len = static_cast<qx_obj_tuple_t*>(o)->len;
        *items = static_cast<qx_obj_tuple_t*>(o)->items;
        return;
    }
    *len = static_cast<qx_obj_list_t*>(o)->len;
    *items = static_cast<qx_obj_list_t*>(o)->items;
}

void qx_obj_get_array_fixed_n(qx_obj_t o, size_t, qx_obj_t** items) {
    size_t n;
    qx_obj_get_array(o, &n, items);
}

// Method calls as the runtime makes them: a look-up in the type's locals and
// a call of a two-argument built-in with self.
void qx_load_method(qx_obj_t base, qstr attr, qx_obj_t* dest) {
    const qx_obj_dict_t* d = QX_OBJ_TYPE_GET_SLOT(qx_obj_get_type(base), locals_dict);
    dest[0] = qx_map_lookup(const_cast<qx_map_t*>(&d->map), QX_OBJ_NEW_QSTR(attr), QX_MAP_LOOKUP)->value;
    dest[1] = base;
}

qx_obj_t qx_call_method_n_kw(size_t, size_t, const qx_obj_t* args) {
    return static_cast<const qx_obj_fun_builtin_fixed_t*>(args[0])->fun._2(args[1], args[2]);
}

// The shared str and bytes methods that bytearray's table refers to.
qx_obj_t qx_obj_bytes_hex(size_t, const qx_obj_t*, const qx_obj_type_t*) { return qx_const_none; }
constinit const qx_rom_map_elem_t array_bytearray_str_bytes_locals_table[QX_STR_BYTES_LOCALS_TABLE_LEN] = {};

// Printing as the generic layer does it: the JSON kind only for types that allow it.
void qx_obj_print_helper(const qx_print_t* print, qx_obj_t o, qx_print_kind_t kind) {
    bool json = kind == PRINT_JSON;
    if (o == qx_const_none || o == qx_const_true || o == qx_const_false) {
        const char* word = o == qx_const_none ? (json ? "null" : "None")
                           : o == qx_const_true ? (json ? "true" : "True")
                                                : (json ? "false" : "False");
        print->print_strn(print->data, word, strlen(word));
        return;
    }
    const qx_obj_type_t* t = qx_obj_get_type(o);
    if (json && !(t->flags & QX_TYPE_FLAG_PRINT_JSON)) {
        qx_raise_TypeError(nullptr);
    }
    QX_OBJ_TYPE_GET_SLOT(t, print)(print, o, kind);
}

// The buffer look-up: the type's own buffer slot.
bool qx_get_buffer(qx_obj_t o, qx_buffer_info_t* info, qx_uint_t flags) {
    const qx_obj_type_t* t = qx_obj_get_type(o);
    if (QX_OBJ_TYPE_HAS_SLOT(t, buffer) && QX_OBJ_TYPE_GET_SLOT(t, buffer)(o, info, flags & QX_BUFFER_RW) == 0) {
        return true;
    }
    if (flags & QX_BUFFER_RAISE_IF_UNSUPPORTED) {
        qx_raise_TypeError(nullptr);
    }
    return false;
}

void qx_get_buffer_raise(qx_obj_t o, qx_buffer_info_t* info, qx_uint_t flags) {
    qx_get_buffer(o, info, flags | QX_BUFFER_RAISE_IF_UNSUPPORTED);
}
