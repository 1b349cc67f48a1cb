// The shared stream methods over a scripted in-memory stream: reads in
// chunks, EAGAIN, line reading, text mode and its UTF-8 check, writes and seeks.
#include <cstring>
#include <string>

#include "calls_fixture.h"
#include "py/callsdeps.h"
#include "py/objdict.h"
#include "py/runtime_call.h"
#include "py/runtime_iter.h"
#include "py/runtime_attr.h"
#include "py/stream.h"

namespace {

// Reads hand out at most `chunk` bytes; at the end they answer 0, or EAGAIN
// when the stream is non-blocking. Writes take at most `chunk` bytes.
struct script_stream_t {
    // Has to stay the first member: the callbacks get a qx_obj_t and cast it straight to
    // script_stream_t*.
    qx_obj_base_t base;
    const char* data;
    size_t len;
    size_t pos;
    size_t chunk;
    bool nonblocking;
    char written[32];
    size_t written_len;
    // A copy of the last seek request as it arrived, before script_ioctl rewrites its offset with
    // the result.
    qx_stream_seek_t last_seek;
    // Bit mask with bit N set once ioctl request N has arrived; 0 means the stream methods have
    // not reached the ioctl.
    int requests;
};

qx_uint_t script_read(qx_obj_t obj, void* buf, qx_uint_t size, int* errcode) {
    auto* s = static_cast<script_stream_t*>(obj);
    // Must come before the copy below, which would otherwise answer 0, and 0 means end of stream
    // rather than "nothing yet".
    if (s->pos == s->len && s->nonblocking) {
        *errcode = QX_EAGAIN;
        return QX_STREAM_ERROR;
    }
    // At the end s->len - s->pos is 0, so the same line yields the end-of-stream answer. With
    // "abc" and a chunk of 2, large reads give 2, 1, then 0.
    size_t n = std::min({static_cast<size_t>(size), s->chunk, s->len - s->pos});
    memcpy(buf, s->data + s->pos, n);
    s->pos += n;
    return n;
}

qx_uint_t script_write(qx_obj_t obj, const void* buf, qx_uint_t size, int*) {
    auto* s = static_cast<script_stream_t*>(obj);
    // The third limit is the room left in written, so a full buffer takes 0 bytes instead of
    // overrunning. With a chunk of 4, "abcdef" needs two calls, 4 bytes and then 2.
    size_t n = std::min({static_cast<size_t>(size), s->chunk, sizeof s->written - s->written_len});
    memcpy(s->written + s->written_len, buf, n);
    s->written_len += n;
    return n;
}

qx_uint_t script_ioctl(qx_obj_t obj, qx_uint_t request, uintptr_t arg, int* errcode) {
    auto* s = static_cast<script_stream_t*>(obj);
    // Recorded before the request can fail, so a refused seek still leaves its bit.
    s->requests |= 1 << request;
    if (request == QX_STREAM_SEEK) {
        auto* seek = reinterpret_cast<qx_stream_seek_t*>(arg);
        s->last_seek = *seek;
        // len is unsigned, so it is cast before the negation; otherwise -len would wrap to a huge
        // positive value. With 10 bytes, offset -20 is below -10 and is refused, while -1 passes.
        if (seek->whence == 2 && seek->offset < -static_cast<qx_off_t>(s->len)) {
            *errcode = QX_EINVAL;
            return QX_STREAM_ERROR;
        }
        // The new position goes back to the caller through the same struct: -1 from the end of 10
        // bytes becomes 9. For other whence values the offset is returned as given. Only the
        // answer is scripted; pos does not move, so reads carry on where they were.
        seek->offset += seek->whence == 2 ? static_cast<qx_off_t>(s->len) : 0;
        return 0;
    }
    return 0;
}

const qx_stream_p_t binary_protocol = {0, script_read, script_write, script_ioctl, 0, 0, 0, 0};
// Differs from binary_protocol only in the fifth field, the text flag: with it set, read counts
// characters and returns str.
const qx_stream_p_t text_protocol = {0, script_read, script_write, script_ioctl, 1, 0, 0, 0};
// The null write and ioctl entries let the tests reach the "stream operation not supported" error
// for write and close.
const qx_stream_p_t read_only_protocol = {0, script_read, nullptr, nullptr, 0, 0, 0, 0};

const qx_rom_map_elem_t stream_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_read), QX_ROM_PTR(&qx_stream_read_obj)},
    {QX_ROM_QSTR(QX_QSTR_readline), QX_ROM_PTR(&qx_stream_unbuffered_readline_obj)},
};
QX_DEFINE_CONST_DICT(stream_locals, stream_locals_table);

}  // namespace
QX_DEFINE_CONST_OBJ_TYPE(binary_stream_type, QX_QSTR_object, QX_TYPE_FLAG_ITER_IS_STREAM,
                         QX_SLOT(protocol, &binary_protocol), QX_SLOT(locals_dict, &stream_locals));
