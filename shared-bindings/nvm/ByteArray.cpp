/*
 * nvm.ByteArray's Python face: length, truth, item and slice access.
 * Slices take step 1 only; a slice store takes a bytes, bytearray,
 * memoryview or array of single-byte items with exactly the slice's length,
 * so the array never changes size. Items cannot be deleted.
 */
#include "shared-bindings/nvm/ByteArray.h"

#include "py/argcheck.h"
#include "py/binary.h"
#include "py/objarray.h"
#include "py/objdict.h"
#include "py/objslice.h"
#include "py/raise.h"
#include "py/runtime.h"
#include "py/sequence.h"
#include "supervisor/shared/translate/translate.h"
#include "zephyr/rtos_errno.h"

namespace {

// Maps Python indexing on the nvm object to byte-range reads and writes of the port layer.
// nvm_bytearray_subscr is the entry for item and slice access: it resolves the index against the
// current length, then goes to slice_load, slice_store or a one-byte transfer. All transfers pass
// through read_or_raise and write_or_raise, which turn a false result of the port into a Python
// exception.
const nvm_bytearray_obj_t* native(qx_obj_t self) {
    return static_cast<const nvm_bytearray_obj_t*>(QX_OBJ_TO_PTR(self));
}

// A failed read surfaces as OSError with EIO, whereas a failed write below is a RuntimeError with
// a message.
void read_or_raise(const nvm_bytearray_obj_t* self, uint32_t start, uint32_t len, uint8_t* dest) {
    if (!common_hal_nvm_bytearray_get_bytes(self, start, len, dest)) {
        qx_raise_OSError(ZEPHYR_EIO);
    }
}

void write_or_raise(const nvm_bytearray_obj_t* self, uint32_t start, const void* src, uint32_t len) {
    if (!common_hal_nvm_bytearray_set_bytes(self, start, static_cast<const uint8_t*>(src), len)) {
        qx_raise_RuntimeError(QX_ERROR_TEXT("Unable to write to nvm."));
    }
}

// A list or tuple of integers is not accepted as a slice value, even when its items would fit in
// bytes.
bool is_buffer_type(qx_obj_t value) {
    return qx_obj_is_type(value, &qx_type_bytes) || qx_obj_is_type(value, &qx_type_bytearray) ||
           qx_obj_is_type(value, &qx_type_memoryview) || qx_obj_is_type(value, &qx_type_array);
}

qx_obj_t slice_store(const nvm_bytearray_obj_t* self, const qx_bound_slice_t& s, qx_obj_t value) {
    if (!is_buffer_type(value)) {
        qx_raise_NotImplementedError(QX_ERROR_TEXT("array/bytes required on right side"));
    }
    qx_buffer_info_t src;
    qx_get_buffer_raise(value, &src, QX_BUFFER_READ);
    size_t item = qx_binary_get_size('@', static_cast<char>(src.typecode), nullptr);
    size_t want = static_cast<size_t>(s.stop - s.start);
    // Lengths are compared in items, not bytes, and before the item size is judged. For a slice of
    // 4, an array of two 2-byte items gives 4 / 2 = 2 and fails here; four 2-byte items give 8 / 2
    // = 4, pass, and are refused by the next test.
    if (src.len / item != want) {
        qx_raise_ValueError(QX_ERROR_TEXT("Slice and value different lengths."));
    }
    if (item != 1) {
        qx_raise_ValueError(QX_ERROR_TEXT("Array values should be single bytes."));
    }
    write_or_raise(self, static_cast<uint32_t>(s.start), src.buf, static_cast<uint32_t>(want));
    return qx_const_none;
}

qx_obj_t slice_load(const nvm_bytearray_obj_t* self, const qx_bound_slice_t& s) {
    size_t n = static_cast<size_t>(s.stop - s.start);
    // The result is a RAM copy, so changing it later does not touch the flash. A failed read
    // raises before the copy is returned.
    qx_obj_t out = qx_obj_new_bytearray_of_zeros(n);
    qx_buffer_info_t dest;
    qx_get_buffer_raise(out, &dest, QX_BUFFER_WRITE);
    read_or_raise(self, static_cast<uint32_t>(s.start), static_cast<uint32_t>(n), static_cast<uint8_t*>(dest.buf));
    return out;
}

qx_obj_t nvm_bytearray_subscr(qx_obj_t self_in, qx_obj_t index, qx_obj_t value) {
    // The value argument selects the operation: null is a delete, answered with null as
    // unsupported; QX_OBJ_SENTINEL is a load; anything else is the object to store.
    if (value == QX_OBJ_NULL) {
        return QX_OBJ_NULL;
    }
    const nvm_bytearray_obj_t* self = native(self_in);
    size_t len = common_hal_nvm_bytearray_get_length(self);
    if (qx_obj_is_slice(index)) {
        qx_bound_slice_t s;
        if (!qx_seq_get_fast_slice_indexes(len, index, &s)) {
            qx_raise_NotImplementedError(QX_ERROR_TEXT("only slices with step=1 (aka None) are supported"));
        }
        return value == QX_OBJ_SENTINEL ? slice_load(self, s) : slice_store(self, s, value);
    }
    // Negative indexes count from the end, so -1 becomes len - 1; an index out of range raises
    // here, before the flash is reached.
    auto at = static_cast<uint32_t>(qx_get_index(self->base.type, len, index, false));
    if (value == QX_OBJ_SENTINEL) {
        uint8_t byte = 0;
        read_or_raise(self, at, 1, &byte);
        return QX_OBJ_NEW_SMALL_INT(byte);
    }
    // Range-checked before narrowing: 256 raises instead of being stored as 0.
    auto byte = static_cast<uint8_t>(qx_arg_validate_int_range(qx_obj_get_int(value), 0, 255, QX_QSTR_bytes));
    write_or_raise(self, at, &byte, 1);
    return qx_const_none;
}

qx_obj_t nvm_bytearray_unary_op(qx_unary_op_t op, qx_obj_t self_in) {
    return qx_len_unary_op(op, common_hal_nvm_bytearray_get_length(native(self_in)));
}

}  // namespace

QX_DEFINE_CONST_OBJ_TYPE(nvm_bytearray_type, QX_QSTR_ByteArray, 0, QX_SLOT(unary_op, nvm_bytearray_unary_op),
                         QX_SLOT(subscr, nvm_bytearray_subscr));
