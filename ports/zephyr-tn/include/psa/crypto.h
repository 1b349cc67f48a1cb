/*
 * The PSA Certified Crypto API's multi-part hash operations, as the RTOS's
 * crypto library provides them on the board: status codes, the algorithm
 * identifiers of the hashes hashlib offers and their digest lengths. An
 * operation is a caller-placed record the library owns between setup and
 * finish; its size here is room for a SHA-256 state.
 */
#ifndef TN_PORT_PSA_CRYPTO_H
#define TN_PORT_PSA_CRYPTO_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t psa_status_t;
typedef uint32_t psa_algorithm_t;

#define PSA_SUCCESS ((psa_status_t)0)

#define PSA_ALG_SHA_1 ((psa_algorithm_t)0x02000005)
#define PSA_ALG_SHA_256 ((psa_algorithm_t)0x02000009)

#define PSA_HASH_LENGTH(alg) ((alg) == PSA_ALG_SHA_1 ? 20u : (alg) == PSA_ALG_SHA_256 ? 32u : 0u)
#define PSA_HASH_MAX_SIZE 32

typedef struct psa_hash_operation_s {
    psa_algorithm_t alg;
    uint32_t state[8];
    uint64_t length;
    uint8_t block[64];
} psa_hash_operation_t;

#define PSA_HASH_OPERATION_INIT {0, {0}, 0, {0}}

static inline psa_hash_operation_t psa_hash_operation_init(void) {
    const psa_hash_operation_t init = PSA_HASH_OPERATION_INIT;
    return init;
}

psa_status_t psa_crypto_init(void);
psa_status_t psa_hash_setup(psa_hash_operation_t* operation, psa_algorithm_t alg);
psa_status_t psa_hash_update(psa_hash_operation_t* operation, const uint8_t* input, size_t input_length);
psa_status_t psa_hash_finish(psa_hash_operation_t* operation, uint8_t* hash, size_t hash_size, size_t* hash_length);
psa_status_t psa_hash_clone(const psa_hash_operation_t* source_operation, psa_hash_operation_t* target_operation);
psa_status_t psa_hash_abort(psa_hash_operation_t* operation);

#ifdef __cplusplus
}
#endif

#endif
