// Stand-ins beyond the calls tests' ones for what the filesystem reaches but
// is not in this tree yet: the SD card start-up hook, unsigned ints, the
// buffer look-up and the bytes methods the byte views share.
#include "py/objarray_deps.h"
#include "py/raise.h"
#include "supervisor/shared/translate/translate.h"


qx_obj_t qx_obj_new_int_from_uint(qx_uint_t v) {
    return qx_obj_new_int_from_ll(static_cast<long long>(v));
}

bool qx_get_buffer(qx_obj_t o, qx_buffer_info_t* info, qx_uint_t flags) {
    const qx_obj_type_t* t = qx_obj_get_type(o);
    return QX_OBJ_TYPE_HAS_SLOT(t, buffer) && QX_OBJ_TYPE_GET_SLOT(t, buffer)(o, info, flags & 3) == 0;
}

qx_obj_t qx_obj_bytes_hex(size_t, const qx_obj_t*, const qx_obj_type_t*) {
    qx_raise_TypeError(nullptr);
}

constinit const qx_rom_map_elem_t array_bytearray_str_bytes_locals_table[QX_STR_BYTES_LOCALS_TABLE_LEN] = {};

// Packing ints into views: never reached by these tests.
qx_obj_t qx_obj_new_int_from_ull(unsigned long long v) {
    return qx_obj_new_int_from_ll(static_cast<long long>(v));
}

void qx_small_int_buffer_overflow_check(qx_int_t, size_t, bool) {}

bool qx_obj_int_to_bytes(qx_obj_t, size_t, uint8_t*, bool, bool, bool) {
    return false;
}
