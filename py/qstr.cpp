/*
 * Interned strings: look-up across the pool list, interning into dynamic pools
 * and text chunks in the collected heap.
 *
 * Invariants: a pool entry becomes visible (len incremented) only once its
 * hash, length and text are stored, so a MemoryError never leaves a half-made
 * entry. A chunk is grown or shrunk only in place; the entry of a chunk's first
 * text points at the chunk's start and keeps the chunk alive, and the chunk
 * being filled is a root of its own (qstr_last_chunk).
 *
 * Every new str asks whether its text is interned, and almost always it is
 * not. Two presence filters answer most of those misses before any pool is
 * searched, each bit set for the texts whose hash's running word selects it
 * (the stored 8-bit hash is that word's low byte): one generated in flash for
 * the built-in texts (two bits a text, qstr_builtin_filter_bit), one in RAM
 * for the texts interned since the last reset (one bit, from bits 0-12). A
 * clear bit proves the text absent from those pools; otherwise only those
 * pools are searched, so the answer is always the search's answer. The texts
 * interned at run time are asked first: a text that is made again and again
 * is most often one of them.
 *
 * Indexing or iterating a str makes a one-character text at each step, and
 * most are ASCII: the qstr of each one-byte ASCII text is remembered from the
 * moment it is interned (or first found) until the reset, so those need no
 * search. Texts are interned exactly when they were before, so the numbering
 * (and the order dir() lists names in) is unchanged.
 */
#include "py/qstr.h"

#include <cstring>

#include "py/gc.h"
#include "py/misc.h"
#include "py/raise.h"
#include "py/state.h"
#include "supervisor/shared/translate/translate.h"

constexpr size_t QSTR_MIN_CHUNK = 128;

static const char* pool_text(const qstr_pool_t* pool, size_t i, size_t* len) {
    if (pool->blob != nullptr) {
        *len = pool->offsets[i + 1] - pool->offsets[i] - 1;
        return pool->blob + pool->offsets[i];
    }
    *len = pool->lengths[i];
    return pool->qstrs[i];
}

namespace {

// Bits of the texts interned at run time.
constexpr size_t FILTER_BITS = 8192;
uint32_t presence_filter[FILTER_BITS / 32];

// The qstr of each one-byte ASCII text once known, 0 before.
uint16_t ascii_char_qstrs[0x80];

bool is_ascii_char(const char* text, size_t len) {
    return len == 1 && static_cast<uint8_t>(text[0]) < 0x80;
}

void note_ascii_char(const char* text, size_t len, qstr q) {
    if (is_ascii_char(text, len) && q <= UINT16_MAX) {
        ascii_char_qstrs[static_cast<uint8_t>(text[0])] = static_cast<uint16_t>(q);
    }
}

// The hash's running word; qstr_compute_hash keeps its low byte. Every new
// str is hashed whole, so the loop takes four bytes a turn; `high` gathers
// the bytes' top bits on the way.
uint32_t hash_word(const uint8_t* data, size_t len, uint8_t* high = nullptr) {
    uint32_t h = QSTR_HASH_SEED;
    uint8_t any = 0;
    size_t i = 0;
    for (; i + 4 <= len; i += 4) {
        h = qstr_hash_step(qstr_hash_step(h, data[i]), data[i + 1]);
        h = qstr_hash_step(qstr_hash_step(h, data[i + 2]), data[i + 3]);
        any |= data[i] | data[i + 1] | data[i + 2] | data[i + 3];
    }
    for (; i < len; ++i) {
        h = qstr_hash_step(h, data[i]);
        any |= data[i];
    }
    if (high != nullptr) {
        *high = any & 0x80;
    }
    return h;
}

uint32_t full_word(uint32_t running, uint8_t high) {
    return qstr_hash_word_of(running, high == 0);
}

bool filter_has(const uint32_t* filter, uint32_t bit) {
    return (filter[bit / 32] & (1u << (bit % 32))) != 0;
}

bool may_be_built_in(uint32_t word) {
    return filter_has(qx_qstr_builtin_filter, qstr_builtin_filter_bit(word, 0)) &&
           filter_has(qx_qstr_builtin_filter, qstr_builtin_filter_bit(word, 1));
}

bool may_be_interned(uint32_t word) {
    return filter_has(presence_filter, word % FILTER_BITS);
}

void filter_add(uint32_t word) {
    presence_filter[(word % FILTER_BITS) / 32] |= 1u << (word % 32);
}

}  // namespace

qstr_hash_t qstr_compute_hash(const uint8_t* data, size_t len) {
    return qstr_fold_hash(hash_word(data, len));
}

uint32_t qstr_compute_hash_word(const uint8_t* data, size_t len) {
    uint8_t high;
    uint32_t running = hash_word(data, len, &high);
    return full_word(running, high);
}

