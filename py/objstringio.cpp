/*
 * io.StringIO and io.BytesIO over the stream protocol.
 *
 * Positions are machine words, reported through the stream layer's signed
 * offset. A write whose end would pass the top of the word fails with EFBIG,
 * and a seek whose result the offset cannot carry fails with EINVAL, so no
 * position ever wraps: a wrapped position would write over the start of the
 * buffer and report a negative place. The heap refuses buffers it cannot hold
 * (MemoryError).
 */
#include "py/objstringio.h"

#include <cstring>
#include <limits>

#include "extmod/vfs.h"
#include "py/misc.h"
#include "py/objstr.h"
#include "py/stream.h"
#include "py/objdict.h"
#include "supervisor/shared/translate/translate.h"
#include "zephyr/rtos_errno.h"

namespace {

// Serves in-memory text and byte streams to Python code. The stream layer calls read, write and
// ioctl through a protocol table, and each entry first turns the receiver into its native object,
// so instances of Python subclasses work too. Read, write and seek share the one position in the
// object. Read, write and getvalue first check that the stream is open, while seek and close go
// through the ioctl without that check. The constructor either borrows the initial data or fills a
// buffer of its own, and the first write ends the borrowing.
qx_obj_stringio_t* native_stringio(qx_obj_t self_in) {
    qx_obj_t o = qx_obj_cast_to_native_base(self_in, &qx_type_stringio);
    if (o == QX_OBJ_NULL) {
        o = qx_obj_cast_to_native_base(self_in, &qx_type_bytesio);
    }
    return static_cast<qx_obj_stringio_t*>(QX_OBJ_TO_PTR(o));
}

// Closing sets vstr to null, so this test must come before any use of o->vstr. It raises and does
// not return to the caller when the stream is closed.
void check_stringio_is_open(const qx_obj_stringio_t* o) {
    if (o->vstr == nullptr) {
        qx_raise_ValueError(QX_ERROR_TEXT("I/O operation on closed file"));
    }
}

// Replaces a borrowed buffer with a heap copy that can grow.
void make_writable(qx_obj_stringio_t* o) {
    // A null ref_obj means that the buffer is already the stream's own, so later writes leave here
    // at once.
    if (o->ref_obj == QX_OBJ_NULL) {
        return;
    }
    vstr_t* v = o->vstr;
    // The pointer and length are saved first because vstr_init sets up the same vstr_t afresh. The
    // borrowed bytes stay valid during the copy, as ref_obj still holds their owner.
    const char* data = v->buf;
    size_t len = v->len;
    vstr_init(v, len);
    if (len != 0) {
        memcpy(vstr_add_len(v, len), data, len);
    }
    // Cleared only after the copy: until then this reference keeps the source bytes alive.
    o->ref_obj = QX_OBJ_NULL;
}

qx_uint_t stringio_read(qx_obj_t self_in, void* buf, qx_uint_t size, int* errcode) {
    (void)errcode;
    qx_obj_stringio_t* o = native_stringio(self_in);
    check_stringio_is_open(o);
    size_t len = o->vstr->len;
    // The position may lie past the end, where a plain subtraction would wrap to a huge count.
    // With len 4 and pos 10 the remainder is 0, so the read returns 0 bytes and leaves the
    // position alone.
    size_t remaining = o->pos < len ? len - o->pos : 0;
    size_t n = QX_MIN(static_cast<size_t>(size), remaining);
    if (n != 0) {
        memcpy(buf, o->vstr->buf + o->pos, n);
        o->pos += n;
    }
    return n;
}

qx_uint_t stringio_write(qx_obj_t self_in, const void* buf, qx_uint_t size, int* errcode) {
    qx_obj_stringio_t* o = native_stringio(self_in);
    check_stringio_is_open(o);
    // Borrowed bytes belong to an immutable str or bytes object, so the stream must own its buffer
    // before anything below touches it.
    make_writable(o);
    size_t new_end;
    // The end is checked before the buffer or the position changes, so a refused write leaves the
    // content and the position as they were.
    if (__builtin_add_overflow(o->pos, static_cast<size_t>(size), &new_end)) {
        *errcode = ZEPHYR_EFBIG;
        return QX_STREAM_ERROR;
    }
    vstr_t* v = o->vstr;
    if (new_end > v->len) {
        size_t old_len = v->len;
        // Grows by the whole distance to the new end, gap included. With old length 4, position 10
        // and size 3, new_end is 13 and 9 bytes are added: 6 for the gap and 3 for the data.
        vstr_add_len(v, new_end - old_len);
        if (o->pos > old_len) {
            memset(v->buf + old_len, 0, o->pos - old_len);  // the gap left by seeking past the end
        }
    }
    if (size != 0) {
        memcpy(v->buf + o->pos, buf, size);
    }
    o->pos = new_end;
    return size;
}

// Works out the new position in a wide signed type and stores it only when it passes the range
// check. The result goes back through s->offset, which is how the stream layer learns the
// position.
qx_uint_t stringio_seek(qx_obj_stringio_t* o, qx_stream_seek_t* s, int* errcode) {
    size_t ref = 0;
    if (s->whence == QX_SEEK_CUR) {
        ref = o->pos;
    } else if (s->whence == QX_SEEK_END) {
        // A closed stream has no vstr, so its end counts as 0 here.
        ref = o->vstr != nullptr ? o->vstr->len : 0;
    }
    long long target = static_cast<long long>(ref) + s->offset;
    // A backward move from the current position or the end stops at the start: position 3 with
    // offset -5 gives 0. A negative absolute position is not clamped and falls to the EINVAL
    // branch below.
    if (s->whence != QX_SEEK_SET && s->offset < 0 && target < 0) {
        target = 0;
    }
    if (target < 0 || target > std::numeric_limits<qx_off_t>::max()) {
        *errcode = ZEPHYR_EINVAL;
        return QX_STREAM_ERROR;
    }
    o->pos = static_cast<size_t>(target);
    s->offset = static_cast<qx_off_t>(target);
    return 0;
}

qx_uint_t stringio_ioctl(qx_obj_t self_in, qx_uint_t request, uintptr_t arg, int* errcode) {
    qx_obj_stringio_t* o = native_stringio(self_in);
    switch (request) {
        case QX_STREAM_FLUSH:
            return 0;
        case QX_STREAM_SEEK:
            return stringio_seek(o, reinterpret_cast<qx_stream_seek_t*>(arg), errcode);
        case QX_STREAM_CLOSE:
            // Both references are dropped, so a borrowed str or bytes is no longer held by the
            // stream, and the null vstr makes later reads and writes raise.
            vstr_free(o->vstr);
            o->vstr = nullptr;
            o->ref_obj = QX_OBJ_NULL;
            return 0;
        default:
            *errcode = ZEPHYR_EINVAL;
            return QX_STREAM_ERROR;
    }
}

void stringio_print(const qx_print_t* print, qx_obj_t self_in, qx_print_kind_t) {
    const qx_obj_stringio_t* o = native_stringio(self_in);
    // The type is read from the native object, so a Python subclass prints under the name of its
    // native base, while the address is that of the object the caller passed.
    qx_printf(print, o->base.type == &qx_type_stringio ? "<io.StringIO 0x%x>" : "<io.BytesIO 0x%x>",
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(self_in)));
}