QX_DEFINE_CONST_OBJ_TYPE(text_stream_type, QX_QSTR_object, QX_TYPE_FLAG_ITER_IS_STREAM,
                         QX_SLOT(protocol, &text_protocol));
QX_DEFINE_CONST_OBJ_TYPE(read_only_stream_type, QX_QSTR_object, 0, QX_SLOT(protocol, &read_only_protocol));
namespace {

// Keeps the data pointer without copying, so the text must outlive the stream. The length comes
// from strlen, so a script cannot contain a zero byte. The default chunk of 64 hands over the
// short texts in a single read.
script_stream_t* open_stream(const char* data, size_t chunk = 64, const qx_obj_type_t* type = &binary_stream_type,
                             bool nonblocking = false) {
    auto* s = qx_obj_malloc<script_stream_t>(type);
    s->data = data;
    s->len = strlen(data);
    s->chunk = chunk;
    s->nonblocking = nonblocking;
    return s;
}

// Goes through the runtime's call entry with no keyword arguments. The argument array belongs to
// the initializer list, which lives until the full call expression ends.
qx_obj_t call(const qx_obj_fun_builtin_var_t& f, std::initializer_list<qx_obj_t> args) {
    return qx_call_function_n_kw(QX_OBJ_FROM_PTR(&f), args.size(), 0, args.begin());
}
qx_obj_t call(const qx_obj_fun_builtin_fixed_t& f, qx_obj_t arg) {
    return qx_call_function_1(QX_OBJ_FROM_PTR(&f), arg);
}

// Checks that the result is a str and not bytes, then takes the length from the object, so a zero
// byte inside would not cut the text short.
std::string text_of(qx_obj_t str) {
    EXPECT_TRUE(qx_obj_is_str(str));
    size_t len;
    const char* data = qx_obj_str_get_data(str, &len);
    return std::string(data, len);
}

// A writable byte buffer (the buffer protocol), printed as bytes are.
struct byte_buffer_t {
    qx_obj_base_t base;
    size_t len;
    char data[32];
};
// Hands out the object's own storage, not a copy, which is how bytes stored by readinto become
// visible when the buffer is printed.
int byte_buffer_get(qx_obj_t o, qx_buffer_info_t* info, qx_uint_t) {
    auto* b = static_cast<byte_buffer_t*>(o);
    *info = {b->data, b->len, 'B'};
    return 0;
}
void byte_buffer_print(const qx_print_t* print, qx_obj_t o, qx_print_kind_t) {
    auto* b = static_cast<byte_buffer_t*>(o);
    qx_printf(print, "b'%.*s'", static_cast<int>(b->len), b->data);
}
}  // namespace
QX_DEFINE_CONST_OBJ_TYPE(byte_buffer_type, QX_QSTR_object, 0, QX_SLOT(print, byte_buffer_print),
                         QX_SLOT(buffer, byte_buffer_get));
