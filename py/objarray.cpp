/*
 * array.array, bytearray and memoryview.
 *
 * Invariants: for array and bytearray, the block holds exactly len + free
 * elements (rounded up by the heap) and everything past len is zero. Blocks
 * grow in place when they can, else into a new block while the old one is
 * left to the collector (see objarray.h), so no code here frees or shrinks a
 * block a view may hold.
 * Byte sizes computed from user values are checked: a repetition that leaves
 * the machine word raises OverflowError, any other oversized request fails as
 * an allocation that cannot be met (MemoryError).
 *
 * Ordering of arrays compares element values, so unsigned multi-byte elements
 * order by value rather than by their little-endian bytes; equality of two
 * arrays of one typecode compares bytes.
 */
#include "py/objarray.h"

#include <cstring>

#include "py/gc.h"
#include "py/misc.h"
#include "py/objstr.h"
#include "py/stream.h"
#include "py/objdict.h"
#include "py/objslice.h"
#include "py/objtype.h"
#include "py/sequence.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// Implements three Python sequence types on one struct, qx_obj_array_t, whose fields change
// meaning with the type. In array and bytearray, free counts spare elements and the RW bit of
// typecode marks a borrowed buffer; in a memoryview, free is the start offset in elements and the
// RW bit means writable. The type tables at the end route operations to functions that unwrap self
// with as_array. Changes of length go through grow_by and shrink_by, with reserve supplying the
// block, so pointers into items must be taken again afterwards. Operands of other types are mostly
// read as raw bytes through the buffer protocol, which array_get_buffer answers for these types.
constexpr size_t TYPECODE_MASK = 0x7f;
// Spare elements added when an append finds none left, so that a run of appends reserves once
// every eight elements.
constexpr size_t APPEND_SPARES = 8;

// Methods and subscription receive an instance of a derived class itself;
// they work on its native array.
qx_obj_array_t* as_array(qx_obj_t o) {
    static const qx_obj_type_t* const array_types[] = {&qx_type_array, &qx_type_bytearray, &qx_type_memoryview};
    for (const qx_obj_type_t* type : array_types) {
        qx_obj_t native = qx_obj_cast_to_native_base(o, type);
        if (native != QX_OBJ_NULL) {
            return static_cast<qx_obj_array_t*>(QX_OBJ_TO_PTR(native));
        }
    }
    // An object that matches none of the three types is taken to be the struct itself, so callers
    // must pass only objects with this layout.
    return static_cast<qx_obj_array_t*>(QX_OBJ_TO_PTR(o));
}

bool is_memoryview(const qx_obj_array_t* o) {
    return o->base.type == &qx_type_memoryview;
}

// Strips the RW bit, which would otherwise make the code unknown to the qx_binary helpers.
char element_code(const qx_obj_array_t* o) {
    return static_cast<char>(o->typecode & TYPECODE_MASK);
}

size_t item_size(const qx_obj_array_t* o) {
    return qx_binary_get_size('@', element_code(o), nullptr);
}

// Size of an element typecode; the struct pad byte is no element.
size_t element_size(char typecode) {
    if (typecode == 'x') {
        qx_raise_ValueError(QX_ERROR_TEXT("bad typecode"));
    }
    return qx_binary_get_size('@', typecode, nullptr);
}

// The index counts elements from the start of the block. A view's offset is not added here, so
// callers working on a memoryview pass o->free + index.
uint8_t* bytes_at(const qx_obj_array_t* o, size_t index) {
    return static_cast<uint8_t*>(o->items) + index * item_size(o);
}

// Byte copies that may meet the null items of an empty array.
void move_bytes(void* dest, const void* src, size_t n) {
    if (n != 0) {
        memmove(dest, src, n);
    }
}

void zero_bytes(void* dest, size_t n) {
    if (n != 0) {
        memset(dest, 0, n);
    }
}

// m_array_bytes reports a product that does not fit as SIZE_MAX, which is turned into an
// allocation failure here, before a wrapped size could yield a block that is too small.
size_t checked_bytes(size_t n, size_t size) {
    size_t bytes = m_array_bytes(size, n);
    if (bytes == SIZE_MAX) {
        m_malloc_fail(bytes);
    }
    return bytes;
}

// Moves the elements into a block of total elements. The block grows in place
// when the heap allows it and it is the array's own; it never shrinks.
void reserve(qx_obj_array_t* o, size_t total, bool may_resize) {
    // Needs total >= o->len, or bytes - used would wrap. The number of bytes to keep comes from
    // o->len, so callers change len and free only after this returns.
    size_t size = item_size(o);
    size_t bytes = checked_bytes(total, size);
    size_t used = o->len * size;
    // A borrowed buffer belongs to someone else: never resized, only copied from.
    bool owned = !(o->typecode & QX_OBJ_ARRAY_TYPECODE_FLAG_RW) && gc_ptr_on_heap(o->items);
    // The last argument forbids moving: the result is either the same block, now larger, or null,
    // in which case the elements are copied to a new block below.
    void* p = owned && may_resize ? m_realloc_maybe(o->items, bytes, false) : nullptr;
    if (p == nullptr) {
        p = m_malloc_without_collect(bytes);
        move_bytes(p, o->items, used);
    }
    // Clears all that follows the kept elements, whichever way the block was obtained. For 5
    // two-byte elements and a total of 13, bytes 10 to 25 become zero.
    zero_bytes(static_cast<uint8_t*>(p) + used, bytes - used);
    o->items = p;
    // The block is now the array's own, so the borrowed mark goes. From here on, writes no longer
    // reach a buffer that was passed in by reference.
    o->typecode &= TYPECODE_MASK;
}