void qstr_init() {
    qstr_reset();
}

void qstr_reset() {
    QX_STATE_VM(last_pool) = &qx_qstr_const_pool;
    QX_STATE_VM(qstr_last_chunk) = nullptr;
    QX_STATE_VM(qstr_last_alloc) = 0;
    QX_STATE_VM(qstr_last_used) = 0;
    memset(presence_filter, 0, sizeof presence_filter);
    memset(ascii_char_qstrs, 0, sizeof ascii_char_qstrs);
}

namespace {

bool entry_matches(const qstr_pool_t* pool, size_t i, const char* str, size_t len) {
    size_t elen;
    const char* text = pool_text(pool, i, &elen);
    return elen == len && memcmp(text, str, len) == 0;
}

// The first entry in [i, end) carrying the hash, or end. Long windows jump
// from one matching hash byte to the next; short ones are tested in place.
static_assert(sizeof(qstr_hash_t) == 1, "the scan reads hashes as bytes");
size_t next_with_hash(const qstr_hash_t* hashes, size_t i, size_t end, qstr_hash_t hash) {
    constexpr size_t SHORT_WINDOW = 16;
    if (end - i > SHORT_WINDOW) {
        const void* at = memchr(hashes + i, hash, end - i);
        return at == nullptr ? end : static_cast<size_t>(static_cast<const qstr_hash_t*>(at) - hashes);
    }
    while (i < end && hashes[i] != hash) {
        ++i;
    }
    return i;
}

bool find_in_window(const qstr_pool_t* pool, size_t lo, size_t hi, qstr_hash_t hash, const char* str, size_t len,
                    size_t* found) {
    for (size_t i = lo; (i = next_with_hash(pool->hashes, i, hi + 1, hash)) <= hi; ++i) {
        if (entry_matches(pool, i, str, len)) {
            *found = i;
            return true;
        }
    }
    return false;
}

// The pools from `first` back to (not including) `stop`.
qstr search_pools(const qstr_pool_t* first, const qstr_pool_t* stop, const char* str, size_t len,
                  qstr_hash_t hash) {
    for (const qstr_pool_t* pool = first; pool != stop; pool = pool->prev) {
        if (pool->len == 0) {
            continue;
        }
        size_t lo = 0;
        size_t end = pool->len;
        if (pool->is_sorted) {
            lo = qx_qstr_main_by_first_byte[static_cast<uint8_t>(str[0])];
            end = qx_qstr_main_by_first_byte[static_cast<uint8_t>(str[0]) + 1];
        }
        size_t i;
        if (lo < end && find_in_window(pool, lo, end - 1, hash, str, len, &i)) {
            return pool->total_prev_len + i;
        }
    }
    return QX_QSTRnull;
}

qstr search_interned_then_built_in(const char* str, size_t len, uint32_t word) {
    qstr_hash_t hash = qstr_fold_hash(word);
    // Before the first VM sets the pools up there are no interned texts.
    const qstr_pool_t* last = QX_STATE_VM(last_pool);
    if (last != nullptr && may_be_interned(word)) {
        qstr q = search_pools(last, &qx_qstr_const_pool, str, len, hash);
        if (q != QX_QSTRnull) {
            return q;
        }
    }
    return may_be_built_in(word) ? search_pools(&qx_qstr_const_pool, nullptr, str, len, hash) : QX_QSTRnull;
}

// The look-up, handing back the text's running hash word (and its top bits).
qstr find(const char* str, size_t len, uint32_t* word, uint8_t* high = nullptr) {
    *word = hash_word(reinterpret_cast<const uint8_t*>(str), len, high);
    if (len == 0) {
        return QX_QSTR_;
    }
    if (is_ascii_char(str, len) && ascii_char_qstrs[static_cast<uint8_t>(str[0])] != 0) {
        return ascii_char_qstrs[static_cast<uint8_t>(str[0])];
    }
    qstr q = search_interned_then_built_in(str, len, *word);
    note_ascii_char(str, len, q);
    return q;
}

}  // namespace

qstr qstr_find_strn_hashed(const char* str, size_t str_len, uint32_t* hash_word) {
    uint32_t word;
    uint8_t high;
    qstr q = find(str, str_len, &word, &high);
    *hash_word = full_word(word, high);
    return q;
}

qstr qstr_find_strn(const char* str, size_t str_len) {
    uint32_t word;
    return find(str, str_len, &word);
}

[[noreturn]] static void raise_allocating(size_t n_bytes) {
    qx_raise_msg_varg(&qx_type_MemoryError, QX_ERROR_TEXT("memory allocation failed, allocating %u bytes"),
                      static_cast<unsigned>(n_bytes));
}

