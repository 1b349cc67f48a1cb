/*
 * Buffer slicing works in items of the buffer's typecode so that an array of
 * 16-bit values is sliced by value, not by byte.
 */
#include "shared-bindings/util.h"

#include "py/misc.h"
#include "py/objdeps.h"
#include "py/qstr.h"

// Item sizes by typecode, from the binary packing layer.
size_t qx_binary_get_size(char struct_type, char val_type, size_t* palign);

// Works out slices for bus transfers and supplies small helpers shared by the hardware classes.
// buffer_slice counts a buffer in items, has the bounds clamped here, then converts back to bytes.
// With length 10, start -3 and end 20, end becomes 10, start 7 and length 3; a reversed range
// gives length 0.
void normalize_buffer_bounds(int32_t* start, int32_t end, size_t* length) {
    int32_t len = static_cast<int32_t>(*length);
    if (end < 0) {
        end += len;
    } else if (end > len) {
        end = len;
    }
    if (*start < 0) {
        *start = QX_MAX(*start + len, int32_t{0});
    }
    *length = end < *start ? 0 : static_cast<size_t>(end - *start);
}

void* buffer_slice(qx_obj_t obj, int32_t start, int32_t end, qx_uint_t flags, size_t* byte_len) {
    qx_buffer_info_t info;
    qx_get_buffer_raise(obj, &info, flags);
    // For typecode 'H' an item is 2 bytes, so items [1, 3) of a 6-byte buffer give an offset of 2
    // and a length of 4.
    size_t item = qx_binary_get_size('@', static_cast<char>(info.typecode), nullptr);
    size_t items = info.len / item;
    normalize_buffer_bounds(&start, end, &items);
    *byte_len = items * item;
    return static_cast<uint8_t*>(info.buf) + static_cast<size_t>(start) * item;
}

// Ignores the three exception arguments and returns None, so an exception raised in the with block
// carries on after deinit.
qx_obj_t default___exit__(size_t n_args, const qx_obj_t* args) {
    (void)n_args;
    qx_obj_t dest[2];
    qx_load_method(args[0], QX_QSTR_deinit, dest);
    qx_call_method_n_kw(0, 0, dest);
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(default___exit___obj, 4, 4, default___exit__);

void print_named_member(const qx_print_t* print, qstr module, qx_obj_t self, const tn_named_member* members,
                        size_t count) {
    // Read before the loop, so the table needs at least one entry.
    qstr name = members[0].name;
    for (size_t i = 0; i < count; i++) {
        if (members[i].obj == self) {
            name = members[i].name;
        }
    }
    qx_printf(print, "%q.%q.%q", module, static_cast<qstr>(qx_obj_get_type(self)->name), name);
}