// n more elements at the end (zero or spare contents); returns where they start.
uint8_t* grow_by(qx_obj_array_t* o, size_t n) {
    // With enough spares only the counters move: len 5, free 3 and n 2 give len 7, free 1.
    // Otherwise the block is sized to fit exactly: len 5, free 2 and n 4 reserve 9 elements and
    // end with free 0.
    size_t spare = o->free;
    if (spare < n) {
        size_t total;
        if (__builtin_add_overflow(o->len, n, &total)) {
            m_malloc_fail(SIZE_MAX);
        }
        reserve(o, total, true);
        spare = n;
    }
    // Computed after reserve, which may have replaced items, and before len changes, so that it
    // points at the first new element.
    uint8_t* at = bytes_at(o, o->len);
    o->len += n;
    o->free = spare - n;
    return at;
}

// Drops elements from the end; they become zeroed spares. More spares than
// the field counts would hide part of the block, so then the elements move
// to a block of their own size instead.
void shrink_by(qx_obj_array_t* o, size_t n) {
    // Lowering len first makes bytes_at(o, o->len) the first dropped element. The zeroing happens
    // in the current block, so a view over the dropped elements reads zeros afterwards. n must not
    // exceed len.
    o->len -= n;
    zero_bytes(bytes_at(o, o->len), n * item_size(o));
    if (o->free + n > QX_OBJ_ARRAY_FREE_MAX) {
        // Passing false forces a fresh block even where the old one could stay, because only a
        // block without the extra room lets free be 0 and still describe it fully.
        reserve(o, o->len, false);
        o->free = 0;
        return;
    }
    o->free += n;
}

qx_obj_array_t* array_alloc(const qx_obj_type_t* type, char typecode, size_t n) {
    // The size is worked out before anything is allocated, so a bad typecode or an oversized
    // request leaves no half-built object. The elements are not filled here; copy_of and
    // array_construct write them.
    size_t bytes = checked_bytes(n, element_size(typecode));
    qx_obj_array_t* o = qx_obj_malloc<qx_obj_array_t>(type);
    o->typecode = static_cast<uint8_t>(typecode);
    o->free = 0;
    o->len = n;
    o->items = m_malloc_without_collect(bytes);
    return o;
}

const qx_obj_type_t* type_for(char typecode) {
    return typecode == QX_BYTEARRAY_TYPECODE ? &qx_type_bytearray : &qx_type_array;
}

// The typecode also picks the result type through type_for. n counts elements, not bytes, and data
// may be null when n is 0.
qx_obj_t copy_of(char typecode, const void* data, size_t n) {
    qx_obj_array_t* o = array_alloc(type_for(typecode), typecode, n);
    move_bytes(o->items, data, n * element_size(typecode));
    return QX_OBJ_FROM_PTR(o);
}

// Only the first character counts, so 'Hi' names the same typecode as 'H'. An empty string gives
// '\0'.
char typecode_arg(qx_obj_t arg) {
    size_t len;
    const char* s = qx_obj_str_get_data(arg, &len);
    return len == 0 ? '\0' : s[0];
}

qx_obj_t array_construct(char typecode, qx_obj_t initializer) {
    qx_buffer_info_t info;
    // Decides between copying bytes and converting values. A bytearray takes the bytes of whatever
    // offers a buffer, and bytes or bytearray initializers are reinterpreted for other typecodes:
    // 4 bytes become 2 elements of 'H', while 5 bytes are refused. An array given to array() is
    // not raw, so its elements are converted one by one.
    bool raw = typecode == QX_BYTEARRAY_TYPECODE || qx_obj_is_type(initializer, &qx_type_bytes) ||
               qx_obj_is_type(initializer, &qx_type_bytearray);
    if (raw && qx_get_buffer(initializer, &info, QX_BUFFER_READ)) {
        size_t size = element_size(typecode);
        if (info.len % size != 0) {
            qx_raise_ValueError(QX_ERROR_TEXT("bytes length not a multiple of item size"));
        }
        return copy_of(typecode, info.buf, info.len / size);
    }
    qx_obj_t len_in = qx_obj_len_maybe(initializer);
    // The reported length, if there is one, only presizes the array. Items up to n are stored in
    // place; those beyond it, or all of them when no length is known, are appended.
    size_t n = len_in == QX_OBJ_NULL ? 0 : static_cast<size_t>(QX_OBJ_SMALL_INT_VALUE(len_in));
    qx_obj_array_t* o = array_alloc(type_for(typecode), typecode, n);
    qx_obj_iter_buf_t iter_buf;
    qx_obj_t iterable = qx_getiter(initializer, &iter_buf);
    size_t i = 0;
    for (qx_obj_t item; (item = qx_iternext(iterable)) != QX_OBJ_NULL; ++i) {
        if (i < n) {
            qx_binary_set_val_array(typecode, o->items, i, item);
        } else {
            array_append(QX_OBJ_FROM_PTR(o), item);
        }
    }
    return QX_OBJ_FROM_PTR(o);
}

qx_obj_t array_make_new(const qx_obj_type_t*, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    qx_arg_check_num(n_args, n_kw, 1, 2, false);
    char typecode = typecode_arg(args[0]);
    if (typecode == QX_BYTEARRAY_TYPECODE) {
        typecode = '\0';  // the bytearray code is not a typecode Python code may name
    }
    if (n_args == 1) {
        return array_new(typecode, 0);
    }
    return array_construct(typecode, args[1]);
}

