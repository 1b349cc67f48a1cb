/*
 * The object word's foundations: the type of a word, allocation, protocol
 * look-up and the identity function. The words that are not pointers map to
 * fixed types; interned strings and immediates share one four-entry table
 * indexed by bits 4..3 of the word. The operations built on the type slots
 * live in objops.cpp, so that code needing only these pulls in nothing else.
 */
#include "py/obj.h"

#include "py/misc.h"

const qx_obj_type_t* qx_obj_get_type_of_value(qx_const_obj_t o) {
    static const qx_obj_type_t* const immediate_types[4] = {&qx_type_str, &qx_type_NoneType, &qx_type_str,
                                                            &qx_type_bool};
    if (qx_obj_is_small_int(o)) {
        return &qx_type_int;
    }
    if ((qx_obj_word(o) & 0xff80000fu) == 0x6 || (qx_obj_word(o) & 0xff80000fu) == 0xe) {
        return immediate_types[(qx_obj_word(o) >> 3) & 3];
    }
    return &qx_type_float;
}

const char* qx_obj_get_type_str(qx_const_obj_t o) {
    return qstr_str(qx_obj_get_type(o)->name);
}

qx_obj_t qx_obj_malloc_helper(size_t num_bytes, const qx_obj_type_t* type) {
    auto* base = static_cast<qx_obj_base_t*>(m_malloc_helper(num_bytes, M_MALLOC_RAISE_ERROR | M_MALLOC_COLLECT));
    base->type = type;
    return base;
}

qx_obj_t qx_obj_malloc_with_finaliser_helper(size_t num_bytes, const qx_obj_type_t* type) {
    auto* base = static_cast<qx_obj_base_t*>(
        m_malloc_helper(num_bytes, M_MALLOC_RAISE_ERROR | M_MALLOC_COLLECT | M_MALLOC_WITH_FINALISER));
    base->type = type;
    return base;
}

const void* qx_proto_get(uint16_t name, qx_const_obj_t obj) {
    const qx_obj_type_t* type = qx_obj_get_type(obj);
    if (!QX_OBJ_TYPE_HAS_SLOT(type, protocol)) {
        return nullptr;
    }
    const void* proto = QX_OBJ_TYPE_GET_SLOT(type, protocol);
    return *static_cast<const uint16_t*>(proto) == name ? proto : nullptr;
}

qx_obj_t qx_len_unary_op(qx_unary_op_t op, size_t len) {
    switch (op) {
        case QX_UNARY_OP_BOOL:
            return qx_obj_new_bool(len != 0);
        case QX_UNARY_OP_LEN:
            return QX_OBJ_NEW_SMALL_INT(static_cast<qx_int_t>(len));
        default:
            return QX_OBJ_NULL;
    }
}

qx_obj_t qx_identity(qx_obj_t self) {
    return self;
}
