/*
 * Interned strings.
 *
 * A qstr names one distinct text. Two constant pools are generated at build
 * time (tools/gen_qstr.py): the static pool, whose numbering precompiled
 * modules rely on and which never changes, and the main pool of every
 * QX_QSTR_<name> the firmware uses, sorted by bytes (qx_qstr_main_by_first_byte
 * gives each first byte's window of it). Texts interned at run
 * time go to dynamic pools in the collected heap, each twice the size of the
 * previous; their texts sit in chunks that are only ever grown or shrunk in
 * place, so text pointers handed out stay valid. Pools form a list from the
 * newest (last_pool) back; entry i of a pool is qstr total_prev_len + i.
 */
#pragma once

#include <cstddef>
#include <cstdint>

typedef size_t qstr;
typedef uint8_t qstr_hash_t;
typedef uint8_t qstr_len_t;
typedef uint16_t qstr_offset_t;

#include "qstr_ids.h"  // generated: QX_QSTRnull, QX_QSTR_..., QX_QSTRnumber_of

constexpr size_t QSTR_MAX_LEN = 255;

struct qstr_pool_t {
    const qstr_pool_t* prev;
    size_t total_prev_len : 31;
    size_t is_sorted : 1;
    size_t alloc;
    size_t len;
    const qstr_hash_t* hashes;
    const qstr_len_t* lengths;   // dynamic pools
    const char* blob;            // constant pools
    const qstr_offset_t* offsets;  // constant pools: len + 1 entries
    const char* qstrs[];         // dynamic pools: alloc text pointers
};

extern const qstr_pool_t qx_qstr_const_pool_static;
extern const qstr_pool_t qx_qstr_const_pool;
// Where the main pool's texts beginning with byte b start (b = 0..256; they end where b + 1's start).
extern const uint16_t qx_qstr_main_by_first_byte[257];
// Two bits for each built-in text, chosen by its hash's running word: its low
// 14 bits, and the top 14 of the word mixed by a multiply (the word's high
// bits alone differ little among short texts of one length). A text missing
// either bit is not built in.
constexpr uint32_t QSTR_BUILTIN_FILTER_BITS = 16384;
constexpr uint32_t qstr_builtin_filter_bit(uint32_t running, int which) {
    return which == 0 ? running % QSTR_BUILTIN_FILTER_BITS : (running * 0x9e3779b1u) >> 18;
}
extern const uint32_t qx_qstr_builtin_filter[QSTR_BUILTIN_FILTER_BITS / 32];

void qstr_init();
void qstr_reset();

// The hash's running word starts at the seed and takes one byte a step; the
// stored hash is its low byte, never 0, since a str object's hash of 0 means
// "not computed yet". Constant objects are hashed with these at build time.
constexpr uint32_t QSTR_HASH_SEED = 5381;
constexpr uint32_t qstr_hash_step(uint32_t h, uint8_t c) {
    return (h * 33) ^ c;
}
constexpr qstr_hash_t qstr_fold_hash(uint32_t h) {
    h &= 0xff;
    return h == 0 ? 1 : static_cast<qstr_hash_t>(h);
}


// A str or bytes object's hash word: the 8-bit hash in bits 0-7 (what hash()
// and every table placement use), bits 8-30 of the running word beside it, so
// look-ups among keys of one 8-bit hash tell most of them apart before their
// bytes, and bit 31 set when every byte is below 0x80 (a character index is
// then a byte index). 0 still means "not computed yet".
constexpr uint32_t QSTR_HASH_WORD_ASCII = 0x80000000u;
constexpr uint32_t qstr_hash_word_of(uint32_t running, bool ascii) {
    return qstr_fold_hash(running) | (running & 0x7fffff00u) | (ascii ? QSTR_HASH_WORD_ASCII : 0);
}
constexpr qstr_hash_t qstr_hash_of_word(size_t word) {
    return static_cast<qstr_hash_t>(word);
}

qstr_hash_t qstr_compute_hash(const uint8_t* data, size_t len);
uint32_t qstr_compute_hash_word(const uint8_t* data, size_t len);
qstr qstr_find_strn(const char* str, size_t str_len);
// qstr_find_strn that also hands back the text's hash word, so a new str object needs no second pass.
qstr qstr_find_strn_hashed(const char* str, size_t str_len, uint32_t* hash_word);
qstr qstr_from_str(const char* str);
qstr qstr_from_strn(const char* str, size_t len);
// qstr_from_strn of the one-byte text of c (below 0x80), remembered once interned.
qstr qstr_from_ascii_char(uint8_t c);

qstr_hash_t qstr_hash(qstr q);
size_t qstr_len(qstr q);
const char* qstr_str(qstr q);
const uint8_t* qstr_data(qstr q, size_t* len);