bool is_int(qx_const_obj_t o) {
    return qx_obj_is_small_int(o) || qx_obj_is_type(o, &qx_type_int);
}

qx_obj_t bytearray_make_new(const qx_obj_type_t*, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    qx_arg_check_num(n_args, n_kw, 0, 3, false);
    if (n_args == 0) {
        return array_new(QX_BYTEARRAY_TYPECODE, 0);
    }
    // An integer is a length, not content, and allows no further arguments. This must come before
    // array_construct, which would treat the number as an initializer.
    if (is_int(args[0])) {
        if (n_args > 1) {
            qx_raise_TypeError(QX_ERROR_TEXT("wrong number of arguments"));
        }
        qx_int_t n = qx_obj_get_int(args[0]);
        if (n < 0) {
            qx_raise_msg(&qx_type_ValueError, nullptr);
        }
        return array_new(QX_BYTEARRAY_TYPECODE, static_cast<size_t>(n));
    }
    // A string needs a second argument, but its value is not read: the string's stored bytes are
    // copied as they are.
    if (qx_obj_get_type(args[0]) == &qx_type_str) {
        if (n_args == 1) {
            qx_raise_TypeError(QX_ERROR_TEXT("string argument without an encoding"));
        }
        size_t len;
        const char* s = qx_obj_str_get_data(args[0], &len);
        return qx_obj_new_bytearray(len, s);
    }
    return array_construct(QX_BYTEARRAY_TYPECODE, args[0]);
}

// The offset is kept in free, in elements, while items stays the start of the viewed block.
// Slicing a view again therefore only adds to the offset. An offset beyond what the field can hold
// is refused rather than cut off.
qx_obj_t new_view(uint8_t typecode, size_t len, void* items, size_t offset) {
    if (offset > QX_OBJ_ARRAY_FREE_MAX) {
        qx_raise_msg(&qx_type_OverflowError, QX_ERROR_TEXT("memoryview offset too large"));
    }
    qx_obj_array_t* o = qx_obj_malloc<qx_obj_array_t>(&qx_type_memoryview);
    o->typecode = typecode;
    o->free = offset;
    o->len = len;
    o->items = items;
    return QX_OBJ_FROM_PTR(o);
}

qx_obj_t memoryview_make_new(const qx_obj_type_t*, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    qx_arg_check_num(n_args, n_kw, 1, 1, false);
    qx_buffer_info_t info;
    qx_get_buffer_raise(args[0], &info, QX_BUFFER_READ);
    char typecode = static_cast<char>(info.typecode);
    size_t n = info.len / element_size(typecode);
    uint8_t code = static_cast<uint8_t>(typecode);
    qx_buffer_info_t ignored;
    // Asks again for write access only to learn whether it is granted; the answer becomes the
    // view's RW bit. The buffer returned here is not used.
    if (qx_get_buffer(args[0], &ignored, QX_BUFFER_WRITE)) {
        code |= QX_OBJ_ARRAY_TYPECODE_FLAG_RW;
    }
    // For a view of a view, info.buf already includes the source's offset. Taking the source's
    // items and free instead keeps the base of the block and the offset apart.
    if (qx_obj_is_type(args[0], &qx_type_memoryview)) {
        const qx_obj_array_t* src = as_array(args[0]);
        return new_view(code, n, src->items, src->free);
    }
    return new_view(code, n, info.buf, 0);
}

qx_obj_t memoryview_cast(qx_obj_t self_in, qx_obj_t typecode_in) {
    const qx_obj_array_t* o = as_array(self_in);
    char typecode = typecode_arg(typecode_in);
    size_t new_size = element_size(typecode);
    size_t old_size = item_size(o);
    // Length and offset are converted by way of bytes. A 'B' view of 8 elements at offset 2, cast
    // to 'H', becomes 4 elements at offset 1; at offset 3 it is refused, since 3 is not a multiple
    // of 2.
    size_t bytes = o->len * old_size;
    size_t offset_bytes = o->free * old_size;
    if (bytes % new_size != 0) {
        qx_raise_TypeError(QX_ERROR_TEXT("memoryview: length is not a multiple of itemsize"));
    }
    // A start between two new elements has no offset that names it.
    if (offset_bytes % new_size != 0) {
        qx_raise_ValueError(QX_ERROR_TEXT("memoryview: offset is not a multiple of itemsize"));
    }
    // The new view shares the block and inherits writability, so a cast cannot make a read-only
    // view writable.
    uint8_t code = static_cast<uint8_t>(typecode) | (o->typecode & QX_OBJ_ARRAY_TYPECODE_FLAG_RW);
    return new_view(code, bytes / new_size, o->items, offset_bytes / new_size);
}

qx_obj_t memoryview_hex(size_t n_args, const qx_obj_t* args) {
    return qx_obj_bytes_hex(n_args, args, &qx_type_str);
}

void array_print(const qx_print_t* print, qx_obj_t o_in, qx_print_kind_t) {
    const qx_obj_array_t* o = as_array(o_in);
    if (o->base.type == &qx_type_bytearray) {
        qx_print_str(print, "bytearray(b");
        qx_str_print_quoted(print, static_cast<const uint8_t*>(o->items), o->len, true);
        qx_print_str(print, ")");
        return;
    }
    // Brackets appear only when there are elements: an empty array prints as array('H'), one
    // holding 1 and 2 as array('H', [1, 2]). Elements are printed in repr form whatever kind was
    // asked for.
    qx_printf(print, "array('%c'", element_code(o));
    for (size_t i = 0; i < o->len; ++i) {
        qx_print_str(print, i == 0 ? ", [" : ", ");
        qx_obj_print_helper(print, qx_binary_get_val_array(element_code(o), o->items, i), PRINT_REPR);
    }
    qx_print_str(print, o->len == 0 ? ")" : "])");
}

