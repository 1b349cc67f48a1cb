/*
 * The generic stream loop and the shared Python-facing stream methods.
 *
 * Reads gather into a vstr and become bytes, or, on text streams, a str made
 * by the checking constructor: bytes that are not valid UTF-8 raise rather
 * than make an invalid str. A text read of n counts characters by their lead
 * bytes, and reads the rest of a character that a read cut short.
 */
#include "py/stream.h"

#include "py/callsdeps.h"
#include "py/misc.h"
#include "py/objlist.h"
#include "py/vstr.h"
#include "supervisor/shared/translate/translate.h"

// Methods look up the protocol record of an object's type and call its read, write or ioctl,
// turning the answer into a Python value. The support check in qx_get_stream_raise has to come
// first, because qx_stream_rw calls through the record unchecked. Sized binary reads, readinto and
// writes go through qx_stream_rw; read-to-end, text reads and readline call read themselves, as
// they must look at the data between calls. Seek, tell, flush and close share stream_ioctl and
// raise on every error, EAGAIN included. No buffer outlives a call, so no data is held back
// between methods.
const qx_stream_p_t* qx_get_stream(qx_obj_t obj) {
    return static_cast<const qx_stream_p_t*>(qx_proto_get(0, obj));
}

// Needs is a mask of QX_STREAM_OP_ bits, so one call can demand several operations. A record may
// leave an operation null, which counts as unsupported just as having no record does; callers may
// then use the demanded pointers without testing them.
const qx_stream_p_t* qx_get_stream_raise(qx_obj_t obj, unsigned needs) {
    const qx_stream_p_t* s = qx_get_stream(obj);
    if (s == nullptr || ((needs & QX_STREAM_OP_READ) != 0 && s->read == nullptr) ||
        ((needs & QX_STREAM_OP_WRITE) != 0 && s->write == nullptr) ||
        ((needs & QX_STREAM_OP_IOCTL) != 0 && s->ioctl == nullptr)) {
        qx_raise_OSError_msg(QX_ERROR_TEXT("stream operation not supported"));
    }
    return s;
}

// Repeats the transfer until size bytes have moved, a call moves 0, an error comes, or one call
// succeeds under QX_STREAM_RW_ONCE. Callers must test *errcode as well as the count: a hard error
// after partial progress leaves both set. A size of 0 never calls the stream and gives 0 with no
// error.
qx_uint_t qx_stream_rw(qx_obj_t obj, void* buf, qx_uint_t size, int* errcode, unsigned flags) {
    const qx_stream_p_t* s = qx_get_stream(obj);
    auto* p = static_cast<uint8_t*>(buf);
    qx_uint_t done = 0;
    *errcode = 0;
    while (done < size) {
        qx_uint_t out = (flags & QX_STREAM_RW_WRITE) != 0 ? s->write(obj, p + done, size - done, errcode)
                                                           : s->read(obj, p + done, size - done, errcode);
        if (out == QX_STREAM_ERROR) {
            // Once some bytes have moved, EAGAIN only ends the transfer early: 3 of 8 bytes
            // followed by EAGAIN is a successful 3. With nothing moved the code stays, and the
            // callers make None of it.
            if (*errcode == QX_EAGAIN && done > 0) {
                *errcode = 0;
            }
            break;
        }
        if (out == 0) {
            break;
        }
        done += out;
        if ((flags & QX_STREAM_RW_ONCE) != 0) {
            break;
        }
    }
    return done;
}

static qx_obj_t eagain_or_raise(int errcode) {
    if (errcode != QX_EAGAIN) {
        qx_raise_OSError(errcode);
    }
    return qx_const_none;
}

// The data read, as a str (UTF-8 checked) or bytes; the vstr is taken over.
static qx_obj_t vstr_to_result(const qx_stream_p_t* s, vstr_t* v) {
    return s->is_text ? qx_obj_new_str_from_vstr(v) : qx_obj_new_bytes_from_vstr(v);
}

// What a read ending in an error answers: the data so far, None, or OSError.
static qx_obj_t read_error(const qx_stream_p_t* s, vstr_t* v, int errcode) {
    // Only EAGAIN keeps the data gathered so far; callers must first trim v->len to the bytes
    // really read, or unread space would be returned as data.
    if (errcode == QX_EAGAIN && v->len > 0) {
        return vstr_to_result(s, v);
    }
    // Released before the next call, since a raise does not come back here.
    vstr_clear(v);
    return eagain_or_raise(errcode);
}

