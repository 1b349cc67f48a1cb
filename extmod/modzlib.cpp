/*
 * The zlib module: decompression only, through the platform's inflate. The
 * inflate state and window are allocated from the collected heap (zeroed,
 * unscanned), so a raise in the middle leaves nothing behind that the
 * collector cannot reclaim.
 *
 * A first pass counts the output, a second fills a buffer of exactly that
 * size, handed out as a bytearray over it. Failures raise ValueError with the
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

// The decompressor and the blocks it asked for (its state and its window).
// They hold data, not objects, so they are allocated unscanned, reached
// through this record: bytes that look like addresses cannot keep garbage
// alive and decide what room a later allocation finds.
struct inflater_t {
    z_stream strm;
    void* blocks[4];
    size_t refused;  // the size of a request the heap could not meet
};

void* zlib_alloc(void* opaque, uInt items, uInt size) {
    auto* inf = static_cast<inflater_t*>(opaque);
    for (void*& slot : inf->blocks) {
        if (slot == nullptr) {
            size_t bytes = m_array_bytes(items, size);
            slot = m_malloc_helper(bytes, 0);
            inf->refused = slot == nullptr ? bytes : 0;
            return slot;
        }
    }
    return nullptr;
}

void zlib_free(void* opaque, void* p) {
    auto* inf = static_cast<inflater_t*>(opaque);
    for (void*& slot : inf->blocks) {
        if (slot == p) {
            slot = nullptr;
        }
    }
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

[[noreturn]] void raise_status(inflater_t* inf, int status) {
    z_stream* strm = &inf->strm;
    int code = status == Z_DATA_ERROR && is_checksum_message(strm->msg) ? STATUS_CHECKSUM_ERROR : STATUS_DATA_ERROR;
    inflateEnd(strm);
    if (status == Z_MEM_ERROR) {
        m_malloc_fail(inf->refused);
    }
    nlr_raise(qx_obj_new_exception_arg1(&qx_type_ValueError, QX_OBJ_NEW_SMALL_INT(code)));
}

void start(inflater_t* inf, const uint8_t* data, size_t len, qx_int_t wbits) {
    z_stream* strm = &inf->strm;
    memset(strm, 0, sizeof *strm);
    strm->zalloc = zlib_alloc;
    strm->zfree = zlib_free;
    strm->opaque = inf;
    strm->next_in = const_cast<Bytef*>(data);
    strm->avail_in = static_cast<uInt>(len);
    int status = inflateInit2(strm, inflate_window_bits(wbits));
    if (status != Z_OK) {
        raise_status(inf, status);
    }
}

// One pass over the whole stream: into dest (room bytes), or with dest null
// into a scratch buffer whose bytes are dropped; answers the count made.
// With dest the pass says it finishes, so a stream that fits ends in one
// call and the decompressor keeps no window for it.
size_t inflate_all(inflater_t* inf, uint8_t* dest, size_t room) {
    z_stream* strm = &inf->strm;
    uint8_t scratch[256];
    size_t made = 0;
    for (;;) {
        strm->next_out = dest == nullptr ? scratch : dest + made;
        strm->avail_out = static_cast<uInt>(dest == nullptr ? sizeof scratch : room - made);
        uInt before = strm->avail_out;
        int status = inflate(strm, dest == nullptr ? Z_NO_FLUSH : Z_FINISH);
        made += before - strm->avail_out;
        if (status == Z_STREAM_END) {
            return made;
        }
        // Output room left yet no end: the input ran out before the stream did.
        if (status == Z_BUF_ERROR && strm->avail_out != 0) {
            status = Z_DATA_ERROR;
        }
        if (status != Z_OK && status != Z_BUF_ERROR) {
            raise_status(inf, status);
        }
        if ((strm->avail_in == 0 && strm->avail_out != 0) || (dest != nullptr && made == room)) {
            raise_status(inf, Z_DATA_ERROR);
        }
    }
}

}  // namespace

// Two passes: the first only counts the output (the decompressor keeps its own
// window), the second fills a buffer of exactly that size. A buffer grown in
// steps would move at every step once it has a heap area of its own, holding
// two copies at once, so large outputs could not be had on the board's heap.
// The first pass's window is given back before the buffer is taken.
qx_obj_t common_hal_zlib_decompress(const uint8_t* data, size_t len, qx_int_t wbits) {
    auto* inf = static_cast<inflater_t*>(m_malloc0(sizeof(inflater_t)));
    start(inf, data, len, wbits);
    size_t total = inflate_all(inf, nullptr, 0);
    inflateEnd(&inf->strm);
    // One spare byte, so the stream's end is never met with no room left.
    auto* out = static_cast<uint8_t*>(m_malloc(total + 1));
    start(inf, data, len, wbits);
    size_t made = inflate_all(inf, out, total + 1);
    inflateEnd(&inf->strm);
    m_free(inf);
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