qx_obj_t array_unary_op(qx_unary_op_t op, qx_obj_t o_in) {
    return qx_len_unary_op(op, as_array(o_in)->len);
}

int array_get_buffer(qx_obj_t o_in, qx_buffer_info_t* info, qx_uint_t flags) {
    const qx_obj_array_t* o = as_array(o_in);
    size_t size = item_size(o);
    // The only refusal: write access to a read-only view returns 1. Arrays and bytearrays grant
    // every request, and there a set RW bit says nothing about access.
    if ((flags & QX_BUFFER_WRITE) && is_memoryview(o) && !(o->typecode & QX_OBJ_ARRAY_TYPECODE_FLAG_RW)) {
        return 1;
    }
    // An empty array has no block; its buffer still has an address.
    static uint8_t no_items[1];
    void* items = o->items != nullptr ? o->items : no_items;
    // The offset is added only for views, because free counts spares in the other two types.
    // info->len is in bytes, and the typecode is handed out without the RW bit.
    info->buf = static_cast<uint8_t*>(items) + (is_memoryview(o) ? o->free * size : 0);
    info->len = o->len * size;
    info->typecode = element_code(o);
    return 0;
}

// Element value for ordering: sign and two's-complement bits.
struct elem_value_t {
    bool negative;
    unsigned long long bits;
};

// Lowercase integer codes are signed and uppercase ones unsigned. The float codes are lowercase
// too, so array_compare turns them away before this answer matters for values.
bool is_signed_code(char c) {
    return c >= 'a' && c <= 'z';
}

elem_value_t read_elem(char code, size_t size, const uint8_t* p) {
    long long v = qx_binary_get_int(size, is_signed_code(code), false, p);
    return {is_signed_code(code) && v < 0, static_cast<unsigned long long>(v)};
}

// Differing signs decide at once, so -1 in a 'b' array sorts below 255 in a 'B' array. With equal
// signs the bits order correctly even for negatives: -2 ends in FE, -1 in FF, and the higher bits
// are all ones in both.
int compare_elems(elem_value_t a, elem_value_t b) {
    if (a.negative != b.negative) {
        return a.negative ? -1 : 1;
    }
    return (a.bits > b.bits) - (a.bits < b.bits);
}

bool op_holds(qx_binary_op_t op, int cmp) {
    switch (op) {
        case QX_BINARY_OP_LESS:
            return cmp < 0;
        case QX_BINARY_OP_LESS_EQUAL:
            return cmp <= 0;
        case QX_BINARY_OP_MORE:
            return cmp > 0;
        case QX_BINARY_OP_MORE_EQUAL:
            return cmp >= 0;
        // Only equality arrives here, as array_compare is called for the four ordering operators
        // and QX_BINARY_OP_EQUAL alone.
        default:
            return cmp == 0;
    }
}

bool compare_by_value(qx_binary_op_t op, char lcode, const qx_buffer_info_t& l, char rcode,
                      const qx_buffer_info_t& r) {
    // One size serves both sides, because array_compare lets through only codes that are the same
    // letter, whatever its case.
    size_t size = element_size(lcode);
    size_t ln = l.len / size;
    size_t rn = r.len / size;
    if (op == QX_BINARY_OP_EQUAL && ln != rn) {
        return false;
    }
    const auto* lp = static_cast<const uint8_t*>(l.buf);
    const auto* rp = static_cast<const uint8_t*>(r.buf);
    for (size_t i = 0; i < QX_MIN(ln, rn); ++i) {
        int cmp = compare_elems(read_elem(lcode, size, lp + i * size), read_elem(rcode, size, rp + i * size));
        if (cmp != 0) {
            return op_holds(op, cmp);
        }
    }
    // All shared elements are equal, so the shorter side is the lesser: [1, 2] against [1, 2, 3]
    // gives -1, which holds for < and <=. Two empty sides give 0.
    return op_holds(op, (ln > rn) - (ln < rn));
}

// Lets a bytearray compare with unsigned byte arrays, although its own typecode differs from 'B'.
char comparable_code(int typecode) {
    return typecode == QX_BYTEARRAY_TYPECODE ? 'B' : static_cast<char>(typecode);
}

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

qx_obj_t array_compare(qx_binary_op_t op, qx_obj_t lhs, qx_obj_t rhs) {
    qx_buffer_info_t l;
    qx_buffer_info_t r;
    // A right side without a buffer makes every comparison false, the ordering ones included.
    if (!qx_get_buffer(rhs, &r, QX_BUFFER_READ)) {
        return qx_const_false;
    }
    array_get_buffer(lhs, &l, QX_BUFFER_READ);
    char lcode = comparable_code(l.typecode);
    char rcode = comparable_code(r.typecode);
    bool is_float = lower(lcode) == 'f' || lower(lcode) == 'd' || lower(lcode) == 'e';
    bool both_signed = is_signed_code(lcode) && is_signed_code(rcode);
    // Refuses element types of different letters, floats for every operator, and ordering of two
    // signed arrays. Equality of signed arrays and comparisons of one signed with one unsigned
    // array of the same letter pass.
    if (lower(lcode) != lower(rcode) || is_float || (op != QX_BINARY_OP_EQUAL && both_signed)) {
        qx_raise_NotImplementedError(nullptr);
    }
    // Bytes settle equality for identical codes, and also ordering when elements are a single
    // byte. For 'H' they would not: 256 is stored as 00 01 and 1 as 01 00, so byte order would put
    // 256 first. Those cases go to compare_by_value.
    if (lcode == rcode && (op == QX_BINARY_OP_EQUAL || element_size(lcode) == 1)) {
        return qx_obj_new_bool(qx_seq_cmp_bytes(op, static_cast<const uint8_t*>(l.buf), l.len,
                                                static_cast<const uint8_t*>(r.buf), r.len));
    }
    return qx_obj_new_bool(compare_by_value(op, lcode, l, rcode, r));
}