static qx_obj_t stream_readall(qx_obj_t obj, const qx_stream_p_t* s) {
    vstr_t v;
    vstr_init(&v, 256);
    for (;;) {
        int errcode;
        // Reads straight into the free tail of the buffer. That tail must never be empty, because
        // a request for 0 bytes could answer 0 and pass for the end of the stream; hence the
        // extension below as soon as len reaches alloc.
        qx_uint_t out = s->read(obj, v.buf + v.len, v.alloc - v.len, &errcode);
        if (out == QX_STREAM_ERROR) {
            return read_error(s, &v, errcode);
        }
        if (out == 0) {
            return vstr_to_result(s, &v);
        }
        v.len += out;
        if (v.len == v.alloc) {
            vstr_extend(&v, 256);
        }
    }
}

static size_t utf8_char_len(uint8_t lead) {
    if (lead >= 0xc0 && lead <= 0xdf) {
        return 2;
    }
    if (lead >= 0xe0 && lead <= 0xef) {
        return 3;
    }
    if (lead >= 0xf0 && lead <= 0xf7) {
        return 4;
    }
    // A byte above 0x7f that reaches this line cannot start a character (0x80 to 0xbf, or 0xf8 and
    // up). Its length of 5 only keeps the count moving; the str constructor rejects the data.
    return lead > 0x7f ? 5 : 1;
}

// Asks for as many bytes as characters are missing, which cannot overshoot, as each character
// takes at least one byte. For 2 characters from c3 a9 e2 82 ac, the first read takes c3 a9 (one
// character, one missing), the second takes e2 (none missing, 2 bytes owed), the third takes 82
// ac.
static qx_obj_t stream_read_text(qx_obj_t obj, const qx_stream_p_t* s, size_t chars) {
    vstr_t v;
    vstr_init(&v, chars);
    size_t to_read = chars;
    size_t owed = 0;  // bytes of a character begun by an earlier read
    while (to_read > 0) {
        // Taken anew each round, because growing the vstr may move its buffer.
        char* p = vstr_add_len(&v, to_read);
        int errcode;
        qx_uint_t out = s->read(obj, p, to_read, &errcode);
        if (out == QX_STREAM_ERROR) {
            v.len -= to_read;
            return read_error(s, &v, errcode);
        }
        // The length grew by the full request; give back the part the read did not fill.
        v.len -= to_read - out;
        if (out == 0) {
            break;
        }
        // Bytes owed to the earlier character are continuation bytes and must be skipped before
        // lead bytes are counted. If fewer arrive than are owed, the rest stays owed.
        size_t pos = QX_MIN(owed, static_cast<size_t>(out));
        owed -= pos;
        while (pos < out && chars > 0) {
            pos += utf8_char_len(static_cast<uint8_t>(p[pos]));
            --chars;
        }
        // The last character runs past the data: pos 3 with out 1 leaves 2 bytes owed.
        if (pos > out) {
            owed = pos - out;
        }
        // Owed bytes are fetched alone, even with more characters missing; the loop ends when both
        // counts are 0.
        to_read = owed > 0 ? owed : chars;
    }
    return vstr_to_result(s, &v);
}

static qx_obj_t stream_read(size_t n_args, const qx_obj_t* args) {
    const qx_stream_p_t* s = qx_get_stream_raise(args[0], QX_STREAM_OP_READ);
    // A missing or negative size reads to the end of the stream.
    qx_int_t size = n_args > 1 ? qx_obj_get_int(args[1]) : -1;
    if (size < 0) {
        return stream_readall(args[0], s);
    }
    if (s->is_text) {
        return stream_read_text(args[0], s, static_cast<size_t>(size));
    }
    vstr_t v;
    vstr_init_len(&v, static_cast<size_t>(size));
    int errcode;
    // Cuts the length from the requested size to what arrived, so a short read gives a short
    // result.
    v.len = qx_stream_rw(args[0], v.buf, static_cast<qx_uint_t>(size), &errcode, QX_STREAM_RW_READ);
    if (errcode != 0) {
        vstr_clear(&v);
        return eagain_or_raise(errcode);
    }
    return vstr_to_result(s, &v);
}
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(qx_stream_read_obj, 1, 2, stream_read);

