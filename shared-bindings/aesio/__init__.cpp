/*
 * The aesio module: the AES class, which encrypts and decrypts buffers with
 * a 16-, 24- or 32-byte key in ECB, CBC or CTR mode, and the mode constants.
 * The source is copied into the destination, which is transformed in place,
 * so the two may be the same buffer.
 */
#include <cstddef>
#include <cstring>

#include "py/argcheck.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objmodule.h"
#include "py/objtuple.h"
#include "py/raise.h"
#include "py/runtime.h"
#include "shared-module/aesio/__init__.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// Binds Python's AES class to the shared-module cipher. Construction and rekey both pass their key
// and IV through one check, whose result, a key_iv_t, only borrows pointers into the caller's
// buffers and so is used up within the same call. The encrypt and decrypt methods share one path:
// check the lengths against the object's current mode, copy, then run the cipher over the copy.
// Because the mode attribute can be reassigned at any time, lengths are judged on each call and
// not when the object is made.
struct key_iv_t {
    qx_buffer_info_t key;
    const uint8_t* iv;  // null for an all-zero chaining block
};

// A bad key raises before the IV is looked at. An IV that is absent or yields no buffer leaves iv
// null, while one that does yield a buffer must be exactly AES_BLOCKLEN bytes long.
key_iv_t check_key_iv(qx_obj_t key_in, qx_obj_t iv_in) {
    key_iv_t k;
    qx_get_buffer_raise(key_in, &k.key, QX_BUFFER_READ);
    if (k.key.len != 16 && k.key.len != 24 && k.key.len != 32) {
        qx_raise_ValueError(QX_ERROR_TEXT("Key must be 16, 24, or 32 bytes long"));
    }
    k.iv = nullptr;
    qx_buffer_info_t iv;
    if (iv_in != QX_OBJ_NULL && qx_get_buffer(iv_in, &iv, QX_BUFFER_READ)) {
        qx_arg_validate_length(iv.len, AES_BLOCKLEN, QX_QSTR_IV);
        k.iv = static_cast<const uint8_t*>(iv.buf);
    }
    return k;
}

// Serves both the constructor and assignment to the mode attribute. The cast follows the
// comparison, so the enum can hold just one of the three listed modes.
aesio_mode_t check_mode(qx_int_t mode) {
    if (mode != AES_MODE_ECB && mode != AES_MODE_CBC && mode != AES_MODE_CTR) {
        qx_raise_NotImplementedError(QX_ERROR_TEXT("Requested AES mode is unsupported"));
    }
    return static_cast<aesio_mode_t>(mode);
}

aesio_aes_obj_t* native(qx_obj_t self) {
    return static_cast<aesio_aes_obj_t*>(self);
}

qx_obj_t aes_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t* all_args) {
    // These indexes must keep the order of allowed_args below, because the parsed values are
    // fetched by them; a new argument also changes the count of 5.
    enum { ARG_key, ARG_mode, ARG_IV, ARG_counter, ARG_segment_size };
    static const qx_arg_t allowed_args[] = {
        {QX_QSTR_key, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_mode, QX_ARG_INT, qx_arg_default_int(AES_MODE_ECB)},
        {QX_QSTR_IV, QX_ARG_OBJ, {}},
        {QX_QSTR_counter, QX_ARG_OBJ, {}},
        {QX_QSTR_segment_size, QX_ARG_INT, qx_arg_default_int(8)},
    };
    qx_arg_val_t args[5];
    qx_arg_parse_all_kw_array(n_args, n_kw, all_args, 5, allowed_args, args);
    key_iv_t k = check_key_iv(args[ARG_key].u_obj, args[ARG_IV].u_obj);
    aesio_mode_t mode = check_mode(args[ARG_mode].u_int);
    qx_obj_t counter_in = args[ARG_counter].u_obj;
    // A counter left out and an explicit None both become 0. The conversion can raise, so it is
    // done before the object is allocated.
    qx_int_t counter = counter_in == QX_OBJ_NULL || counter_in == qx_const_none ? 0 : qx_obj_get_int(counter_in);
    auto* self = qx_obj_malloc<aesio_aes_obj_t>(type);
    common_hal_aesio_aes_construct(self, static_cast<const uint8_t*>(k.key.buf), k.key.len, k.iv, mode, counter);
    return self;
}