bool contains_bytes(const uint8_t* hay, size_t hay_len, const uint8_t* needle, size_t needle_len) {
    // Testing the sum, not hay_len - needle_len, keeps a needle longer than the hay from wrapping
    // the bound; the loop then does not run and the result is false.
    for (size_t i = 0; i + needle_len <= hay_len; ++i) {
        if (memcmp(hay + i, needle, needle_len) == 0) {
            return true;
        }
    }
    return false;
}

qx_obj_t array_contains(qx_obj_t lhs, qx_obj_t rhs) {
    qx_buffer_info_t needle;
    // A right side with a buffer is a subsequence search, done for bytearrays only; for array and
    // memoryview the answer is false. Searching for a number raises, and anything else is not
    // contained.
    if (qx_get_buffer(rhs, &needle, QX_BUFFER_READ)) {
        if (!qx_obj_is_type(lhs, &qx_type_bytearray)) {
            return qx_const_false;
        }
        const qx_obj_array_t* o = as_array(lhs);
        return qx_obj_new_bool(contains_bytes(static_cast<const uint8_t*>(o->items), o->len,
                                              static_cast<const uint8_t*>(needle.buf), needle.len));
    }
    if (is_int(rhs) || qx_obj_is_float(rhs)) {
        qx_raise_NotImplementedError(nullptr);
    }
    return qx_const_false;
}

qx_obj_t array_add(qx_obj_t lhs, qx_obj_t rhs) {
    const qx_obj_array_t* o = as_array(lhs);
    qx_buffer_info_t r;
    qx_get_buffer_raise(rhs, &r, QX_BUFFER_READ);
    size_t size = item_size(o);
    // The right side is reinterpreted, not converted, and only whole elements count: 5 bytes added
    // to an 'H' array give 2 elements. The result takes its typecode from the left side.
    size_t rn = r.len / size;
    size_t total;
    if (__builtin_add_overflow(o->len, rn, &total)) {
        m_malloc_fail(SIZE_MAX);
    }
    qx_obj_array_t* res = array_alloc(type_for(element_code(o)), element_code(o), total);
    move_bytes(res->items, o->items, o->len * size);
    move_bytes(bytes_at(res, o->len), r.buf, rn * size);
    return QX_OBJ_FROM_PTR(res);
}

// Length of n repetitions, checked in bytes.
size_t repeated_len(const qx_obj_array_t* o, qx_int_t n) {
    if (n <= 0) {
        return 0;
    }
    size_t len = qx_seq_multiply_len(o->len, static_cast<size_t>(n));
    // Called only for its overflow check. The element count may fit the machine word while the
    // byte count does not, so the product with the item size is tested as well.
    qx_seq_multiply_len(len, item_size(o));
    return len;
}

qx_obj_t array_multiply(qx_obj_t lhs, qx_int_t n) {
    const qx_obj_array_t* o = as_array(lhs);
    size_t len = repeated_len(o, n);
    qx_obj_array_t* res = array_alloc(type_for(element_code(o)), element_code(o), len);
    if (len != 0) {
        qx_seq_multiply(o->items, item_size(o), o->len, static_cast<size_t>(n), res->items);
    }
    return QX_OBJ_FROM_PTR(res);
}

qx_obj_t array_inplace_multiply(qx_obj_t lhs, qx_int_t n) {
    qx_obj_array_t* o = as_array(lhs);
    size_t len = repeated_len(o, n);
    // Either n <= 0 or the array was empty. Leaving here also guarantees below that n >= 1, so
    // neither len - old_len nor n - 1 can wrap.
    if (len == 0) {
        shrink_by(o, o->len);
        return lhs;
    }
    size_t old_len = o->len;
    uint8_t* dest = grow_by(o, len - old_len);
    // The first repetition is already in place, so n - 1 copies follow it: 3 elements times 3 grow
    // by 6, and two copies go in from index 3. items is read after grow_by because the block may
    // have changed.
    qx_seq_multiply(o->items, item_size(o), old_len, static_cast<size_t>(n) - 1, dest);
    return lhs;
}