namespace {
// Text can be at most 32 bytes, the size of data. No terminator is copied; len alone marks the
// end.
qx_obj_t B(const char* text) {
    auto* b = qx_obj_malloc<byte_buffer_t>(&byte_buffer_type);
    b->len = strlen(text);
    memcpy(b->data, text, b->len);
    return b;
}

}  // namespace

using StreamTest = CallsTest;

TEST_F(StreamTest, ReadGathersChunks) {
    const char* long_text =
        "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789"
        "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789"
        "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789!";
    // About 300 bytes at no more than 7 per read takes over forty reads, so the result must grow
    // while keeping every piece in order.
    EXPECT_EQ(repr(call(qx_stream_read_obj, {open_stream(long_text, 7)})), "b'" + std::string(long_text) + "'");
    // Five bytes from chunks of 2 need at least three reads, and the "f" must not be returned. The
    // next two lines cover a stream that ends before the requested size, and -1, which reads to
    // the end.
    EXPECT_EQ(repr(call(qx_stream_read_obj, {open_stream("abcdef", 2), I(5)})), "b'abcde'");
    EXPECT_EQ(repr(call(qx_stream_read_obj, {open_stream("ab", 2), I(5)})), "b'ab'");
    EXPECT_EQ(repr(call(qx_stream_read_obj, {open_stream("abc", 2), I(-1)})), "b'abc'");
    // Non-blocking: nothing pending is None, pending bytes are returned.
    EXPECT_EQ(call(qx_stream_read_obj, {open_stream("", 2, &binary_stream_type, true)}), qx_const_none);
    EXPECT_EQ(call(qx_stream_read_obj, {open_stream("", 2, &binary_stream_type, true), I(3)}), qx_const_none);
    EXPECT_EQ(repr(call(qx_stream_read_obj, {open_stream("xyz", 2, &binary_stream_type, true)})), "b'xyz'");
    // EAGAIN arrives only after three of the five bytes have been read; those three must be
    // returned, not dropped in favour of None.
    EXPECT_EQ(repr(call(qx_stream_read_obj, {open_stream("xyz", 2, &binary_stream_type, true), I(5)})), "b'xyz'");
}

TEST_F(StreamTest, TextReadsCountCharacters) {
    // "h", "é" (2 bytes), "€" (3 bytes), "!"; reads one byte at a time.
    const char* text = "h\xc3\xa9\xe2\x82\xac!";
    struct {
        qx_int_t n;
        size_t chunk;
        const char* expected;
    } cases[] = {
        {1, 1, "h"},
        {2, 1, "h\xc3\xa9"},
        {3, 1, "h\xc3\xa9\xe2\x82\xac"},
        {3, 64, "h\xc3\xa9\xe2\x82\xac"},
        {9, 2, "h\xc3\xa9\xe2\x82\xac!"},
    };
    for (auto& c : cases) {
        // n counts characters while chunk counts bytes: n = 3 means 1 + 2 + 3 = 6 bytes, whether
        // they come singly or all at once. n = 9 asks for more than the four characters there are
        // and gets them all.
        qx_obj_t got = call(qx_stream_read_obj, {open_stream(text, c.chunk, &text_stream_type), I(c.n)});
        EXPECT_EQ(text_of(got), c.expected) << c.n << " " << c.chunk;
    }
    script_stream_t* s = open_stream("\xe2\x82\xac", 1, &text_stream_type);
    EXPECT_EQ(text_of(call(qx_stream_read_obj, {s, I(1)})), "\xe2\x82\xac");
    // One character took exactly three bytes: the count is completed from the lead byte, with
    // nothing read past it.
    EXPECT_EQ(s->pos, 3u);
    // Bytes that are not UTF-8 never make a str.
    for (const char* bad : {"a\xff", "\xe2\x82", "\x80xyz"}) {
        // The three inputs fail in different ways: 0xff can start no character, e2 82 is a
        // three-byte character cut off after two, and 0x80 is a continuation byte with no lead.
        EXPECT_EQ(catch_raise([&] { call(qx_stream_read_obj, {open_stream(bad, 64, &text_stream_type)}); }).type,
                  &qx_type_UnicodeError)
            << bad;
        EXPECT_EQ(catch_raise([&] {
                      call(qx_stream_unbuffered_readline_obj, {open_stream(bad, 64, &text_stream_type)});
                  }).type,
                  &qx_type_UnicodeError)
            << bad;
    }
}