// Room for n bytes of text: the current chunk, the chunk grown in place, or a new chunk.
static char* chunk_room(size_t n) {
    char*& chunk = QX_STATE_VM(qstr_last_chunk);
    size_t& alloc = QX_STATE_VM(qstr_last_alloc);
    size_t& used = QX_STATE_VM(qstr_last_used);
    if (chunk != nullptr && alloc - used >= n) {
        return chunk + used;
    }
    if (chunk != nullptr) {
        if (m_realloc_maybe(chunk, alloc + n, false) != nullptr) {
            alloc += n;
            return chunk + used;
        }
        if (used > 0) {
            m_realloc_maybe(chunk, used, false);
        }
        alloc = used;
    }
    size_t want = QX_MAX(n, QSTR_MIN_CHUNK);
    char* fresh = static_cast<char*>(m_malloc_maybe_without_collect(want));
    if (fresh == nullptr) {
        want = n;
        fresh = static_cast<char*>(m_malloc_maybe_without_collect(want));
    }
    if (fresh == nullptr) {
        raise_allocating(n);
    }
    chunk = fresh;
    alloc = want;
    used = 0;
    return chunk;
}

// The newest pool, with a free entry (a new pool twice as large when it is full).
static qstr_pool_t* pool_with_room() {
    const qstr_pool_t* last = QX_STATE_VM(last_pool);
    // A constant pool is read-only whatever its recorded alloc says.
    if (last->blob == nullptr && last->len < last->alloc) {
        return const_cast<qstr_pool_t*>(last);
    }
    size_t alloc = last->alloc * 2;
    size_t bytes = sizeof(qstr_pool_t) + alloc * (sizeof(const char*) + sizeof(qstr_hash_t) + sizeof(qstr_len_t));
    auto* pool = static_cast<qstr_pool_t*>(m_malloc_maybe(bytes));
    if (pool == nullptr) {
        QX_STATE_VM(qstr_last_chunk) = nullptr;
        raise_allocating(bytes);
    }
    auto* tail = reinterpret_cast<uint8_t*>(&pool->qstrs[alloc]);
    pool->prev = last;
    pool->total_prev_len = last->total_prev_len + last->len;
    pool->is_sorted = 0;
    pool->alloc = alloc;
    pool->len = 0;
    pool->hashes = tail;
    pool->lengths = tail + alloc;
    pool->blob = nullptr;
    pool->offsets = nullptr;
    QX_STATE_VM(last_pool) = pool;
    return pool;
}

qstr qstr_from_strn(const char* str, size_t len) {
    uint32_t word;
    qstr q = find(str, len, &word);
    if (q != QX_QSTRnull) {
        return q;
    }
    if (len > QSTR_MAX_LEN) {
        qx_raise_RuntimeError(QX_ERROR_TEXT("name too long"));
    }
    char* text = chunk_room(len + 1);
    memcpy(text, str, len);
    text[len] = '\0';
    QX_STATE_VM(qstr_last_used) += len + 1;

    qstr_pool_t* pool = pool_with_room();
    size_t i = pool->len;
    const_cast<qstr_hash_t*>(pool->hashes)[i] = qstr_fold_hash(word);
    const_cast<qstr_len_t*>(pool->lengths)[i] = static_cast<qstr_len_t>(len);
    pool->qstrs[i] = text;
    pool->len = i + 1;
    filter_add(word);
    note_ascii_char(str, len, pool->total_prev_len + i);
    return pool->total_prev_len + i;
}

qstr qstr_from_ascii_char(uint8_t c) {
    qstr q = ascii_char_qstrs[c];
    if (q != QX_QSTRnull) {
        return q;
    }
    char text = static_cast<char>(c);
    return qstr_from_strn(&text, 1);
}

qstr qstr_from_str(const char* str) {
    return qstr_from_strn(str, strlen(str));
}

// Before the first VM sets the pools up, the static pool is all there is:
// supervisor messages printed then still expand their interned words.
static const qstr_pool_t* find_pool(qstr q) {
    const qstr_pool_t* pool = QX_STATE_VM(last_pool);
    if (pool == nullptr) {
        pool = &qx_qstr_const_pool;
    }
    while (q < pool->total_prev_len) {
        pool = pool->prev;
    }
    QX_REQUIRE(q - pool->total_prev_len < pool->len);
    return pool;
}

qstr_hash_t qstr_hash(qstr q) {
    const qstr_pool_t* pool = find_pool(q);
    return pool->hashes[q - pool->total_prev_len];
}

const uint8_t* qstr_data(qstr q, size_t* len) {
    const qstr_pool_t* pool = find_pool(q);
    return reinterpret_cast<const uint8_t*>(pool_text(pool, q - pool->total_prev_len, len));
}

size_t qstr_len(qstr q) {
    size_t len;
    qstr_data(q, &len);
    return len;
}

const char* qstr_str(qstr q) {
    size_t len;
    return reinterpret_cast<const char*>(qstr_data(q, &len));
}
