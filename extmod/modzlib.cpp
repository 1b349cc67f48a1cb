/*
 * The zlib module: decompression only, through the platform's inflate. The
 * inflate state is allocated from the collected heap (zeroed), so a raise in
 * the middle leaves nothing behind that the collector cannot reclaim.
 *
 * The output buffer starts at the input length rounded up to 16 bytes and
 * grows by 256 bytes whenever it fills; the result is trimmed and handed out
 * as a bytearray over that buffer. Failures raise ValueError with the
 * decompressor's status: -3 for damaged or truncated data (headers included),
 * -4 for a checksum that does not match.
 */
#include <zlib.h>

#include <cstring>

#include "py/misc.h"
#include "py/nlr.h"
#include "py/objarray.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objexcept.h"
#include "extmod/modules.h"
#include "py/objmodule.h"
#include "py/runtime.h"

namespace {

constexpr int STATUS_DATA_ERROR = -3;
constexpr int STATUS_CHECKSUM_ERROR = -4;

void* zlib_alloc(void*, uInt items, uInt size) {
    return m_malloc_maybe(m_array_bytes(items, size));
}

void zlib_free(void*, void* p) {
    m_free(p);
}

// The window-bits choice: raw below 0, a zlib wrapper up to 15, gzip above.
int inflate_window_bits(qx_int_t wbits) {
    if (wbits < 0) {
        return -MAX_WBITS;
    }
    return wbits < 16 ? MAX_WBITS : MAX_WBITS + 16;
}

bool is_checksum_message(const char* msg) {
    return msg != nullptr && (strcmp(msg, "incorrect data check") == 0 || strcmp(msg, "incorrect length check") == 0);
}

[[noreturn]] void raise_status(z_stream* strm, int status) {
    inflateEnd(strm);
    if (status == Z_MEM_ERROR) {
        m_malloc_fail(0);
    }
    int code = status == Z_DATA_ERROR && is_checksum_message(strm->msg) ? STATUS_CHECKSUM_ERROR : STATUS_DATA_ERROR;
    nlr_raise(qx_obj_new_exception_arg1(&qx_type_ValueError, QX_OBJ_NEW_SMALL_INT(code)));
}

}  // namespace

namespace {

// One pass over the whole stream: into dest (room bytes), or with dest null
// into a scratch buffer whose bytes are dropped; answers the count made.
size_t inflate_all(z_stream* strm, uint8_t* dest, size_t room) {
    uint8_t scratch[256];
    size_t made = 0;
    for (;;) {
        strm->next_out = dest == nullptr ? scratch : dest + made;
        strm->avail_out = static_cast<uInt>(dest == nullptr ? sizeof scratch : room - made);
        uInt before = strm->avail_out;
        int status = inflate(strm, Z_NO_FLUSH);
        made += before - strm->avail_out;
        if (status == Z_STREAM_END) {
            return made;
        }
        // Output room left yet no end: the input ran out before the stream did.
        if (status == Z_BUF_ERROR && strm->avail_out != 0) {
            status = Z_DATA_ERROR;
        }
        if (status != Z_OK && status != Z_BUF_ERROR) {
            raise_status(strm, status);
        }
        if ((strm->avail_in == 0 && strm->avail_out != 0) || (dest != nullptr && made == room)) {
            raise_status(strm, Z_DATA_ERROR);
        }
    }
}

}  // namespace

// Two passes: the first only counts the output (the decompressor keeps its own
// window), the second fills a buffer of exactly that size. A buffer grown in
// steps would move at every step once it has a heap area of its own, holding
// two copies at once, so large outputs could not be had on the board's heap.
qx_obj_t common_hal_zlib_decompress(const uint8_t* data, size_t len, qx_int_t wbits) {
    z_stream* strm = static_cast<z_stream*>(m_malloc0(sizeof(z_stream)));
    strm->zalloc = zlib_alloc;
    strm->zfree = zlib_free;
    strm->next_in = const_cast<Bytef*>(data);
    strm->avail_in = static_cast<uInt>(len);
    int status = inflateInit2(strm, inflate_window_bits(wbits));
    if (status != Z_OK) {
        raise_status(strm, status);
    }
    size_t total = inflate_all(strm, nullptr, 0);
    inflateReset(strm);
    strm->next_in = const_cast<Bytef*>(data);
    strm->avail_in = static_cast<uInt>(len);
    // One spare byte, so the stream's end is never met with no room left.
    auto* out = static_cast<uint8_t*>(m_malloc(total + 1));
    size_t made = inflate_all(strm, out, total + 1);
    inflateEnd(strm);
    m_free(strm);
    return qx_obj_new_bytearray_by_ref(made, out);
}

namespace {

qx_obj_t zlib_decompress(size_t n_args, const qx_obj_t* args) {
    qx_buffer_info_t buf;
    qx_get_buffer_raise(args[0], &buf, QX_BUFFER_READ);
    qx_int_t wbits = n_args > 1 ? qx_obj_get_int(args[1]) : 0;
    return common_hal_zlib_decompress(static_cast<const uint8_t*>(buf.buf), buf.len, wbits);
}
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(zlib_decompress_obj, 1, 2, zlib_decompress);

const qx_rom_map_elem_t zlib_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_zlib)},
    {QX_ROM_QSTR(QX_QSTR_decompress), QX_ROM_PTR(&zlib_decompress_obj)},
};
QX_DEFINE_CONST_DICT(zlib_globals, zlib_globals_table);

}  // namespace

QX_DEFINE_CONST_MODULE(qx_module_zlib, zlib_globals);