TEST_F(StreamTest, Lines) {
    struct {
        const char* data;
        qx_int_t size;  // -1: no limit
        const char* expected;
    } cases[] = {
        {"one\ntwo\n", -1, "b'one\\n'"},
        {"one", -1, "b'one'"},
        {"", -1, "b''"},
        {"a long line\n", 4, "b'a lo'"},
        {"ab\n", 3, "b'ab\\n'"},
        {"ab\n", 0, "b''"},
        {"0123456789abcdefghij\n", -1, "b'0123456789abcdefghij\\n'"},
    };
    for (auto& c : cases) {
        script_stream_t* s = open_stream(c.data);
        // The -1 of the table is not passed on; it selects the call without a size argument. A
        // size of 0 is passed and must return an empty line without reading on.
        qx_obj_t line = c.size < 0 ? call(qx_stream_unbuffered_readline_obj, {s})
                                   : call(qx_stream_unbuffered_readline_obj, {s, I(c.size)});
        EXPECT_EQ(repr(line), c.expected) << c.data;
    }
    // An empty line comes back as its newline, which sets it apart from the empty bytes that mark
    // the end. The last line counts even without a newline.
    EXPECT_EQ(repr(call(qx_stream_unbuffered_readlines_obj, open_stream("a\nb\n\nc"))), "[b'a\\n', b'b\\n', b'\\n', b'c']");
    // EAGAIN before the first byte gives None; in the next check it comes after "ab", and the
    // partial line is returned.
    EXPECT_EQ(call(qx_stream_unbuffered_readline_obj, {open_stream("", 1, &binary_stream_type, true)}),
              qx_const_none);
    EXPECT_EQ(repr(call(qx_stream_unbuffered_readline_obj, {open_stream("ab", 1, &binary_stream_type, true)})),
              "b'ab'");
    // A stream type with both iterator flags iterates its lines.
    qx_obj_t it = qx_getiter(open_stream("x\ny"), nullptr);
    std::string lines;
    // A null object, not an exception, signals the end of the iteration.
    for (qx_obj_t line; (line = qx_iternext(it)) != QX_OBJ_NULL;) {
        lines += repr(line) + ";";
    }
    EXPECT_EQ(lines, "b'x\\n';b'y';");
    qx_obj_t next[2];
    // __next__ is not in stream_locals_table, so the lookup has to supply it from the type's
    // iterator support. It fills next with the method and its self, the layout qx_call_method_n_kw
    // expects.
    qx_load_method(open_stream("z\n"), QX_QSTR___next__, next);
    EXPECT_EQ(repr(qx_call_method_n_kw(0, 0, next)), "b'z\\n'");
}

