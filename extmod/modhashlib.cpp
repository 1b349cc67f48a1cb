/*
 * The hashlib module: SHA-1 and SHA-256 through the platform crypto
 * library's hash operations. A hash object holds the algorithm and the
 * running operation; digest() finishes a clone, so a digest never ends the
 * running hash. The crypto library is set up on first use.
 */
#include <psa/crypto.h>

#include <cstring>

#include "py/objdeps.h"
#include "py/objdict.h"
#include "extmod/modules.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "supervisor/shared/translate/translate.h"

// The algorithm is kept beside the operation because digest_size is answered from it without
// touching the running hash.
struct hashlib_hash_obj_t {
    qx_obj_base_t base;
    psa_algorithm_t hash_type;
    psa_hash_operation_t hash_object;
};

extern const qx_obj_type_t hashlib_hash_type;

namespace {

// Set only after psa_crypto_init succeeds, so a failed set-up is tried again by the next call to
// new().
constinit bool crypto_ready = false;

[[noreturn]] void raise_unsupported() {
    qx_raise_ValueError(QX_ERROR_TEXT("Unsupported hash algorithm"));
}

// Turns each status other than PSA_SUCCESS into the same ValueError, whatever step it came from.
// Callers can therefore go on as if the call before had worked.
void check(psa_status_t status) {
    if (status != PSA_SUCCESS) {
        raise_unsupported();
    }
}

// The engine of this build has no MD5: that name is known but refused.
psa_algorithm_t algorithm_of(qx_obj_t name_in) {
    size_t len;
    const char* name = qx_obj_str_get_data(name_in, &len);
    // The length is compared first, so memcmp stays inside the name and a longer name such as
    // "sha1x" does not match on its prefix. The match is exact and case-sensitive.
    if (len == 4 && memcmp(name, "sha1", 4) == 0) {
        return PSA_ALG_SHA_1;
    }
    if (len == 6 && memcmp(name, "sha256", 6) == 0) {
        return PSA_ALG_SHA_256;
    }
    raise_unsupported();
}

void hash_update(hashlib_hash_obj_t* self, qx_obj_t data) {
    qx_buffer_info_t buf;
    qx_get_buffer_raise(data, &buf, QX_BUFFER_READ);
    // Successive updates join up: feeding "ab" and then "c" gives the digest of "abc".
    check(psa_hash_update(&self->hash_object, static_cast<const uint8_t*>(buf.buf), buf.len));
}

qx_obj_t hashlib_new(size_t n_args, const qx_obj_t* args) {
    // The name is resolved before the crypto set-up and the allocation, so a refused name costs
    // neither.
    psa_algorithm_t alg = algorithm_of(args[0]);
    if (!crypto_ready) {
        check(psa_crypto_init());
        crypto_ready = true;
    }
    hashlib_hash_obj_t* self = qx_obj_malloc<hashlib_hash_obj_t>(&hashlib_hash_type);
    self->hash_type = alg;
    // PSA needs an operation in its initial state before psa_hash_setup; freshly allocated memory
    // does not promise that.
    self->hash_object = psa_hash_operation_init();
    check(psa_hash_setup(&self->hash_object, alg));
    // None as the second argument counts as no initial data.
    if (n_args > 1 && args[1] != qx_const_none) {
        hash_update(self, args[1]);
    }
    return self;
}
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(hashlib_new_obj, 1, 2, hashlib_new);

qx_obj_t hashlib_hash_update(qx_obj_t self_in, qx_obj_t data) {
    hash_update(static_cast<hashlib_hash_obj_t*>(self_in), data);
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_2(hashlib_hash_update_obj, hashlib_hash_update);

qx_obj_t hashlib_hash_digest(qx_obj_t self_in) {
    hashlib_hash_obj_t* self = static_cast<hashlib_hash_obj_t*>(self_in);
    psa_hash_operation_t clone = psa_hash_operation_init();
    // Finishing ends a PSA operation, so only the clone is finished. The object can take more
    // updates afterwards, and two digest() calls in a row give the same bytes.
    check(psa_hash_clone(&self->hash_object, &clone));
    uint8_t digest[PSA_HASH_MAX_SIZE];
    size_t len = 0;
    // The buffer fits the largest hash the library supports; len receives the real size, 20 bytes
    // for SHA-1 and 32 for SHA-256.
    check(psa_hash_finish(&clone, digest, sizeof digest, &len));
    return qx_obj_new_bytes(digest, len);
}
QX_DEFINE_CONST_FUN_OBJ_1(hashlib_hash_digest_obj, hashlib_hash_digest);

void hashlib_hash_attr(qx_obj_t self_in, qstr attr, qx_obj_t* dest) {
    // A null dest[0] marks a load; a store or delete of digest_size does not enter this branch.
    if (attr == QX_QSTR_digest_size && dest[0] == QX_OBJ_NULL) {
        dest[0] = QX_OBJ_NEW_SMALL_INT(PSA_HASH_LENGTH(static_cast<hashlib_hash_obj_t*>(self_in)->hash_type));
        return;
    }
    // The sentinel passes the lookup on to the locals dict, which is how update and digest are
    // found.
    dest[1] = QX_OBJ_SENTINEL;
}

const qx_rom_map_elem_t hashlib_hash_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_update), QX_ROM_PTR(&hashlib_hash_update_obj)},
    {QX_ROM_QSTR(QX_QSTR_digest), QX_ROM_PTR(&hashlib_hash_digest_obj)},
};
QX_DEFINE_CONST_DICT(hashlib_hash_locals, hashlib_hash_locals_table);

const qx_rom_map_elem_t hashlib_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_hashlib)},
    {QX_ROM_QSTR(QX_QSTR_new), QX_ROM_PTR(&hashlib_new_obj)},
};
QX_DEFINE_CONST_DICT(hashlib_globals, hashlib_globals_table);

}  // namespace

QX_DEFINE_CONST_OBJ_TYPE(hashlib_hash_type, QX_QSTR_Hash, 0, QX_SLOT(attr, hashlib_hash_attr),
                         QX_SLOT(locals_dict, &hashlib_hash_locals));

QX_DEFINE_CONST_MODULE(qx_module_hashlib, hashlib_globals);