qx_obj_t array_binary_op(qx_binary_op_t op, qx_obj_t lhs, qx_obj_t rhs) {
    // Views cannot change length, so addition and the in-place operators return QX_OBJ_NULL for
    // them, as do operators that are not handled here.
    bool view = is_memoryview(as_array(lhs));
    qx_int_t n;
    switch (op) {
        case QX_BINARY_OP_ADD:
            return view ? QX_OBJ_NULL : array_add(lhs, rhs);
        case QX_BINARY_OP_INPLACE_ADD:
            if (view) {
                return QX_OBJ_NULL;
            }
            array_extend(lhs, rhs);
            return lhs;
        case QX_BINARY_OP_MULTIPLY:
            return qx_obj_get_int_maybe(rhs, &n) ? array_multiply(lhs, n) : QX_OBJ_NULL;
        case QX_BINARY_OP_INPLACE_MULTIPLY:
            return !view && qx_obj_get_int_maybe(rhs, &n) ? array_inplace_multiply(lhs, n) : QX_OBJ_NULL;
        case QX_BINARY_OP_CONTAINS:
            return array_contains(lhs, rhs);
        case QX_BINARY_OP_EQUAL:
        case QX_BINARY_OP_LESS:
        case QX_BINARY_OP_LESS_EQUAL:
        case QX_BINARY_OP_MORE:
        case QX_BINARY_OP_MORE_EQUAL:
            return array_compare(op, lhs, rhs);
        default:
            return QX_OBJ_NULL;
    }
}

// The right side of a slice store as raw bytes of whole elements of size.
void slice_source(qx_obj_t value, size_t size, qx_buffer_info_t* src) {
    bool typed = qx_obj_is_type(value, &qx_type_array) || qx_obj_is_type(value, &qx_type_bytearray) ||
                 qx_obj_is_type(value, &qx_type_memoryview);
    if (!typed && !qx_obj_is_type(value, &qx_type_bytes)) {
        qx_raise_NotImplementedError(QX_ERROR_TEXT("array/bytes required on right side"));
    }
    qx_get_buffer_raise(value, src, QX_BUFFER_READ);
    // Bytes count as one-byte elements, so they fit only arrays of that item size. Only sizes are
    // compared, not typecodes: an 'h' source goes into an 'H' array bit for bit, while a bytearray
    // is refused there. Equal sizes also mean that src holds whole elements.
    size_t src_size = typed ? item_size(as_array(value)) : 1;
    if (src_size != size) {
        qx_raise_ValueError(QX_ERROR_TEXT("lhs and rhs should be compatible"));
    }
}

[[noreturn]] void raise_incompatible() {
    qx_raise_ValueError(QX_ERROR_TEXT("lhs and rhs should be compatible"));
}

// Replaces elements [start, stop) of an array or bytearray with n elements at src.
void array_replace(qx_obj_array_t* o, size_t start, size_t stop, const uint8_t* src, size_t n) {
    // Needs start <= stop <= len, and src must not lie in the array's block, since moving the tail
    // would overwrite it. The tail is measured now because grow_by and shrink_by change len.
    size_t size = item_size(o);
    size_t tail = o->len - stop;
    if (n > stop - start) {
        // Growing comes first so that the tail has room to move up. Replacing [1, 3) of 6 elements
        // with 4 grows len to 8 and moves the 3 tail elements from index 3 to 5.
        grow_by(o, n - (stop - start));
        move_bytes(bytes_at(o, start + n), bytes_at(o, stop), tail * size);
    } else if (n < stop - start) {
        // Here the tail moves first, because shrink_by zeroes the end of the array. Replacing [1,
        // 4) of 6 elements with 1 moves 2 elements from index 4 to 2, then drops the last 2.
        move_bytes(bytes_at(o, start + n), bytes_at(o, stop), tail * size);
        shrink_by(o, (stop - start) - n);
    }
    move_bytes(bytes_at(o, start), src, n * size);
}

// Treats both ranges as half-open, so blocks that merely touch do not overlap: 100 to 104 and 104
// to 108 give false.
bool overlaps(const void* a, size_t a_len, const void* b, size_t b_len) {
    auto pa = reinterpret_cast<uintptr_t>(a);
    auto pb = reinterpret_cast<uintptr_t>(b);
    return pa < pb + b_len && pb < pa + a_len;
}

qx_obj_t slice_store(qx_obj_array_t* o, const qx_bound_slice_t& s, qx_obj_t value) {
    size_t size = item_size(o);
    qx_buffer_info_t src;
    slice_source(value, size, &src);
    size_t n = src.len / size;
    size_t start = static_cast<size_t>(s.start);
    size_t stop = static_cast<size_t>(s.stop);
    if (is_memoryview(o)) {
        if (!(o->typecode & QX_OBJ_ARRAY_TYPECODE_FLAG_RW)) {
            return QX_OBJ_NULL;
        }
        // A view has a fixed length, so the source must match the slice exactly. No temporary copy
        // is needed on this path, since move_bytes copes with overlapping ranges.
        if (n != stop - start) {
            raise_incompatible();
        }
        move_bytes(bytes_at(o, o->free + start), src.buf, n * size);
        return qx_const_none;
    }
    // The source may be this array or a view of it, which moving the tail would change.
    const auto* data = static_cast<const uint8_t*>(src.buf);
    uint8_t* copy = nullptr;
    // The range checked includes the spares, because the tail may move into them. With n == 0
    // there is nothing to protect, so the copy is skipped.
    if (n != 0 && overlaps(src.buf, n * size, o->items, (o->len + o->free) * size)) {
        copy = static_cast<uint8_t*>(m_malloc_without_collect(n * size));
        memcpy(copy, data, n * size);
        data = copy;
    }
    array_replace(o, start, stop, data, n);
    if (copy != nullptr) {
        // The temporary copy was never handed out, so no view can refer to it and it can be freed
        // at once.
        m_free(copy);
    }
    return qx_const_none;
}

