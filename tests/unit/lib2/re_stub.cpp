// Stand-ins for the generic object operations the re tests reach that are not
// in this tree yet; linked before the number tests' stand-ins, so they win.
#include "py/obj.h"
#include "py/objlist.h"
#include "py/objtuple.h"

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
