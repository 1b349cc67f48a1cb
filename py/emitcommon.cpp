/*
 * What the emitter shares across the scopes of one module: the interned-
 * string index table, the constant-object table and the name operations.
 *
 * String indexes are handed out in order of first use (index 0 is the source
 * file); constants are deduplicated by strict equality: same type and equal
 * value, tuples item by item, and float zeros only with the same sign, so
 * that 0.0 and -0.0 stay two constants.
 */
#include <cmath>

#include "py/emit.h"
#include "py/misc.h"

// Clearing the whole record first leaves the constant list null with length and capacity both 0,
// so the first constant added takes the growth path. Call this before any other function here that
// takes the same record.
void qx_emit_common_init(qx_emit_common_t* common, qstr source_file) {
    *common = qx_emit_common_t{};
    qx_map_init(&common->qstr_map, 1);
    // This has to be the first string registered, because an index is just the count of strings
    // entered before it.
    qx_emit_common_use_qstr(common, source_file);
}

size_t qx_emit_common_use_qstr(qx_emit_common_t* common, qstr qst) {
    qx_map_elem_t* elem = qx_map_lookup(&common->qstr_map, QX_OBJ_NEW_QSTR(qst), QX_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    // A null value marks an entry the lookup has just added. The map's count already includes it,
    // hence the minus one: the third distinct string makes the count 3 and gets index 2. Repeated
    // strings keep the index stored earlier.
    if (elem->value == QX_OBJ_NULL) {
        elem->value = QX_OBJ_NEW_SMALL_INT(static_cast<qx_int_t>(common->qstr_map.used - 1));
    }
    return static_cast<size_t>(QX_OBJ_SMALL_INT_VALUE(elem->value));
}

// Identity is tested first, so an identical NaN word matches itself; two NaNs with different words
// fail the float comparison and get separate entries.
static bool strictly_equal(qx_obj_t a, qx_obj_t b) {
    if (a == b) {
        return true;
    }
    // Python equality would merge 1, 1.0 and True, so the types must agree before values are
    // compared.
    if (qx_obj_get_type(a) != qx_obj_get_type(b)) {
        return false;
    }
    if (qx_obj_is_float(a)) {
        qx_float_t fa = qx_obj_float_get(a), fb = qx_obj_float_get(b);
        return fa == fb && std::signbit(fa) == std::signbit(fb);
    }
    if (qx_obj_is_type(a, &qx_type_tuple)) {
        size_t na, nb;
        qx_obj_t *ia, *ib;
        qx_obj_get_array(a, &na, &ia);
        qx_obj_get_array(b, &nb, &ib);
        if (na != nb) {
            return false;
        }
        // Recursing, rather than using plain tuple equality, keeps (1,) apart from (1.0,), and
        // (0.0,) from (-0.0,), at any depth.
        for (size_t i = 0; i < na; ++i) {
            if (!strictly_equal(ia[i], ib[i])) {
                return false;
            }
        }
        return true;
    }
    return qx_obj_equal(a, b);
}

// Entries are only appended, never moved or removed, so an index already written into bytecode
// stays good. The search is linear in the number of constants.
size_t qx_emit_common_use_const_obj(qx_emit_common_t* common, qx_obj_t obj) {
    for (size_t i = 0; i < common->const_obj_len; ++i) {
        if (strictly_equal(common->const_obj_list[i], obj)) {
            return i;
        }
    }
    if (common->const_obj_len == common->const_obj_alloc) {
        size_t n = common->const_obj_alloc + 8;
        // The list may move when it grows, so keep indexes into it, not pointers.
        common->const_obj_list = m_renew<qx_obj_t>(common->const_obj_list, n);
        common->const_obj_alloc = n;
    }
    common->const_obj_list[common->const_obj_len] = obj;
    return common->const_obj_len++;
}

// Copies both tables into their final form, so call it once every string and constant is
// registered; later additions do not reach the copy.
qx_module_constants_t qx_emit_common_make_constants(qx_emit_common_t* common) {
    size_t n_qstr = common->qstr_map.used;
    // Rounds the 16-bit string table up to whole object words so the object table behind it is
    // aligned. With 4-byte objects, 3 strings need 6 bytes and take (6 + 3) / 4 = 2 words.
    size_t qstr_words = (n_qstr * sizeof(uint16_t) + sizeof(qx_obj_t) - 1) / sizeof(qx_obj_t);
    qx_obj_t* block = m_new<qx_obj_t>(qstr_words + common->const_obj_len);
    qx_module_constants_t c;
    c.qstr_table = reinterpret_cast<uint16_t*>(block);
    c.obj_table = block + qstr_words;
    // Map slots are not in index order and some are empty, so the walk covers the full capacity
    // and each entry's stored value decides its place.
    for (size_t i = 0; i < common->qstr_map.alloc; ++i) {
        if (qx_map_slot_is_filled(&common->qstr_map, i)) {
            const qx_map_elem_t* e = &common->qstr_map.table[i];
            c.qstr_table[QX_OBJ_SMALL_INT_VALUE(e->value)] = static_cast<uint16_t>(QX_OBJ_QSTR_VALUE(e->key));
        }
    }
    for (size_t i = 0; i < common->const_obj_len; ++i) {
        c.obj_table[i] = common->const_obj_list[i];
    }
    return c;
}

id_info_t* qx_emit_common_get_id_for_load(scope_t* scope, qstr qst) {
    return scope_find_or_add_id(scope, qst, ID_INFO_KIND_GLOBAL_IMPLICIT);
}

id_info_t* qx_emit_common_get_id_for_modification(scope_t* scope, qstr qst) {
    id_info_t* id = scope_find_or_add_id(scope, qst, ID_INFO_KIND_GLOBAL_IMPLICIT);
    // Only a name still implicitly global changes kind: assignment makes it local in a
    // function-like scope. Explicit globals, locals and cell or free names keep theirs.
    if (id->kind == ID_INFO_KIND_GLOBAL_IMPLICIT) {
        id->kind = scope_is_function_like(scope->kind) ? ID_INFO_KIND_LOCAL : ID_INFO_KIND_GLOBAL_IMPLICIT_ASSIGNED;
    }
    return id;
}

void qx_emit_common_id_op(emit_t* emit, scope_t* scope, qstr qst, int op) {
    id_info_t* id = scope_find(scope, qst);
    if (id == nullptr) {
        // Names first met after the scope pass (none in correct input) are
        // treated as implicit globals.
        id = scope_find_or_add_id(scope, qst, ID_INFO_KIND_GLOBAL_IMPLICIT);
    }
    // Exactly one of these is set below, and -1 marks the other as unused.
    int global_kind = -1, local_kind = -1;
    switch (id->kind) {
        case ID_INFO_KIND_UNDECIDED:
        case ID_INFO_KIND_GLOBAL_IMPLICIT:
        case ID_INFO_KIND_GLOBAL_IMPLICIT_ASSIGNED:
            global_kind = QX_EMIT_IDOP_GLOBAL_NAME;
            break;
        case ID_INFO_KIND_GLOBAL_EXPLICIT:
            global_kind = QX_EMIT_IDOP_GLOBAL_GLOBAL;
            break;
        case ID_INFO_KIND_LOCAL:
            local_kind = QX_EMIT_IDOP_LOCAL_FAST;
            break;
        default:  // cell or free
            local_kind = QX_EMIT_IDOP_LOCAL_DEREF;
            break;
    }
    if (global_kind >= 0) {
        static void (*const ops[])(emit_t*, qstr, int) = {qx_emit_bc_load_global, qx_emit_bc_store_global,
                                                          qx_emit_bc_delete_global};
        // The operation number indexes this table directly, so 0 is load, 1 store and 2 delete, in
        // the same order for globals and locals.
        ops[op](emit, qst, global_kind);
    } else {
        static void (*const ops[])(emit_t*, qstr, size_t, int) = {qx_emit_bc_load_local, qx_emit_bc_store_local,
                                                                  qx_emit_bc_delete_local};
        ops[op](emit, qst, id->local_num, local_kind);
    }
}
