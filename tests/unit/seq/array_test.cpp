// array, bytearray and memoryview: element stores, slices, comparisons and
// operators against CPython's tables, the messages of refusals, and views
// that outlive a move of the buffer they look at.
#include <cmath>
#include <cstring>

#include "py/gc.h"
#include "py/misc.h"
#include "py/objslice.h"
#include "seq_test.h"
// The tables need the case types above.
#include "seq_cases.h"

namespace {

using ArrayTest = TypesTest;

// The cast checks nothing, so pass only objects laid out as qx_obj_array_t. It lets tests look at
// `len`, `free` and `items`, which scripts cannot see.
qx_obj_array_t* arr(qx_obj_t o) {
    return static_cast<qx_obj_array_t*>(o);
}

// One entry point serves all subscripts and the last argument picks the action: the sentinel
// loads, an object is stored, and QX_OBJ_NULL deletes.
qx_obj_t load(qx_obj_t o, qx_obj_t index) {
    return qx_obj_subscr(o, index, QX_OBJ_SENTINEL);
}

void store(qx_obj_t o, qx_obj_t index, qx_obj_t value) {
    qx_obj_subscr(o, index, value);
}

qx_obj_t tc(char code) {
    char s[2] = {code, 0};
    return S(s);
}

TEST_F(ArrayTest, ElementStoresMatchCPythonOrRefuse) {
    for (const element_case_t& c : element_cases) {
        SCOPED_TRACE(std::string(1, c.code) + " " + text_of(c.value));
        qx_obj_t a = nullptr;
        raised_t r = catch_raise([&] { a = A(c.code, {obj_of(c.value)}); });
        // A null `hex` marks a value the element type cannot hold. There is no array to inspect
        // then, so the row ends here.
        if (c.hex == nullptr) {
            EXPECT_EQ(r.type, &qx_type_OverflowError) << r.message;
            continue;
        }
        ASSERT_EQ(r.type, nullptr) << r.message;
        EXPECT_EQ(buffer_hex(a), c.hex);
        // Checks the way back as well: the bytes may be right while the load widens or signs them
        // wrongly.
        EXPECT_EQ(repr(load(a, I(0))), text_of(c.value));
    }
}

TEST_F(ArrayTest, RangeMessagesAndFloatElements) {
    EXPECT_RAISES(A('b', {I(128)}), qx_type_OverflowError, "integer out of range");
    EXPECT_RAISES(A('I', {I(-1)}), qx_type_OverflowError, "integer out of range");
    // This value does not fit a 32-bit word, and a negative number that large is refused with a
    // message of its own.
    EXPECT_RAISES(A('Q', {qx_obj_new_int_from_ll(-(1ll << 40))}), qx_type_OverflowError,
                  "can't convert negative int to unsigned");
    EXPECT_RAISES(A('h', {qx_obj_new_float(1.0f)}), qx_type_TypeError, "can't convert float to int");
    EXPECT_EQ(repr(A('f', {I(1)})), "array('f', [1.0])");
    EXPECT_EQ(repr(load(A('d', {qx_obj_new_float(0.375f)}), I(0))), "0.375");
    // 1.0 as a half float is 0x3c00, stored low byte first. The float values in this test are
    // exact in binary, so the text comparisons meet no rounding.
    EXPECT_EQ(buffer_hex(A('e', {qx_obj_new_float(1.0f)})), "003c");
    EXPECT_EQ(repr(load(A('e', {qx_obj_new_float(-2.5f)}), I(0))), "-2.5");
}

TEST_F(ArrayTest, Construction) {
    // The explicit length keeps the zero bytes, where a plain C string would end at the first one.
    // Low byte first, 01 00 is 1 and 02 00 is 2.
    EXPECT_EQ(repr(call(&qx_type_array, {tc('h'), B(std::string("\x01\x00\x02\x00", 4))})), "array('h', [1, 2])");
    EXPECT_RAISES(call(&qx_type_array, {tc('h'), B("\x01")}), qx_type_ValueError,
                  "bytes length not a multiple of item size");
    EXPECT_RAISES(call(&qx_type_array, {tc('x')}), qx_type_ValueError, "bad typecode");
    // The typecode that marks bytearrays internally must not be reachable through the array
    // constructor.
    EXPECT_RAISES(call(&qx_type_array, {tc(QX_BYTEARRAY_TYPECODE)}), qx_type_ValueError, "bad typecode");
    EXPECT_EQ(repr(call(&qx_type_array, {tc('b')})), "array('b')");
    // A bytearray initializer is copied raw; a list is converted element by element.
    EXPECT_EQ(repr(call(&qx_type_array, {tc('H'), BA(std::string("\x01\x02", 2))})), "array('H', [513])");
    EXPECT_EQ(repr(call(&qx_type_array, {tc('H'), T({I(7), I(8)})})), "array('H', [7, 8])");

    EXPECT_EQ(repr(call(&qx_type_bytearray, {I(3)})), "bytearray(b'\\x00\\x00\\x00')");
    EXPECT_EQ(repr(call(&qx_type_bytearray, {})), "bytearray(b'')");
    EXPECT_RAISES(call(&qx_type_bytearray, {I(-1)}), qx_type_ValueError, "");
    EXPECT_RAISES(call(&qx_type_bytearray, {I(1), I(2)}), qx_type_TypeError, "wrong number of arguments");
    EXPECT_RAISES(call(&qx_type_bytearray, {S("ab")}), qx_type_TypeError, "string argument without an encoding");
    EXPECT_EQ(repr(call(&qx_type_bytearray, {S("ab"), S("ascii")})), "bytearray(b'ab')");
    EXPECT_EQ(repr(call(&qx_type_bytearray, {L({I(1), I(255)})})), "bytearray(b'\\x01\\xff')");
    EXPECT_RAISES(call(&qx_type_bytearray, {L({I(256)})}), qx_type_OverflowError, "integer out of range");
}

TEST_F(ArrayTest, AppendKeepsEightSparesAndExtendGrowsExactly) {
    qx_obj_t a = call(&qx_type_array, {tc('b')});
    for (int i = 0; i < 9; ++i) {
        array_append(a, I(i));
        // Growing a full array makes room for eight items and the append uses one. So `free` runs
        // from 7 down to 0 for the first eight appends, and the ninth grows the array again and
        // leaves 7.
        EXPECT_EQ(arr(a)->free, (i < 8 ? 7 - i : 7)) << i;
    }
    EXPECT_EQ(repr(a), "array('b', [0, 1, 2, 3, 4, 5, 6, 7, 8])");
    // A refused value leaves the array as it was.
    EXPECT_RAISES(array_append(a, I(200)), qx_type_OverflowError, "integer out of range");
    EXPECT_EQ(arr(a)->len, 9u);

    qx_obj_t h = A('h', {I(1), I(2)});
    // Source and destination are the same object, so growing may move the very items being copied;
    // the result must still be the old contents twice.
    array_extend(h, h);
    EXPECT_EQ(repr(h), "array('h', [1, 2, 1, 2])");
    EXPECT_EQ(arr(h)->free, 0u);
    array_extend(h, B(std::string("\x05\x00\x06", 3)));  // whole elements only
    EXPECT_EQ(repr(h), "array('h', [1, 2, 1, 2, 5])");
    // A list has no raw bytes to copy, so its values are converted one at a time, unlike the bytes
    // above.
    array_extend(h, L({I(-1)}));
    EXPECT_EQ(repr(h), "array('h', [1, 2, 1, 2, 5, -1])");
    EXPECT_RAISES(array_extend(h, I(3)), qx_type_TypeError, "'int' object isn't iterable");
}

TEST_F(ArrayTest, SliceStoresMatchCPython) {
    for (const slice_store_case_t& c : slice_store_cases) {
        SCOPED_TRACE(std::string(1, c.code) + " [" + std::to_string(c.start) + ":" + std::to_string(c.stop) +
                     "] = " + std::to_string(c.n));
        qx_obj_t a;
        qx_obj_t rhs;
        // The right-hand values start at 100 or 1000, away from the initial contents, so the hex
        // shows which elements were stored and which were moved.
        if (c.code == 'B') {
            a = BA(std::string("\x00\x01\x02\x03\x04\x05", 6));
            std::string r;
            for (int i = 0; i < c.n; ++i) {
                r += static_cast<char>(100 + i);
            }
            rhs = B(r);
        } else {
            a = A('h', {I(-3), I(-2), I(-1), I(0), I(1), I(2)});
            rhs = A('h', {});
            for (int i = 0; i < c.n; ++i) {
                array_append(rhs, I(1000 + i));
            }
        }
        store(a, slice(c.start, c.stop), rhs);
        EXPECT_EQ(buffer_hex(a), c.hex);
        // Whatever moved, everything past the length stays zero for later growth.
        qx_obj_array_t* o = arr(a);
        // `free` and `len` count elements, so both are scaled by the item size before the spare
        // room is compared as bytes.
        size_t size = c.code == 'B' ? 1 : 2;
        std::string spare(o->free * size, '\0');
        EXPECT_EQ(memcmp(static_cast<uint8_t*>(o->items) + o->len * size, spare.data(), spare.size()), 0);
    }
}

TEST_F(ArrayTest, SliceStoresFromItselfAndRefusals) {
    qx_obj_t a = BA("abcd");
    // Inserts the array into itself at index 1: "a", then "abcd", then the old tail "bcd". Making
    // room shifts part of the source, so a copy that read it after the shift would pick up the
    // wrong bytes.
    store(a, slice(1, 1), a);
    EXPECT_EQ(repr(a), "bytearray(b'aabcdbcd')");
    qx_obj_t b = BA("abcdef");
    // The source is a view of the array's own "cdef". Replacing "ab" with it grows the array from
    // 6 to 8 bytes and moves the bytes the view looks at.
    store(b, slice(0, 2), load(call(&qx_type_memoryview, {b}), slice(2, NONE)));
    EXPECT_EQ(repr(b), "bytearray(b'cdefcdef')");

    qx_obj_t h = A('h', {I(1), I(2)});
    EXPECT_RAISES(store(h, slice(0, 1), B("ab")), qx_type_ValueError, "lhs and rhs should be compatible");
    // Matching the element count is not enough; the typecodes must agree too, since the slice is
    // copied as raw items.
    EXPECT_RAISES(store(h, slice(0, 1), A('b', {I(1)})), qx_type_ValueError, "lhs and rhs should be compatible");
    EXPECT_RAISES(store(h, slice(0, 1), L({I(1)})), qx_type_NotImplementedError, "array/bytes required on right side");
    EXPECT_RAISES(load(h, qx_obj_new_slice(qx_const_none, qx_const_none, I(2))), qx_type_NotImplementedError,
                  "only slices with step=1 (aka None) are supported");
    EXPECT_RAISES(qx_obj_subscr(h, I(0), QX_OBJ_NULL), qx_type_TypeError, "'array' object doesn't support item deletion");
    EXPECT_EQ(repr(load(h, slice(-1, NONE))), "array('h', [2])");
    EXPECT_RAISES(load(h, I(2)), qx_type_IndexError, "index out of range");
}

// Takes its values from a table row of any length. Appending them one at a time converts each to
// the array's typecode.
qx_obj_t array_of(char code, size_t n, const value_t* values) {
    qx_obj_t a = A(code, {});
    for (size_t i = 0; i < n; ++i) {
        array_append(a, obj_of(values[i]));
    }
    return a;
}

TEST_F(ArrayTest, ComparisonsMatchCPython) {
    for (const compare_case_t& c : compare_cases) {
        qx_obj_t lhs = array_of(c.lcode, c.ln, c.lhs);
        qx_obj_t rhs = array_of(c.rcode, c.rn, c.rhs);
        // Objects are compared as handles, which works because True and False are single shared
        // objects.
        EXPECT_EQ(op(c.op, lhs, rhs), qx_obj_new_bool(c.result)) << repr(lhs) << " op " << c.op << " " << repr(rhs);
    }
}

TEST_F(ArrayTest, ComparisonRefusalsAndOtherOperands) {
    EXPECT_EQ(op(QX_BINARY_OP_EQUAL, BA("ab"), B("ab")), qx_const_true);
    EXPECT_EQ(op(QX_BINARY_OP_LESS, BA("a"), BA("b")), qx_const_true);
    // The first differing byte decides, not the length: 'a' is below 'b' although the left side is
    // longer.
    EXPECT_EQ(op(QX_BINARY_OP_LESS, BA("ab"), B("b")), qx_const_true);
    EXPECT_EQ(op(QX_BINARY_OP_LESS, BA("a"), I(1)), qx_const_false);  // no buffer on the right
    // Ordering signed arrays, comparing float arrays and comparing 'h' with 'i' must raise here,
    // so that a script never gets an answer based on raw bytes.
    EXPECT_RAISES(op(QX_BINARY_OP_LESS, A('b', {I(1)}), A('b', {I(2)})), qx_type_NotImplementedError, "");
    EXPECT_RAISES(op(QX_BINARY_OP_EQUAL, A('f', {I(1)}), A('f', {I(1)})), qx_type_NotImplementedError, "");
    EXPECT_RAISES(op(QX_BINARY_OP_EQUAL, A('h', {I(1)}), A('i', {I(1)})), qx_type_NotImplementedError, "");
}

TEST_F(ArrayTest, ConcatenationRepetitionAndSearch) {
    EXPECT_EQ(repr(op(QX_BINARY_OP_ADD, A('h', {I(1)}), B(std::string("\x02\x00\x03", 3)))), "array('h', [1, 2])");
    EXPECT_EQ(repr(op(QX_BINARY_OP_ADD, BA("a"), B("bc"))), "bytearray(b'abc')");
    EXPECT_EQ(repr(op(QX_BINARY_OP_MULTIPLY, A('H', {I(1), I(2)}), I(2))), "array('H', [1, 2, 1, 2])");
    EXPECT_EQ(repr(op(QX_BINARY_OP_MULTIPLY, BA("ab"), I(-1))), "bytearray(b'')");
    qx_obj_t a = BA("xy");
    // The in-place form must return the same object, so other references to the array see the new
    // contents.
    EXPECT_EQ(op(QX_BINARY_OP_INPLACE_MULTIPLY, a, I(3)), a);
    EXPECT_EQ(repr(a), "bytearray(b'xyxyxy')");
    op(QX_BINARY_OP_INPLACE_MULTIPLY, a, I(0));
    EXPECT_EQ(repr(a), "bytearray(b'')");
    qx_obj_t h = A('h', {I(5)});
    op(QX_BINARY_OP_INPLACE_ADD, h, A('h', {I(6)}));
    EXPECT_EQ(repr(h), "array('h', [5, 6])");

    EXPECT_EQ(op(QX_BINARY_OP_IN, B("b"), BA("abc")), qx_const_true);
    // Both bytes occur in "abc" but not next to each other in this order, so this is a substring
    // search and not a test for each byte.
    EXPECT_EQ(op(QX_BINARY_OP_IN, B("cb"), BA("abc")), qx_const_false);
    EXPECT_EQ(op(QX_BINARY_OP_IN, B("a"), A('b', {I(97)})), qx_const_false);  // only bytearrays are searched
    EXPECT_EQ(op(QX_BINARY_OP_IN, L({}), BA("abc")), qx_const_false);
    EXPECT_RAISES(op(QX_BINARY_OP_IN, I(2), BA("\x02")), qx_type_NotImplementedError, "");
    EXPECT_EQ(qx_obj_is_true(BA("")), false);
    // Length counts elements: two 8-byte items give 2, not 16.
    EXPECT_EQ(qx_obj_len(A('q', {I(1), I(2)})), I(2));
}

TEST_F(ArrayTest, SizesFromUserValuesNeverWrap) {
    // 2^31 elements of 2 bytes are 2^32 bytes: one past the machine word.
    qx_obj_t h = A('h', {I(1), I(2)});
    // Cut to 32 bits the size would be 0, and a tiny allocation would then be filled with 2^31
    // elements.
    EXPECT_RAISES(op(QX_BINARY_OP_MULTIPLY, h, I(1 << 30)), qx_type_OverflowError, "small int overflow");
    EXPECT_RAISES(op(QX_BINARY_OP_INPLACE_MULTIPLY, h, I(1 << 30)), qx_type_OverflowError, "small int overflow");
    EXPECT_EQ(repr(h), "array('h', [1, 2])");
    // 2^29 elements of 8 bytes are again 2^32 bytes, this time asked of the allocating function
    // directly, which reports MemoryError.
    raised_t r = catch_raise([] { array_new('q', size_t{1} << 29); });
    EXPECT_EQ(r.type, &qx_type_MemoryError);
    r = catch_raise([] { array_new('x', 1); });
    EXPECT_EQ(r.type, &qx_type_ValueError);
}

TEST_F(ArrayTest, MemoryviewWindows) {
    qx_obj_t b = BA("abc");
    qx_obj_t m = call(&qx_type_memoryview, {b});
    // The view holds no copy: 65 is 'A', and it shows up in the bytearray underneath.
    store(m, I(0), I(65));
    EXPECT_EQ(repr(b), "bytearray(b'Abc')");
    EXPECT_EQ(load(load(m, slice(1, NONE)), I(0)), I(98));
    EXPECT_EQ(qx_obj_len(load(m, slice(1, NONE))), I(2));
    // A view of a sliced view has to carry the offset along; starting from the base buffer would
    // give "616263".
    qx_obj_t of_view = call(&qx_type_memoryview, {load(m, slice(1, NONE))});
    EXPECT_EQ(load(of_view, I(0)), I(98));
    EXPECT_EQ(buffer_hex(of_view), "6263");
    store(load(m, slice(1, 3)), slice(0, 2), B("YZ"));
    EXPECT_EQ(repr(b), "bytearray(b'AYZ')");
    // A view cannot resize the buffer under it, so a slice store must keep the length, where a
    // bytearray would have grown.
    EXPECT_RAISES(store(m, slice(0, 1), B("xy")), qx_type_ValueError, "lhs and rhs should be compatible");
    EXPECT_RAISES(call_method(m, QX_QSTR_cast, {S("H")}), qx_type_TypeError,
                  "memoryview: length is not a multiple of itemsize");

    qx_obj_t ro = call(&qx_type_memoryview, {B("abc")});
    EXPECT_RAISES(store(ro, I(0), I(65)), qx_type_TypeError, "'memoryview' object doesn't support item assignment");
    EXPECT_RAISES(store(ro, slice(0, 1), B("x")), qx_type_TypeError, "'memoryview' object doesn't support item assignment");
    qx_buffer_info_t info;
    // The read-only state must also hold for native code that asks for a writable buffer, not just
    // for item stores.
    EXPECT_FALSE(qx_get_buffer(ro, &info, QX_BUFFER_WRITE));
    EXPECT_RAISES(call(&qx_type_memoryview, {I(1)}), qx_type_TypeError, "object with buffer protocol required");
    EXPECT_RAISES(op(QX_BINARY_OP_ADD, ro, B("x")), qx_type_TypeError,
                  "unsupported types for __add__: 'memoryview', 'bytes'");

    qx_obj_t w = A('H', {I(0x0102), I(0x0304)});
    qx_obj_t as_bytes = call_method(call(&qx_type_memoryview, {w}), QX_QSTR_cast, {S("B")});
    EXPECT_EQ(qx_obj_len(as_bytes), I(4));
    // 0x0102 lies in memory as 02 01, so byte 1 is 1.
    EXPECT_EQ(load(as_bytes, I(1)), I(1));
    // Casting must convert the offset as well: byte 2 of the 'B' view becomes element 1 of the 'H'
    // view, which is 0x0304.
    qx_obj_t tail = call_method(load(as_bytes, slice(2, NONE)), QX_QSTR_cast, {S("H")});
    EXPECT_EQ(load(tail, I(0)), I(0x0304));
    store(tail, I(0), I(7));
    EXPECT_EQ(repr(w), "array('H', [258, 7])");
    // A start between two new elements cannot be named by the view's offset.
    EXPECT_RAISES(call_method(load(as_bytes, slice(1, 3)), QX_QSTR_cast, {S("H")}), qx_type_ValueError,
                  "memoryview: offset is not a multiple of itemsize");
    EXPECT_EQ(repr(call_method(call(&qx_type_memoryview, {B("\x01\xab")}), QX_QSTR_hex, {})), "'01ab'");

    uint8_t big[16] = {1, 2};
    // The view claims 2^24 items over a 16-byte array, so nothing may be loaded through it; only
    // lengths and offsets are checked. A start of 2^24 - 1 is the last accepted, and 2^24 is
    // refused.
    qx_obj_t far = qx_obj_new_memoryview('B', 0x1000000, big);
    EXPECT_EQ(qx_obj_len(load(far, slice(0xffffff, NONE))), I(1));
    EXPECT_RAISES(load(far, slice(0x1000000, NONE)), qx_type_OverflowError, "memoryview offset too large");
}

TEST_F(ArrayTest, ABorrowedBufferIsCopiedNotResized) {
    // The borrowed bytes are a heap block of someone else's with free room behind it,
    // so resizing it in place would succeed and take that room from its owner.
    qx_obj_t more = B("12345678901234567890");
    void* spacer = m_malloc(16);
    auto* owned = static_cast<char*>(m_malloc_without_collect(16));
    memcpy(owned, "wxyz", 4);
    m_free(spacer);
    // The array covers just the first two of the owner's bytes. An extension in place would start
    // by overwriting "yz", which the last check would notice.
    qx_obj_t b = qx_obj_new_bytearray_by_ref(2, owned);
    // Writes within the length do go to the owner's memory; it is growth that must switch to a
    // private copy.
    store(b, I(0), I(0x57));
    EXPECT_EQ(std::string(owned, 4), "Wxyz");
    array_extend(b, more);
    EXPECT_NE(arr(b)->items, static_cast<void*>(owned));
    EXPECT_EQ(repr(b), "bytearray(b'Wx12345678901234567890')");
    EXPECT_EQ(std::string(owned, 4), "Wxyz");
}

TEST_F(ArrayTest, IterationFollowsTheViewOffset) {
    qx_obj_t m = load(call(&qx_type_memoryview, {A('h', {I(-1), I(2), I(3)})}), slice(1, NONE));
    // Storage the iterator may live in, so it has to stay in scope as long as `it` is used.
    qx_obj_iter_buf_t buf;
    qx_obj_t it = qx_getiter(m, &buf);
    EXPECT_EQ(qx_iternext(it), I(2));
    EXPECT_EQ(qx_iternext(it), I(3));
    EXPECT_EQ(qx_iternext(it), QX_OBJ_NULL);
}

// Collects with only the given objects as roots: everything else is freed and poisoned.
void collect_keeping(std::initializer_list<qx_obj_t> roots) {
    // Room for eight roots; callers must not pass more.
    void* ptrs[8];
    size_t n = 0;
    for (qx_obj_t r : roots) {
        ptrs[n++] = r;
    }
    gc_collect_start();
    gc_collect_root(ptrs, n);
    gc_collect_end();
}

TEST_F(ArrayTest, AViewKeepsAMovedBufferAlive) {
    // The four ways a bytearray can outgrow its buffer. The lambdas capture nothing, so they fit a
    // plain function pointer.
    struct grow_case_t {
        const char* what;
        void (*grow)(qx_obj_t);
    } cases[] = {
        {"extend", [](qx_obj_t a) { array_extend(a, qx_obj_new_bytearray_of_zeros(200)); }},
        {"append", [](qx_obj_t a) {
             for (int i = 0; i < 40; ++i) {
                 array_append(a, I(i));
             }
         }},
        {"slice store", [](qx_obj_t a) { store(a, slice(0, 0), qx_obj_new_bytearray_of_zeros(100)); }},
        {"repeat", [](qx_obj_t a) { op(QX_BINARY_OP_INPLACE_MULTIPLY, a, I(50)); }},
    };
    for (const grow_case_t& c : cases) {
        SCOPED_TRACE(c.what);
        qx_obj_t b = BA("abcd");
        qx_obj_t m = call(&qx_type_memoryview, {b});
        void* before = arr(b)->items;
        c.grow(b);
        // Guards the premise: had the buffer stayed in place, the checks below would pass without
        // testing anything.
        ASSERT_NE(arr(b)->items, before) << "the buffer was expected to move";
        // After the move `b` points to its new buffer, so the old one is reachable through the
        // view alone. The collector has to find it there.
        collect_keeping({b, m});
        for (int i = 0; i < 8; ++i) {
            // If the old buffer had been freed, these blocks would probably land on it and the
            // view would read ee instead of "abcd".
            memset(m_malloc(16), 0xee, 16);  // reuse whatever was freed
        }
        EXPECT_EQ(buffer_hex(m), "61626364");
        // The view stays on the old buffer, so it must remain writable there too and not merely
        // readable.
        store(m, I(0), I(0x7a));
        EXPECT_EQ(buffer_hex(m), "7a626364");
    }
}

}  // namespace