qx_obj_t slice_load(const qx_obj_array_t* o, const qx_bound_slice_t& s) {
    size_t start = static_cast<size_t>(s.start);
    size_t n = static_cast<size_t>(s.stop - s.start);
    if (is_memoryview(o)) {
        // Slicing a view shares the block and keeps the RW bit; offsets add up, so [2:] of a view
        // at offset 3 starts at 5. Slicing an array or bytearray copies instead.
        return new_view(static_cast<uint8_t>(o->typecode), n, o->items, o->free + start);
    }
    return copy_of(element_code(o), bytes_at(o, start), n);
}

qx_obj_t array_subscr(qx_obj_t self_in, qx_obj_t index, qx_obj_t value) {
    // The value selects the operation: QX_OBJ_NULL asks for deletion, which is not supported,
    // QX_OBJ_SENTINEL for a load, and anything else is stored.
    if (value == QX_OBJ_NULL) {
        return QX_OBJ_NULL;
    }
    qx_obj_array_t* o = as_array(self_in);
    if (qx_obj_is_slice(index)) {
        qx_bound_slice_t s;
        if (!qx_seq_get_fast_slice_indexes(o->len, index, &s)) {
            qx_raise_NotImplementedError(QX_ERROR_TEXT("only slices with step=1 (aka None) are supported"));
        }
        return value == QX_OBJ_SENTINEL ? slice_load(o, s) : slice_store(o, s, value);
    }
    // The index is checked against the view's own length before the offset is added. The other way
    // round, an index past the view's end could still reach elements of the block.
    size_t i = qx_get_index(o->base.type, o->len, index, false);
    if (is_memoryview(o)) {
        i += o->free;
    }
    if (value == QX_OBJ_SENTINEL) {
        return qx_binary_get_val_array(element_code(o), o->items, i);
    }
    if (is_memoryview(o) && !(o->typecode & QX_OBJ_ARRAY_TYPECODE_FLAG_RW)) {
        return QX_OBJ_NULL;
    }
    qx_binary_set_val_array(element_code(o), o->items, i, value);
    return qx_const_none;
}

// The iterator lives in the caller's buffer: {type, array, view offset, index}.
struct array_it_t {
    qx_obj_base_t base;
    qx_obj_array_t* array;
    size_t offset;
    size_t cur;
};
// array_iterator_new writes this struct over the caller's qx_obj_iter_buf_t, so a new field must
// still fit there. The iterator is usable only as long as that buffer lives.
static_assert(sizeof(array_it_t) <= sizeof(qx_obj_iter_buf_t));

qx_obj_t array_it_iternext(qx_obj_t self_in) {
    auto* it = static_cast<array_it_t*>(QX_OBJ_TO_PTR(self_in));
    // Length and items are read from the array at each step, so elements appended during iteration
    // are visited and a replaced block is followed.
    if (it->cur >= it->array->len) {
        return QX_OBJ_NULL;
    }
    return qx_binary_get_val_array(element_code(it->array), it->array->items, it->offset + it->cur++);
}

qx_obj_t array_iterator_new(qx_obj_t self_in, qx_obj_iter_buf_t* iter_buf) {
    auto* it = reinterpret_cast<array_it_t*>(iter_buf);
    it->base.type = &qx_type_array_it;
    it->array = as_array(self_in);
    // Only a view starts at free; in an array that field counts spares and would skip elements.
    it->offset = is_memoryview(it->array) ? it->array->free : 0;
    it->cur = 0;
    return QX_OBJ_FROM_PTR(it);
}

QX_DEFINE_CONST_FUN_OBJ_2(memoryview_cast_obj, memoryview_cast);
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(memoryview_hex_obj, 1, 2, memoryview_hex);

const qx_rom_map_elem_t memoryview_locals_dict_table[] = {
    {QX_ROM_QSTR(QX_QSTR_cast), QX_ROM_PTR(&memoryview_cast_obj)},
    {QX_ROM_QSTR(QX_QSTR_hex), QX_ROM_PTR(&memoryview_hex_obj)},
};
QX_DEFINE_CONST_DICT(memoryview_locals_dict, memoryview_locals_dict_table);

// A locals dict over a window of the table that str, bytes, bytearray and array share.
consteval qx_map_t shared_window(size_t n) {
    qx_map_t m{};
    m.all_keys_are_qstrs = 1;
    m.is_fixed = 1;
    m.is_ordered = 1;
    m.used = n;
    m.alloc = n;
    m.rom_table = array_bytearray_str_bytes_locals_table;
    return m;
}

const qx_rom_map_elem_t array_module_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_array)},
    {QX_ROM_QSTR(QX_QSTR_array), QX_ROM_PTR(&qx_type_array)},
};

}  // namespace

qx_obj_t array_new(char typecode, size_t n) {
    return QX_OBJ_FROM_PTR(array_alloc(type_for(typecode), typecode, n));
}

qx_obj_t qx_obj_new_bytearray(size_t n, const void* items) {
    return copy_of(QX_BYTEARRAY_TYPECODE, items, n);
}

qx_obj_t qx_obj_new_bytearray_of_zeros(size_t n) {
    return array_new(QX_BYTEARRAY_TYPECODE, n);
}

// Wraps items without copying, so the caller must keep the buffer valid while the object uses it.
// The RW bit marks it as borrowed: growth beyond the spares copies the elements to a block of the
// array's own and clears the bit.
qx_obj_t qx_obj_new_bytearray_by_ref(size_t n, void* items) {
    qx_obj_array_t* o = qx_obj_malloc<qx_obj_array_t>(&qx_type_bytearray);
    o->typecode = QX_BYTEARRAY_TYPECODE | QX_OBJ_ARRAY_TYPECODE_FLAG_RW;
    o->free = 0;
    o->len = n;
    o->items = items;
    return QX_OBJ_FROM_PTR(o);
}