// n_args counts self, so it is 2 without an IV and 3 with one. Without an IV a null iv is passed
// down. The mode is not among the values handed over.
qx_obj_t aes_rekey(size_t n_args, const qx_obj_t* args) {
    key_iv_t k = check_key_iv(args[1], n_args > 2 ? args[2] : QX_OBJ_NULL);
    common_hal_aesio_aes_rekey(native(args[0]), static_cast<const uint8_t*>(k.key.buf), k.key.len, k.iv);
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(aes_rekey_obj, 2, 3, aes_rekey);

// Checks the lengths for the mode and copies src into dest; answers dest's bytes.
uint8_t* prepare(aesio_aes_obj_t* self, qx_obj_t src_in, qx_obj_t dest_in, size_t* len) {
    qx_buffer_info_t src, dest;
    qx_get_buffer_raise(src_in, &src, QX_BUFFER_READ);
    qx_get_buffer_raise(dest_in, &dest, QX_BUFFER_WRITE);
    // All length checks come before the copy, so a refused call leaves the destination as it was.
    if (src.len != dest.len) {
        qx_raise_ValueError(QX_ERROR_TEXT("Source and destination buffers must be the same length"));
    }
    // ECB takes exactly one block per call: 32 bytes are refused here even though they are two
    // whole blocks.
    if (self->mode == AES_MODE_ECB && src.len != AES_BLOCKLEN) {
        qx_raise_ValueError(QX_ERROR_TEXT("ECB only operates on 16 bytes at a time"));
    }
    // 32 bytes pass, 20 raise since 20 % 16 is 4, and an empty buffer passes since 0 % 16 is 0.
    // CTR has no check of its own, so any length goes through.
    if (self->mode == AES_MODE_CBC && src.len % AES_BLOCKLEN != 0) {
        qx_raise_ValueError(QX_ERROR_TEXT("CBC blocks must be multiples of 16 bytes"));
    }
    // memmove and not memcpy, because the two buffers may overlap or be the same memory.
    memmove(dest.buf, src.buf, src.len);
    *len = dest.len;
    return static_cast<uint8_t*>(dest.buf);
}

// encrypt_into and decrypt_into: dest gets src, then the cipher runs over it in place.
template <void (*cipher)(aesio_aes_obj_t*, uint8_t*, size_t)>
qx_obj_t aes_apply_into(qx_obj_t self_in, qx_obj_t src, qx_obj_t dest) {
    size_t len;
    uint8_t* buf = prepare(native(self_in), src, dest, &len);
    cipher(native(self_in), buf, len);
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_3(aes_encrypt_into_obj, aes_apply_into<common_hal_aesio_aes_encrypt>);
QX_DEFINE_CONST_FUN_OBJ_3(aes_decrypt_into_obj, aes_apply_into<common_hal_aesio_aes_decrypt>);

// On entry a null dest[0] asks for a load. Otherwise dest[1] holds the value to store, and
// clearing dest[0] reports the store as done. A delete arrives with dest[1] null, matches neither
// branch and leaves dest[0] set.
void aes_attr(qx_obj_t self_in, qstr attr, qx_obj_t* dest) {
    if (attr != QX_QSTR_mode) {
        dest[1] = QX_OBJ_SENTINEL;  // continue with the methods
        return;
    }
    if (dest[0] == QX_OBJ_NULL) {
        dest[0] = QX_OBJ_NEW_SMALL_INT(native(self_in)->mode);
    } else if (dest[1] != QX_OBJ_NULL) {
        common_hal_aesio_aes_set_mode(native(self_in), check_mode(qx_obj_get_int(dest[1])));
        dest[0] = QX_OBJ_NULL;
    }
}

const qx_rom_map_elem_t aes_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_rekey), QX_ROM_PTR(&aes_rekey_obj)},
    {QX_ROM_QSTR(QX_QSTR_encrypt_into), QX_ROM_PTR(&aes_encrypt_into_obj)},
    {QX_ROM_QSTR(QX_QSTR_decrypt_into), QX_ROM_PTR(&aes_decrypt_into_obj)},
};
QX_DEFINE_CONST_DICT(aes_locals_dict, aes_locals_table);

}  // namespace

QX_DEFINE_CONST_OBJ_TYPE(aesio_aes_type, QX_QSTR_AES, 0, QX_SLOT(make_new, aes_make_new),
                         QX_SLOT(attr, aes_attr), QX_SLOT(locals_dict, &aes_locals_dict));

namespace {

// A constant tuple laid out as the tuple type's records are.
struct key_sizes_t {
    qx_obj_base_t base;
    size_t len;
    qx_rom_obj_t items[3];
};
// Tuple code reaches the elements through qx_obj_tuple_t, so a shift in that layout has to stop
// the build instead of making it read wrong memory.
static_assert(offsetof(key_sizes_t, items) == offsetof(qx_obj_tuple_t, items));
// The 3 must agree with the number of items, since tuple code goes by len. The constant
// initialiser leaves nothing to set up at run time.
constinit const key_sizes_t key_sizes = {{&qx_type_tuple}, 3, {QX_ROM_INT(16), QX_ROM_INT(24), QX_ROM_INT(32)}};

const qx_rom_map_elem_t aesio_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_aesio)},
    {QX_ROM_QSTR(QX_QSTR_AES), QX_ROM_PTR(&aesio_aes_type)},
    {QX_ROM_QSTR(QX_QSTR_MODE_ECB), QX_ROM_INT(AES_MODE_ECB)},
    {QX_ROM_QSTR(QX_QSTR_MODE_CBC), QX_ROM_INT(AES_MODE_CBC)},
    {QX_ROM_QSTR(QX_QSTR_MODE_CTR), QX_ROM_INT(AES_MODE_CTR)},
    {QX_ROM_QSTR(QX_QSTR_block_size), QX_ROM_INT(AES_BLOCKLEN)},
    {QX_ROM_QSTR(QX_QSTR_key_size), QX_ROM_PTR(&key_sizes)},
};
QX_DEFINE_CONST_DICT(aesio_globals, aesio_globals_table);

}  // namespace

QX_DEFINE_CONST_MODULE(qx_module_aesio, aesio_globals);
