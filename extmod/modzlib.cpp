/*
 * The zlib module: decompression only. The decoder's state is allocated from
 * the collected heap (zeroed); the output buffer is its window, so no other
 * block is needed.
 *
 * A first pass counts the output, a second fills a buffer of exactly that
 * size, handed out as a bytearray over it. A buffer grown in steps would move
 * at every step once it has a heap area of its own, holding two copies at
 * once, so large outputs could not be had on the board's heap. Failures
 * raise ValueError with the decoder's status: -3 for damaged or truncated
 * data (headers included), -4 for a checksum or length that does not match.
 */
#include "lib/inflate/inflate.h"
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

// The wrapper chosen by the window bits: none below 0, zlib up to 15, gzip above.
tn_inflate_format_t inflate_format(qx_int_t wbits) {
    if (wbits < 0) {
        return TN_INFLATE_RAW;
    }
    return wbits < 16 ? TN_INFLATE_ZLIB : TN_INFLATE_GZIP;
}

[[noreturn]] void raise_status(ptrdiff_t status) {
    // Only a count past what any buffer could hold runs out of room.
    if (status == TN_INFLATE_NO_ROOM) {
        m_malloc_fail(PTRDIFF_MAX);
    }
    nlr_raise(qx_obj_new_exception_arg1(&qx_type_ValueError, QX_OBJ_NEW_SMALL_INT(status)));
}

}  // namespace

qx_obj_t common_hal_zlib_decompress(const uint8_t* data, size_t len, qx_int_t wbits) {
    tn_inflate_format_t format = inflate_format(wbits);
    auto* st = static_cast<tn_inflate_t*>(m_malloc0(sizeof(tn_inflate_t)));
    ptrdiff_t total = tn_inflate(st, data, len, format, nullptr, PTRDIFF_MAX);
    if (total < 0) {
        m_free(st);
        raise_status(total);
    }
    auto size = static_cast<size_t>(total);
    auto* out = static_cast<uint8_t*>(m_malloc(size == 0 ? 1 : size));
    ptrdiff_t made = tn_inflate(st, data, len, format, out, size);
    m_free(st);
    if (made < 0) {
        m_free(out);
        raise_status(made);
    }
    return qx_obj_new_bytearray_by_ref(size, out);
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