// A count argument clamped to [0, limit].
static size_t clamp_count(qx_obj_t arg, size_t limit) {
    qx_int_t n = qx_obj_get_int(arg);
    // The sign is tested before the cast, which would turn -1 into a huge count and then into
    // limit.
    return n < 0 ? 0 : QX_MIN(static_cast<size_t>(n), limit);
}

static qx_obj_t transfer_result(qx_uint_t out, int errcode) {
    return errcode != 0 ? eagain_or_raise(errcode) : qx_obj_new_int(static_cast<qx_int_t>(out));
}

static qx_obj_t stream_readinto(size_t n_args, const qx_obj_t* args) {
    qx_get_stream_raise(args[0], QX_STREAM_OP_READ);
    qx_buffer_info_t bufinfo;
    qx_get_buffer_raise(args[1], &bufinfo, QX_BUFFER_WRITE);
    size_t len = n_args > 2 ? clamp_count(args[2], bufinfo.len) : bufinfo.len;
    int errcode;
    // Without QX_STREAM_RW_ONCE this keeps reading until the buffer range is full, the stream ends
    // or an error comes.
    qx_uint_t out = qx_stream_rw(args[0], bufinfo.buf, len, &errcode, QX_STREAM_RW_READ);
    return transfer_result(out, errcode);
}
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(qx_stream_readinto_obj, 2, 3, stream_readinto);

qx_obj_t qx_stream_write(qx_obj_t obj, const void* buf, size_t len, unsigned flags) {
    qx_get_stream_raise(obj, QX_STREAM_OP_WRITE);
    int errcode;
    // The write flag is forced in, so the buffer only reaches the write function, which takes it
    // as const; that is what makes the const_cast sound. Callers may add QX_STREAM_RW_ONCE for a
    // single write call.
    qx_uint_t out = qx_stream_rw(obj, const_cast<void*>(buf), len, &errcode, flags | QX_STREAM_RW_WRITE);
    return transfer_result(out, errcode);
}

void qx_stream_write_adaptor(void* self, const char* buf, size_t len) {
    qx_stream_write(QX_OBJ_FROM_PTR(self), buf, len, QX_STREAM_RW_WRITE);
}

// Accepts (buf), (buf, length) and (buf, offset, length); n_args counts self. The length is
// clamped to what remains after the offset, so offset 4 and length 20 on a 10-byte buffer write 6
// bytes.
static qx_obj_t stream_write_method(size_t n_args, const qx_obj_t* args) {
    qx_buffer_info_t bufinfo;
    qx_get_buffer_raise(args[1], &bufinfo, QX_BUFFER_READ);
    size_t offset = n_args == 4 ? clamp_count(args[2], bufinfo.len) : 0;
    size_t len = bufinfo.len - offset;
    if (n_args > 2) {
        len = clamp_count(args[n_args - 1], len);
    }
    return qx_stream_write(args[0], static_cast<uint8_t*>(bufinfo.buf) + offset, len, QX_STREAM_RW_WRITE);
}
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(qx_stream_write_obj, 2, 4, stream_write_method);

// Reads one byte per call so that nothing beyond the newline is consumed. The newline stays in the
// result, and max limits bytes, not characters; a negative max means no limit, and 0 gives an
// empty result.
static qx_obj_t stream_unbuffered_readline(size_t n_args, const qx_obj_t* args) {
    const qx_stream_p_t* s = qx_get_stream_raise(args[0], QX_STREAM_OP_READ);
    qx_int_t max = n_args > 1 ? qx_obj_get_int(args[1]) : -1;
    vstr_t v;
    vstr_init(&v, max < 0 ? 16 : static_cast<size_t>(max));
    for (; max != 0; max = max < 0 ? max : max - 1) {
        char* p = vstr_add_len(&v, 1);
        int errcode;
        qx_uint_t out = s->read(args[0], p, 1, &errcode);
        if (out == QX_STREAM_ERROR || out == 0) {
            // Takes back the slot added for the byte that did not come, before the length is
            // judged or returned.
            v.len -= 1;
            if (out == QX_STREAM_ERROR) {
                return read_error(s, &v, errcode);
            }
            break;
        }
        if (*p == '\n') {
            break;
        }
    }
    return vstr_to_result(s, &v);
}
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(qx_stream_unbuffered_readline_obj, 1, 2, stream_unbuffered_readline);