qx_obj_t stringio_getvalue(qx_obj_t self_in) {
    qx_obj_stringio_t* o = native_stringio(self_in);
    check_stringio_is_open(o);
    // The native object's type decides between str and bytes. Both constructors are given the
    // whole buffer, whatever the position is.
    if (o->base.type == &qx_type_stringio) {
        return qx_obj_new_str(o->vstr->buf, o->vstr->len);  // checks the text is UTF-8
    }
    return qx_obj_new_bytes(reinterpret_cast<const uint8_t*>(o->vstr->buf), o->vstr->len);
}

// Matches the exact types only. These objects cannot change, which is what lets the constructor
// borrow their data; other buffers, such as a bytearray, are copied.
bool is_str_or_bytes(qx_const_obj_t o) {
    return qx_obj_is_qstr(o) || qx_obj_is_type(o, &qx_type_str) || qx_obj_is_type(o, &qx_type_bytes);
}

qx_obj_t stringio_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    (void)n_kw;
    qx_obj_stringio_t* o = qx_obj_malloc<qx_obj_stringio_t>(type);
    o->pos = 0;
    o->ref_obj = QX_OBJ_NULL;
    qx_obj_t init = n_args > 0 ? args[0] : QX_OBJ_NULL;
    qx_int_t capacity = 16;
    // An integer argument asks for an initial capacity, not for content: StringIO(100) starts
    // empty. Clearing init afterwards keeps the number from being treated as a buffer below.
    if (init != QX_OBJ_NULL && (qx_obj_is_small_int(init) || qx_obj_is_type(init, &qx_type_int))) {
        capacity = qx_obj_get_int(init);
        if (capacity < 0) {
            qx_raise_msg(&qx_type_ValueError, nullptr);
        }
        init = QX_OBJ_NULL;
    }
    if (init != QX_OBJ_NULL && is_str_or_bytes(init)) {
        size_t len;
        const char* data = qx_obj_str_get_data(init, &len);
        o->vstr = m_new<vstr_t>(1);
        // The const is cast away only to fit the call. Nothing writes through this pointer,
        // because stringio_write calls make_writable first.
        vstr_init_fixed_buf(o->vstr, len, const_cast<char*>(data));
        o->vstr->len = len;
        // Marks the buffer as borrowed and keeps its owner reachable for as long as the stream
        // points into it.
        o->ref_obj = init;
        return QX_OBJ_FROM_PTR(o);
    }
    o->vstr = vstr_new(static_cast<size_t>(capacity));
    if (init != QX_OBJ_NULL) {
        qx_buffer_info_t info;
        // Raises for an object that offers no readable buffer. The data is copied, so later
        // changes to the source do not show in the stream.
        qx_get_buffer_raise(init, &info, QX_BUFFER_READ);
        if (info.len != 0) {
            memcpy(vstr_add_len(o->vstr, info.len), info.buf, info.len);
        }
    }
    return QX_OBJ_FROM_PTR(o);
}

