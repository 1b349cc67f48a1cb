/*
 * NoneType: the immediate word 0x0e. It only prints; equality and truth are
 * settled by the generic operations on the word itself.
 */
#include "py/obj.h"
#include "py/print.h"

static void none_print(const qx_print_t* print, qx_obj_t, qx_print_kind_t kind) {
    qx_print_str(print, kind == PRINT_JSON ? "null" : "None");
}

QX_DEFINE_CONST_OBJ_TYPE(qx_type_NoneType, QX_QSTR_NoneType, QX_TYPE_FLAG_PRINT_JSON, QX_SLOT(print, none_print));