qx_obj_t qx_stream_unbuffered_iter(qx_obj_t obj) {
    qx_obj_t line = stream_unbuffered_readline(1, &obj);
    size_t len = 0;
    if (line != qx_const_none) {
        qx_obj_str_get_data(line, &len);
    }
    // An empty line still holds its newline, so length 0 means the end of the stream. None, when
    // no data is ready, also ends the iteration.
    return len == 0 ? QX_OBJ_NULL : line;
}

static qx_obj_t stream_unbuffered_readlines(qx_obj_t self) {
    qx_obj_t lines = qx_obj_new_list(0, nullptr);
    for (qx_obj_t line; (line = qx_stream_unbuffered_iter(self)) != QX_OBJ_NULL;) {
        qx_obj_list_append(lines, line);
    }
    return lines;
}
QX_DEFINE_CONST_FUN_OBJ_1(qx_stream_unbuffered_readlines_obj, stream_unbuffered_readlines);

static qx_uint_t stream_ioctl(qx_obj_t obj, qx_uint_t request, uintptr_t arg, int* errcode) {
    const qx_stream_p_t* s = qx_get_stream_raise(obj, QX_STREAM_OP_IOCTL);
    return s->ioctl(obj, request, arg, errcode);
}

// The ioctl replaces seek.offset with the new position, which is the result; -1 reports an error,
// with the errno in *errcode.
qx_off_t qx_stream_seek(qx_obj_t obj, qx_off_t offset, int whence, int* errcode) {
    qx_stream_seek_t seek = {offset, whence};
    if (stream_ioctl(obj, QX_STREAM_SEEK, reinterpret_cast<uintptr_t>(&seek), errcode) == QX_STREAM_ERROR) {
        return -1;
    }
    return seek.offset;
}

static qx_obj_t seek_to(qx_obj_t obj, qx_off_t offset, int whence) {
    // A negative offset is refused only from the start of the stream; relative to the current
    // position or the end it is passed on.
    if (offset < 0 && whence == 0) {
        qx_raise_OSError(QX_EINVAL);
    }
    int errcode;
    qx_off_t pos = qx_stream_seek(obj, offset, whence, &errcode);
    if (pos < 0) {
        qx_raise_OSError(errcode);
    }
    return qx_obj_new_int_from_ll(pos);
}

static qx_obj_t stream_seek_method(size_t n_args, const qx_obj_t* args) {
    return seek_to(args[0], qx_obj_get_int(args[1]), n_args > 2 ? static_cast<int>(qx_obj_get_int(args[2])) : 0);
}
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(qx_stream_seek_obj, 2, 3, stream_seek_method);

static qx_obj_t stream_tell(qx_obj_t self) {
    // Moving by 0 from the current position changes nothing and reports where the stream stands.
    return seek_to(self, 0, 1);
}
QX_DEFINE_CONST_FUN_OBJ_1(qx_stream_tell_obj, stream_tell);

static qx_obj_t stream_request(qx_obj_t obj, qx_uint_t request) {
    int errcode;
    if (stream_ioctl(obj, request, 0, &errcode) == QX_STREAM_ERROR) {
        qx_raise_OSError(errcode);
    }
    return qx_const_none;
}

qx_obj_t qx_stream_flush(qx_obj_t obj) {
    return stream_request(obj, QX_STREAM_FLUSH);
}
QX_DEFINE_CONST_FUN_OBJ_1(qx_stream_flush_obj, qx_stream_flush);

qx_obj_t qx_stream_close(qx_obj_t obj) {
    return stream_request(obj, QX_STREAM_CLOSE);
}
QX_DEFINE_CONST_FUN_OBJ_1(qx_stream_close_obj, qx_stream_close);

// Takes self and the three exception arguments, which it ignores. The None it returns is false, so
// the with-statement does not swallow an exception from its body.
static qx_obj_t stream___exit__(size_t, const qx_obj_t* args) {
    return qx_stream_close(args[0]);
}
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(qx_stream___exit___obj, 4, 4, stream___exit__);
