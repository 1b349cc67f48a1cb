/*
 * Memory and file readers.
 *
 * The file reader keeps one buffer of 9..255 bytes behind its record, in the
 * same allocation.  A read shorter than the buffer marks the end, so the
 * next refill is never attempted; before each refill pending work (Ctrl-C,
 * auto-reload) gets its chance to stop a long compile.
 */
#include "py/reader.h"

#include "py/misc.h"
#include "py/runtime.h"

namespace {

// Feeds bytes one at a time to a caller that knows just the record and its two functions. The
// constructors allocate the record, position it at the first byte and install the matching
// function pair; close then frees the record, so the reader must not be used afterwards. The file
// side works through the shared file_ops table, which has to be set before a file is opened and
// stay valid while a file reader is in use.
constexpr size_t FILE_BUFFER_DEFAULT = 25;
constexpr size_t FILE_BUFFER_MIN = 9;
constexpr size_t FILE_BUFFER_MAX = 255;
constexpr intptr_t STREAM_ERROR = -1;
constexpr int ENOENT_ERRNO = 2;  // the RTOS's ENOENT

const qx_reader_file_ops_t *file_ops;

uintptr_t mem_readbyte(void *data) {
    auto *r = static_cast<qx_reader_mem_t *>(data);
    if (r->cur < r->end) {
        return *r->cur++;
    }
    return QX_READER_EOF;
}

void mem_close(void *data) {
    auto *r = static_cast<qx_reader_mem_t *>(data);
    // The bytes are freed from beg, since cur has moved on by the time of closing.
    if (r->free_len != 0 && r->free_len != SIZE_MAX) {
        m_free(const_cast<uint8_t *>(r->beg));
    }
    m_free(r);
}

uintptr_t file_readbyte(void *data) {
    auto *r = static_cast<qx_reader_vfs_t *>(data);
    if (r->bufpos >= r->buflen) {
        // With a 25-byte buffer, a 30-byte file is read as 25 and then 5; as 5 < 25, the end is
        // reported without a third read.
        if (r->buflen < r->bufsize) {
            return QX_READER_EOF;
        }
        qx_event_handle_nowait();
        int errcode;
        intptr_t n = file_ops->read(r->file, r->buf, r->bufsize, &errcode);
        // An error or an empty read leaves buflen at 0, which is below bufsize, so later calls
        // also answer QX_READER_EOF.
        r->buflen = n > 0 ? uint8_t(n) : 0;
        r->bufpos = 0;
        if (r->buflen == 0) {
            return QX_READER_EOF;
        }
    }
    return r->buf[r->bufpos++];
}

void file_close(void *data) {
    auto *r = static_cast<qx_reader_vfs_t *>(data);
    file_ops->close(r->file);
    m_free(r);
}

// Clamps the stream's wish so that it fits the record's uint8_t fields: 4 becomes 9, 512 becomes
// 255, and no wish gives 25.
size_t file_buffer_size(qx_obj_t file) {
    intptr_t size = file_ops->buffer_size(file);
    if (size == 0 || size == STREAM_ERROR) {
        return FILE_BUFFER_DEFAULT;
    }
    if (size < intptr_t(FILE_BUFFER_MIN)) {
        return FILE_BUFFER_MIN;
    }
    return size > intptr_t(FILE_BUFFER_MAX) ? FILE_BUFFER_MAX : size_t(size);
}

}  // namespace

void qx_reader_set_file_ops(const qx_reader_file_ops_t *ops) { file_ops = ops; }

void qx_reader_new_mem(qx_reader_t *reader, const uint8_t *buf, size_t len, size_t free_len) {
    auto *r = static_cast<qx_reader_mem_t *>(m_malloc(sizeof(qx_reader_mem_t)));
    r->free_len = free_len;
    r->beg = buf;
    r->cur = buf;
    r->end = buf + len;
    reader->data = r;
    reader->readbyte = mem_readbyte;
    reader->close = mem_close;
}

void qx_reader_new_file(qx_reader_t *reader, qstr filename) {
    if (file_ops == nullptr) {
        qx_raise_OSError(ENOENT_ERRNO);
    }
    qx_obj_t file = file_ops->open(filename);
    size_t bufsize = file_buffer_size(file);
    auto *r = static_cast<qx_reader_vfs_t *>(m_malloc(sizeof(qx_reader_vfs_t) + bufsize));
    r->file = file;
    r->bufsize = uint8_t(bufsize);
    int errcode;
    intptr_t n = file_ops->read(file, r->buf, bufsize, &errcode);
    if (n == STREAM_ERROR) {
        // The raise does not return, so the file is closed first.
        file_ops->close(file);
        qx_raise_OSError(errcode);
    }
    r->buflen = uint8_t(n);
    r->bufpos = 0;
    reader->data = r;
    reader->readbyte = file_readbyte;
    reader->close = file_close;
}