TEST_F(StreamTest, WritesAndReadinto) {
    struct {
        std::initializer_list<qx_obj_t> extra;
        size_t chunk;
        const char* written;
    } cases[] = {
        {{}, 64, "abcdef"},
        {{I(3)}, 64, "abc"},
        {{I(2), I(3)}, 64, "cde"},
        {{I(9), I(3)}, 64, ""},
        {{I(4), I(9)}, 64, "ef"},
        {{}, 4, "abcdef"},
    };
    // One extra argument is a size; two are an offset and a size. From "abcdef", (2, 3) writes
    // "cde", (4, 9) is cut to "ef", and (9, 3) starts past the end and writes nothing. The row
    // with chunk 4 needs a second write for "ef", and the count must cover both.
    for (auto& c : cases) {
        script_stream_t* s = open_stream("", c.chunk);
        qx_obj_t args[4] = {s, B("abcdef")};
        size_t n = 2;
        for (qx_obj_t e : c.extra) {
            args[n++] = e;
        }
        qx_obj_t count = qx_call_function_n_kw(QX_OBJ_FROM_PTR(&qx_stream_write_obj), n, 0, args);
        EXPECT_EQ(std::string(s->written, s->written_len), c.written);
        EXPECT_EQ(count, I(static_cast<qx_int_t>(strlen(c.written))));
    }
    qx_obj_t buf = B("......");
    EXPECT_EQ(call(qx_stream_readinto_obj, {open_stream("xyz"), buf}), I(3));
    EXPECT_EQ(call(qx_stream_readinto_obj, {open_stream("pqrs"), buf, I(2)}), I(2));
    // Both reads start at the front of the same buffer: "xyz" gives "xyz...", then two bytes of
    // "pqrs" replace "xy" and leave the "z".
    EXPECT_EQ(repr(buf), "b'pqz...'");
    EXPECT_EQ(call(qx_stream_readinto_obj, {open_stream("", 1, &binary_stream_type, true), buf}), qx_const_none);
    EXPECT_RAISES(call(qx_stream_write_obj, {open_stream("", 1, &read_only_stream_type), B("a")}), qx_type_OSError,
                  "stream operation not supported");
    // An integer has no stream protocol at all, yet gives the same error as a missing write entry.
    // Below, the stream is fine and the data argument is what fails, with a TypeError.
    EXPECT_RAISES(call(qx_stream_read_obj, {I(1)}), qx_type_OSError, "stream operation not supported");
    EXPECT_RAISES(call(qx_stream_write_obj, {open_stream(""), I(1)}), qx_type_TypeError,
                  "object with buffer protocol required");
}

TEST_F(StreamTest, SeekTellFlushClose) {
    script_stream_t* s = open_stream("0123456789");
    EXPECT_RAISES(call(qx_stream_seek_obj, {s, I(-1)}), qx_type_OSError, "22");
    EXPECT_RAISES(call(qx_stream_seek_obj, {s, I(-1), I(0)}), qx_type_OSError, "22");
    // A negative offset from the start, the default whence, is refused before the ioctl is called.
    // From the end it is legal, so that check is left to the stream.
    EXPECT_EQ(s->requests, 0);
    EXPECT_EQ(repr(call(qx_stream_seek_obj, {s, I(-1), I(2)})), "9");
    EXPECT_EQ(s->last_seek.offset, -1);
    EXPECT_EQ(s->last_seek.whence, 2);
    EXPECT_RAISES(call(qx_stream_seek_obj, {s, I(-20), I(2)}), qx_type_OSError, "22");
    EXPECT_EQ(repr(call(qx_stream_tell_obj, s)), "0");
    // tell is a seek of 0 from the current position, whence 1, and not a request of its own.
    EXPECT_EQ(s->last_seek.whence, 1);
    EXPECT_EQ(call(qx_stream_flush_obj, s), qx_const_none);
    EXPECT_EQ(call(qx_stream___exit___obj, {s, qx_const_none, qx_const_none, qx_const_none}), qx_const_none);
    // The close bit comes from __exit__, as close itself has not been called on this stream. Exact
    // equality also rules out any other request.
    EXPECT_EQ(s->requests, 1 << QX_STREAM_SEEK | 1 << QX_STREAM_FLUSH | 1 << QX_STREAM_CLOSE);
    EXPECT_RAISES(call(qx_stream_close_obj, open_stream("", 1, &read_only_stream_type)), qx_type_OSError,
                  "stream operation not supported");
}