// The typecode may carry the RW bit, which makes the view writable; without it, stores through the
// view are refused. nitems counts elements, not bytes.
qx_obj_t qx_obj_new_memoryview(uint8_t typecode, size_t nitems, void* items) {
    return new_view(typecode, nitems, items, 0);
}

qx_obj_t array_append(qx_obj_t self_in, qx_obj_t arg) {
    qx_obj_array_t* o = as_array(self_in);
    // With no spare left, room for eight is made: len 5 reserves 13 elements, and after the append
    // len is 6 and free 7. The grow_by below then never has to allocate.
    if (o->free == 0) {
        size_t total;
        if (__builtin_add_overflow(o->len, APPEND_SPARES, &total)) {
            m_malloc_fail(SIZE_MAX);
        }
        reserve(o, total, true);
        o->free = APPEND_SPARES;
    }
    // Convert first, so that a refused value leaves the length as it was.
    qx_binary_set_val_array(element_code(o), o->items, o->len, arg);
    grow_by(o, 1);
    return qx_const_none;
}

qx_obj_t array_extend(qx_obj_t self_in, qx_obj_t arg) {
    qx_obj_array_t* o = as_array(self_in);
    qx_buffer_info_t info;
    // Without a buffer, items are converted and appended one at a time, so those added before a
    // refused item stay. With a buffer, its bytes are taken as they are, and a remainder smaller
    // than one element is dropped.
    if (!qx_get_buffer(arg, &info, QX_BUFFER_READ)) {
        qx_obj_iter_buf_t iter_buf;
        qx_obj_t iterable = qx_getiter(arg, &iter_buf);
        for (qx_obj_t item; (item = qx_iternext(iterable)) != QX_OBJ_NULL;) {
            array_append(self_in, item);
        }
        return qx_const_none;
    }
    size_t size = item_size(o);
    size_t n = info.len / size;
    if (n == 0) {
        return qx_const_none;
    }
    uint8_t* dest = grow_by(o, n);
    // Growing may have moved this array's own buffer: take the source again.
    qx_get_buffer(arg, &info, QX_BUFFER_READ);
    // n was fixed before the growth, which makes extending an array with itself work: 3 elements
    // grow to 6, and only the old 3 are copied behind themselves.
    move_bytes(dest, info.buf, n * size);
    return qx_const_none;
}

QX_DEFINE_CONST_FUN_OBJ_2(qx_obj_array_append_obj, array_append);
QX_DEFINE_CONST_FUN_OBJ_2(qx_obj_array_extend_obj, array_extend);

namespace {
constinit const qx_obj_dict_t array_locals_dict = {{&qx_type_dict}, shared_window(2)};
constinit const qx_obj_dict_t bytearray_locals_dict = {{&qx_type_dict}, shared_window(31)};
}  // namespace

QX_DEFINE_CONST_DICT(qx_module_array_globals, array_module_globals_table);

QX_DEFINE_CONST_OBJ_TYPE(qx_type_array, QX_QSTR_array, 0, QX_SLOT(make_new, array_make_new),
                         QX_SLOT(print, array_print), QX_SLOT(unary_op, array_unary_op),
                         QX_SLOT(binary_op, array_binary_op), QX_SLOT(subscr, array_subscr),
                         QX_SLOT_ITER_GETITER(array_iterator_new), QX_SLOT(buffer, array_get_buffer),
                         QX_SLOT(locals_dict, &array_locals_dict));

// The subscript handler turns a slice index into bounds at once and keeps no reference to it,
// which the stack slice flag depends on.
QX_DEFINE_CONST_OBJ_TYPE(qx_type_bytearray, QX_QSTR_bytearray,
                         QX_TYPE_FLAG_EQ_CHECKS_OTHER_TYPE | QX_TYPE_FLAG_SUBSCR_ALLOWS_STACK_SLICE,
                         QX_SLOT(make_new, bytearray_make_new), QX_SLOT(print, array_print),
                         QX_SLOT(unary_op, array_unary_op), QX_SLOT(binary_op, array_binary_op),
                         QX_SLOT(subscr, array_subscr), QX_SLOT_ITER_GETITER(array_iterator_new),
                         QX_SLOT(buffer, array_get_buffer), QX_SLOT(locals_dict, &bytearray_locals_dict));

// There is no print slot: array_print reads elements from the start of items and does not add a
// view's offset, so it must not simply be plugged in here.
QX_DEFINE_CONST_OBJ_TYPE(qx_type_memoryview, QX_QSTR_memoryview,
                         QX_TYPE_FLAG_EQ_CHECKS_OTHER_TYPE | QX_TYPE_FLAG_SUBSCR_ALLOWS_STACK_SLICE,
                         QX_SLOT(make_new, memoryview_make_new), QX_SLOT(unary_op, array_unary_op),
                         QX_SLOT(binary_op, array_binary_op), QX_SLOT(subscr, array_subscr),
                         QX_SLOT_ITER_GETITER(array_iterator_new), QX_SLOT(buffer, array_get_buffer),
                         QX_SLOT(locals_dict, &memoryview_locals_dict));

QX_DEFINE_CONST_OBJ_TYPE(qx_type_array_it, QX_QSTR_iterator, QX_TYPE_FLAG_ITER_IS_ITERNEXT,
                         QX_SLOT_ITER_ITERNEXT(array_it_iternext));
