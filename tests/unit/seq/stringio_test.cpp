// StringIO and BytesIO through the stream protocol: borrowing until the
// first write, seeking past the end, closing, and positions near the top of
// the machine word that must not wrap.
#include <cstring>

#include "py/gc.h"
#include "py/objstringio.h"
#include "py/stream.h"
#include "seq_test.h"
#include "zephyr/rtos_errno.h"

namespace {

using StringIOTest = TypesTest;

// Writes through the protocol's own slot, so a size can be asked for that no buffer backs.
qx_uint_t write_raw(qx_obj_t o, const void* buf, qx_uint_t size, int* err) {
    return qx_get_stream(o)->write(o, buf, size, err);
}

qx_obj_t m(qx_obj_t o, const char* name, std::initializer_list<qx_obj_t> args = {}) {
    return call_method(o, qstr_from_str(name), args);
}

std::string value_of(qx_obj_t o) {
    // The result is a repr, so expected texts carry the quotes, and the b prefix tells bytes from
    // str.
    return repr(m(o, "getvalue"));
}

TEST_F(StringIOTest, ABorrowedTextIsCopiedOnTheFirstWrite) {
    qx_obj_t text = S("abc");
    qx_obj_t s = call(&qx_type_stringio, {text});
    // While the text is borrowed, ref_obj points at the very object passed in, so identity is
    // compared and not just contents.
    EXPECT_EQ(static_cast<qx_obj_stringio_t*>(s)->ref_obj, text);
    EXPECT_EQ(repr(m(s, "read", {I(2)})), "'ab'");
    // The read left the position at 2, so Z replaces the "c". The source text keeps its "c"
    // because the write went to a private copy, and the stream then drops its reference.
    m(s, "write", {S("Z")});
    EXPECT_EQ(value_of(s), "'abZ'");
    EXPECT_EQ(repr(text), "'abc'");
    EXPECT_EQ(static_cast<qx_obj_stringio_t*>(s)->ref_obj, QX_OBJ_NULL);

    qx_obj_t b = call(&qx_type_bytesio, {B("xyz")});
    // Q lands on index 1 and moves the position to 2. getvalue ignores the position and returns
    // everything, while read returns just the "z" that is left and then empty bytes.
    m(b, "seek", {I(1)});
    m(b, "write", {B("Q")});
    EXPECT_EQ(value_of(b), "b'xQz'");
    EXPECT_EQ(repr(m(b, "read")), "b'z'");
    EXPECT_EQ(repr(m(b, "read")), "b''");
}

TEST_F(StringIOTest, BorrowedAndOwnedBuffersSurviveACollection) {
    // No local variable holds the string, so the collector has to find it through the stream,
    // which test_roots keeps alive.
    test_roots[0] = call(&qx_type_stringio, {qx_obj_new_str("borrowed", 8)});
    test_roots[1] = call(&qx_type_bytesio, {});
    m(test_roots[1], "write", {B("owned")});
    gc_collect();
    // Without these allocations a wrongly freed buffer could still hold its old bytes and pass;
    // here it would show up as x's.
    for (int i = 0; i < 8; ++i) {
        B("xxxxxxxxxxxxxxxxxxxxxxxx");  // take over whatever was freed
    }
    EXPECT_EQ(value_of(test_roots[0]), "'borrowed'");
    EXPECT_EQ(value_of(test_roots[1]), "b'owned'");
}

TEST_F(StringIOTest, InitialValues) {
    // An integer argument reserves room without adding content, so the value is empty although at
    // least 100 bytes are allocated.
    qx_obj_t sized = call(&qx_type_stringio, {I(100)});
    EXPECT_EQ(value_of(sized), "''");
    EXPECT_GE(static_cast<qx_obj_stringio_t*>(sized)->vstr->alloc, 100u);
    EXPECT_EQ(value_of(call(&qx_type_stringio, {BA("ab")})), "'ab'");
    // The 16-bit element 0x6261 lies in memory as 0x61, 0x62 on a little-endian machine, which
    // reads as "ab".
    EXPECT_EQ(value_of(call(&qx_type_bytesio, {A('h', {I(0x6261)})})), "b'ab'");
    EXPECT_EQ(value_of(call(&qx_type_bytesio, {})), "b''");
    EXPECT_RAISES(call(&qx_type_bytesio, {L({})}), qx_type_TypeError, "object with buffer protocol required");
}

TEST_F(StringIOTest, SeekingPastTheEndLeavesAZeroGap) {
    qx_obj_t b = call(&qx_type_bytesio, {});
    // The seek alone adds no bytes; it is the write at index 3 that fills indexes 0 to 2 with
    // zeros.
    EXPECT_EQ(repr(m(b, "seek", {I(3)})), "3");
    m(b, "write", {B("x")});
    EXPECT_EQ(value_of(b), "b'\\x00\\x00\\x00x'");
    m(b, "seek", {I(2)});
    // Targets before the start are clamped to 0: 2 - 10 from the current position, and 4 - 10 from
    // the end further down. From the end, -1 gives 4 - 1 = 3.
    EXPECT_EQ(repr(m(b, "seek", {I(-10), I(1)})), "0");
    EXPECT_EQ(repr(m(b, "seek", {I(-1), I(2)})), "3");
    EXPECT_EQ(repr(m(b, "tell")), "3");
    EXPECT_EQ(repr(m(b, "seek", {I(-10), I(2)})), "0");
}

TEST_F(StringIOTest, ClosedStreamsRefuse) {
    qx_obj_t s = call(&qx_type_stringio, {S("abc")});
    m(s, "close");
    // A second close must pass quietly, as must the flush on the closed stream below.
    m(s, "close");
    EXPECT_RAISES(m(s, "read"), qx_type_ValueError, "I/O operation on closed file");
    EXPECT_RAISES(m(s, "write", {S("x")}), qx_type_ValueError, "I/O operation on closed file");
    EXPECT_RAISES(m(s, "getvalue"), qx_type_ValueError, "I/O operation on closed file");
    m(s, "flush");

    qx_obj_t b = call(&qx_type_bytesio, {B("x")});
    EXPECT_EQ(m(b, "__enter__"), b);
    m(b, "__exit__", {qx_const_none, qx_const_none, qx_const_none});
    EXPECT_RAISES(m(b, "getvalue"), qx_type_ValueError, "I/O operation on closed file");
}

TEST_F(StringIOTest, PositionsNearTheTopOfTheWordDoNotWrap) {
    qx_obj_t b = call(&qx_type_bytesio, {B("abcd")});
    qx_obj_t top = qx_obj_new_int_from_ll(0x7ffffffe);
    EXPECT_EQ(repr(m(b, "seek", {top})), "2147483646");
    // Results the stream layer's signed offset cannot carry are refused; the position stays.
    struct {
        qx_obj_t offset;
        // Each target passes 2147483647: 2147483646 + 5, 4 + 2147483646 from the end, and
        // 2147483646 + 2, which is over by just one. The seek by 1 after the loop lands exactly on
        // the limit and is accepted.
        int whence;
    } refused[] = {{I(5), 1}, {top, 2}, {I(2), 1}};
    for (const auto& r : refused) {
        EXPECT_RAISES(m(b, "seek", {r.offset, I(r.whence)}), qx_type_OSError, "[Errno 22] Invalid argument");
        EXPECT_EQ(repr(m(b, "tell")), "2147483646");
    }
    EXPECT_EQ(repr(m(b, "seek", {I(1), I(1)})), "2147483647");

    // A write there needs a buffer the heap cannot give; nothing is written.
    int err = 0;
    char data[4] = {'w', 'x', 'y', 'z'};
    // The end would be 2147483647 + 4 = 2147483651, which still fits an unsigned 32-bit word, so
    // the attempt gets as far as the allocation. That failure arrives as a raised exception, not
    // through err.
    raised_t r = catch_raise([&] { write_raw(b, data, 4, &err); });
    EXPECT_EQ(r.type, &qx_type_MemoryError);
    m(b, "seek", {I(0)});
    EXPECT_EQ(value_of(b), "b'abcd'");

    // An end past the top of the word fails before anything is touched.
    auto* o = static_cast<qx_obj_stringio_t*>(b);
    // The position is set directly because seek refuses values this large. SIZE_MAX - 1 + 4 would
    // wrap to 2, which looks like an end inside the four-byte buffer.
    o->pos = SIZE_MAX - 1;
    EXPECT_EQ(write_raw(b, data, 4, &err), QX_STREAM_ERROR);
    EXPECT_EQ(err, ZEPHYR_EFBIG);
    EXPECT_EQ(o->pos, SIZE_MAX - 1);
    o->pos = 0;
    EXPECT_EQ(value_of(b), "b'abcd'");
}

TEST_F(StringIOTest, PrintsItsKindAndAddress) {
    qx_obj_t s = call(&qx_type_stringio, {});
    char want[40];
    // The expected address is cut to the width of unsigned and printed without padding.
    snprintf(want, sizeof want, "<io.StringIO 0x%x>", static_cast<unsigned>(reinterpret_cast<uintptr_t>(s)));
    EXPECT_EQ(repr(s), want);
    EXPECT_EQ(repr(call(&qx_type_bytesio, {})).substr(0, 14), "<io.BytesIO 0x");
}

}  // namespace