QX_DEFINE_CONST_FUN_OBJ_1(stringio_getvalue_obj, stringio_getvalue);
// Entering a with block gives back the stream itself.
QX_DEFINE_CONST_FUN_OBJ_1(stringio_enter_obj, qx_identity);

const qx_rom_map_elem_t stringio_locals_dict_table[] = {
    {QX_ROM_QSTR(QX_QSTR_read), QX_ROM_PTR(&qx_stream_read_obj)},
    {QX_ROM_QSTR(QX_QSTR_readinto), QX_ROM_PTR(&qx_stream_readinto_obj)},
    {QX_ROM_QSTR(QX_QSTR_readline), QX_ROM_PTR(&qx_stream_unbuffered_readline_obj)},
    {QX_ROM_QSTR(QX_QSTR_write), QX_ROM_PTR(&qx_stream_write_obj)},
    {QX_ROM_QSTR(QX_QSTR_seek), QX_ROM_PTR(&qx_stream_seek_obj)},
    {QX_ROM_QSTR(QX_QSTR_tell), QX_ROM_PTR(&qx_stream_tell_obj)},
    {QX_ROM_QSTR(QX_QSTR_flush), QX_ROM_PTR(&qx_stream_flush_obj)},
    {QX_ROM_QSTR(QX_QSTR_close), QX_ROM_PTR(&qx_stream_close_obj)},
    {QX_ROM_QSTR(QX_QSTR_getvalue), QX_ROM_PTR(&stringio_getvalue_obj)},
    {QX_ROM_QSTR(QX_QSTR___enter__), QX_ROM_PTR(&stringio_enter_obj)},
    {QX_ROM_QSTR(QX_QSTR___exit__), QX_ROM_PTR(&qx_stream___exit___obj)},
};
QX_DEFINE_CONST_DICT(stringio_locals_dict, stringio_locals_dict_table);

// The two tables share the same functions and differ only in the fifth value, so a change to
// reading, writing or the ioctl affects both types.
constinit const qx_stream_p_t stringio_stream_p = {0, stringio_read, stringio_write, stringio_ioctl, 1, 0, 0, 0};
constinit const qx_stream_p_t bytesio_stream_p = {0, stringio_read, stringio_write, stringio_ioctl, 0, 0, 0, 0};

const qx_rom_map_elem_t io_module_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_io)},
    {QX_ROM_QSTR(QX_QSTR_open), QX_ROM_PTR(&qx_vfs_open_obj)},
    {QX_ROM_QSTR(QX_QSTR_StringIO), QX_ROM_PTR(&qx_type_stringio)},
    {QX_ROM_QSTR(QX_QSTR_BytesIO), QX_ROM_PTR(&qx_type_bytesio)},
};

}  // namespace

QX_DEFINE_CONST_DICT(qx_module_io_globals, io_module_globals_table);

QX_DEFINE_CONST_OBJ_TYPE(qx_type_stringio, QX_QSTR_StringIO, QX_TYPE_FLAG_ITER_IS_STREAM,
                         QX_SLOT(make_new, stringio_make_new), QX_SLOT(print, stringio_print),
                         QX_SLOT_ITER_ITERNEXT(qx_stream_unbuffered_iter), QX_SLOT(protocol, &stringio_stream_p),
                         QX_SLOT(locals_dict, &stringio_locals_dict));
QX_DEFINE_CONST_OBJ_TYPE(qx_type_bytesio, QX_QSTR_BytesIO, QX_TYPE_FLAG_ITER_IS_STREAM,
                         QX_SLOT(make_new, stringio_make_new), QX_SLOT(print, stringio_print),
                         QX_SLOT_ITER_ITERNEXT(qx_stream_unbuffered_iter), QX_SLOT(protocol, &bytesio_stream_p),
                         QX_SLOT(locals_dict, &stringio_locals_dict));
