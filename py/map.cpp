/*
 * Hash maps and sets (see py/map.h for the personalities and the cache).
 *
 * Invariants: in a hashed map every key lies on the probe path from its hash
 * slot with no empty slot in between (removal writes the sentinel whenever the
 * next slot is occupied, so this holds); `used` counts live keys;
 * all_keys_are_qstrs is true only while every key is an interned-string word.
 *
 * A key's hash is taken once per look-up. Small ints and interned strings equal
 * each other only as the same word, so probes among them never call equality;
 * a probe that did call it (user code may run) starts again when the table
 * changed under it, so no stale slot is ever written.
 *
 * Every str key's home slot is its 8-bit hash, so in a big table the string
 * keys pile up in one run from slot 0 and a look-up walks it. A big table may
 * have a string index, a weak heap block (py/gc.h) owned by the table: an
 * open-addressed table of slot numbers placed by the key's whole hash word.
 * It is built on the first str look-up that finds none, and the heap takes it
 * back when memory runs short or the table is freed. While it exists, every
 * live str key has an entry on its path and every other key is a small int
 * (else it is off); entries of removed keys linger until it is rebuilt, since
 * each candidate is compared anyway. Slots are placed exactly as without it.
 */
#include "py/map.h"

#include <cstring>

#include "py/gc.h"
#include "py/map_cache.h"
#include "py/misc.h"
#include "py/objstr.h"
#include "py/objtype.h"
#include "py/state.h"

// The runtime's operator dispatch (py/runtime.h).
qx_obj_t qx_unary_op(qx_unary_op_t op, qx_obj_t arg);

static constexpr size_t hash_allocation_sizes[] = {
    0,    2,    4,    6,    8,    10,   12,   17,   23,    29,    37,    47,    59,    73,    97,    127,   167,
    223,  293,  389,  521,  691,  919,  1223, 1627, 2161, 3229, 4831, 7243, 10861, 16273, 24407, 36607, 54907,
};
static_assert(QX_ARRAY_SIZE(hash_allocation_sizes) == 34);

size_t get_hash_alloc_greater_or_equal_to(size_t x) {
    for (size_t s : hash_allocation_sizes) {
        if (s >= x) {
            return s;
        }
    }
    return (x + x / 2) | 1;
}

// The probe step without a division: probing runs long in tables that grow only when full.
static size_t next_slot(size_t pos, size_t alloc) {
    return pos + 1 == alloc ? 0 : pos + 1;
}

namespace {

// How a probe decides that a candidate is the key.
enum class match_t {
    word,       // only the same word: an interned key among interned keys
    immediate,  // a small-int or interned key, which equals another of those kinds only as the same word
    str_object,  // a str object: str candidates of another hash word pass, the rest ask equality
    general,     // any other key: a candidate that is not the same word asks equality
};

bool is_word_compared(qx_obj_t o) {
    return qx_obj_is_small_int(o) || qx_obj_is_qstr(o);
}

bool is_str_object(qx_obj_t o) {
    return qx_obj_is_obj(o) && o != QX_OBJ_NULL && o != QX_OBJ_SENTINEL && qx_obj_is_type(o, &qx_type_str);
}

// A str object's hash word, without a call once it is known.
size_t str_hash_word(qx_obj_t k) {
    size_t word = static_cast<const qx_obj_str_t*>(k)->hash;
    return word != 0 ? word : qx_obj_str_hash_word(k);
}

// The same value as the runtime's hash, without its call for the commonest kinds.
uintptr_t hash_of(qx_obj_t key) {
    if (qx_obj_is_small_int(key)) {
        return static_cast<uintptr_t>(QX_OBJ_SMALL_INT_VALUE(key));
    }
    if (qx_obj_is_qstr(key)) {
        return qstr_hash(QX_OBJ_QSTR_VALUE(key));
    }
    if (is_str_object(key)) {
        return qstr_hash_of_word(str_hash_word(key));
    }
    return static_cast<uintptr_t>(QX_OBJ_SMALL_INT_VALUE(qx_unary_op(QX_UNARY_OP_HASH, key)));
}

match_t match_for(qx_obj_t key) {
    if (is_word_compared(key)) {
        return match_t::immediate;
    }
    return is_str_object(key) ? match_t::str_object : match_t::general;
}

// What passes_over compares: a str object key's whole hash word, an
// interned key's 8-bit hash (0, which no hash is, for a small int).
template <match_t how>
size_t key_word_for(qx_obj_t key) {
    if constexpr (how == match_t::str_object) {
        return str_hash_word(key);
    } else if constexpr (how == match_t::immediate) {
        return qx_obj_is_qstr(key) ? qstr_hash(QX_OBJ_QSTR_VALUE(key)) : 0;
    } else {
        return 0;
    }
}

// A str object whose computed hash shows it is not the text of the key.
__attribute__((always_inline)) inline bool str_object_ruled_out(qx_obj_t k, size_t key_word, size_t mask) {
    if (k == QX_OBJ_NULL || k == QX_OBJ_SENTINEL) {
        return false;
    }
    const auto* o = static_cast<const qx_obj_str_t*>(k);
    return o->base.type == &qx_type_str && o->hash != 0 && (o->hash & mask) != key_word;
}

qx_obj_t& slot_key(qx_obj_t& slot) {
    return slot;
}
qx_obj_t& slot_key(qx_map_elem_t& slot) {
    return slot.key;
}

// A candidate other than the key word that the probe passes without a look.
// Hash words are canonical, so a str object of another word is another text;
// an interned candidate carries only 8 bits and gets a closer look.
template <match_t how>
__attribute__((always_inline)) inline bool passes_over(qx_obj_t k, size_t key_word) {
    if constexpr (how == match_t::word) {
        return k != QX_OBJ_NULL && k != QX_OBJ_SENTINEL;
    } else if constexpr (how == match_t::immediate) {
        // Neither null nor the sentinel is word-compared; a str object is
        // never a small int, and is an interned text only with its 8 bits.
        return is_word_compared(k) || (qx_obj_is_obj(k) && str_object_ruled_out(k, key_word, 0xff));
    } else if constexpr (how == match_t::str_object) {
        if (!qx_obj_is_obj(k)) {
            return !qx_obj_is_qstr(k);  // small ints, floats and constants never equal a str
        }
        return str_object_ruled_out(k, key_word, ~size_t{0});
    } else {
        return false;
    }
}

template <match_t how, typename Slot>
__attribute__((always_inline)) inline bool stops_at(Slot& slot, qx_obj_t key, size_t key_word) {
    return slot_key(slot) == key || !passes_over<how>(slot_key(slot), key_word);
}

// The first slot of [p, end) that holds the key word or needs a closer look.
// Small ints hash to themselves, so runs of neighbouring ints fill runs of
// slots and their probes run long: those go four slots a step, sharing the
// loop's own test and step.
template <match_t how, typename Slot>
Slot* scan(Slot* p, Slot* end, qx_obj_t key, size_t key_word) {
    constexpr bool unrolled = how == match_t::immediate || how == match_t::str_object;
    for (; unrolled && end - p >= 4; p += 4) {
        if (stops_at<how>(p[0], key, key_word)) {
            return p;
        }
        if (stops_at<how>(p[1], key, key_word)) {
            return p + 1;
        }
        if (stops_at<how>(p[2], key, key_word)) {
            return p + 2;
        }
        if (stops_at<how>(p[3], key, key_word)) {
            return p + 3;
        }
    }
    while (p != end && !stops_at<how>(*p, key, key_word)) {
        ++p;
    }
    return p;
}

enum class probe_end_t {
    found,    // slot holds the key
    vacant,   // slot is where an insertion goes: the first deleted slot on the path, else the empty one ending it
    full,     // a whole pass met neither the key nor a free slot
    changed,  // an equality call changed the table: walk again
};

template <typename Slot>
struct probe_t {
    probe_end_t end;
    Slot* slot;
};

// The probe path of key from start, one slot at a time, wrapping at the end.
// Probing runs long in tables that grow only when full, so the walk is a
// tight scan over each of the two runs [start, alloc) and [0, start).
template <match_t how, typename Slot>
probe_t<Slot> probe(Slot* const& table_of, size_t alloc, size_t start, qx_obj_t key) {
    Slot* const table = table_of;
    Slot* deleted = nullptr;
    Slot* p = table + start;
    Slot* end = table + alloc;
    const size_t key_word = key_word_for<how>(key);
    bool wrapped = false;
    for (;;) {
        p = scan<how>(p, end, key, key_word);
        if (p == end) {
            if (wrapped) {
                return {deleted != nullptr ? probe_end_t::vacant : probe_end_t::full, deleted};
            }
            wrapped = true;
            p = table;
            end = table + start;
            continue;
        }
        qx_obj_t k = slot_key(*p);
        if (k == key) {
            return {probe_end_t::found, p};
        }
        if (k == QX_OBJ_NULL) {
            return {probe_end_t::vacant, deleted != nullptr ? deleted : p};
        }
        if (k == QX_OBJ_SENTINEL) {
            deleted = deleted != nullptr ? deleted : p;
        } else if constexpr (how != match_t::word) {
            if (qx_obj_is_str(k) && qx_obj_is_str(key)) {
                if (qx_obj_str_equal(k, key)) {
                    return {probe_end_t::found, p};
                }
            } else {
                bool equal = qx_obj_equal(k, key);
                // User code may have rebuilt or refilled the table meanwhile
                // (a new table or a cleared one has a new address).
                if (table_of != table || slot_key(*p) != k ||
                    (deleted != nullptr && slot_key(*deleted) != QX_OBJ_SENTINEL)) {
                    return {probe_end_t::changed, nullptr};
                }
                if (equal) {
                    return {probe_end_t::found, p};
                }
            }
        }
        ++p;
    }
}

template <typename Slot>
probe_t<Slot> probe_by(match_t how, Slot* const& table, size_t alloc, size_t start, qx_obj_t key) {
    switch (how) {
        case match_t::word:
            return probe<match_t::word>(table, alloc, start, key);
        case match_t::immediate:
            return probe<match_t::immediate>(table, alloc, start, key);
        case match_t::str_object:
            return probe<match_t::str_object>(table, alloc, start, key);
        default:
            return probe<match_t::general>(table, alloc, start, key);
    }
}

// An empty or a deleted slot's key: null is the zero word and the sentinel
// a single bit, so one test finds both.
bool is_free_key(qx_obj_t k) {
    return (qx_obj_word(k) | qx_obj_word(QX_OBJ_SENTINEL)) == qx_obj_word(QX_OBJ_SENTINEL);
}

// The first free slot of [p, end), else end. Where keys pile up (str keys
// all have their home slots in the first 256) an insertion walks far, so
// four slots a step.
template <typename Slot>
__attribute__((always_inline)) inline Slot* free_in(Slot* p, Slot* end) {
    for (; end - p >= 4; p += 4) {
        if (is_free_key(slot_key(p[0]))) {
            return p;
        }
        if (is_free_key(slot_key(p[1]))) {
            return p + 1;
        }
        if (is_free_key(slot_key(p[2]))) {
            return p + 2;
        }
        if (is_free_key(slot_key(p[3]))) {
            return p + 3;
        }
    }
    while (p != end && !is_free_key(slot_key(*p))) {
        ++p;
    }
    return p;
}

// Where an absent key goes: the first free slot on its probe path from
// start (in a table without deleted slots, the empty one ending it), or
// null when every slot is live.
template <typename Slot>
Slot* first_free(Slot* table, size_t alloc, size_t start) {
    Slot* p = free_in(table + start, table + alloc);
    if (p != table + alloc) {
        return p;
    }
    p = free_in(table, table + start);
    return p != table + start ? p : nullptr;
}

// A rehash inserts keys known to be distinct into a table with room and without deleted slots.
template <typename Slot>
Slot* first_empty(Slot* table, size_t alloc, qx_obj_t key) {
    return first_free(table, alloc, hash_of(key) % alloc);
}

// The slot after pos tells whether a removal leaves an empty or a deleted slot.
template <typename Slot>
void vacate(Slot* table, size_t alloc, size_t pos) {
    slot_key(table[pos]) = slot_key(table[next_slot(pos, alloc)]) == QX_OBJ_NULL ? QX_OBJ_NULL : QX_OBJ_SENTINEL;
}

// The string index: a header, then `cap` 16-bit entries, 0 for empty, else
// the slot with bit 15 set.
constexpr size_t INDEX_MIN_ALLOC = 127;
constexpr size_t INDEX_MAX_ALLOC = 0x7fff;
constexpr uint32_t INDEX_OFF = 0x80000000u;
constexpr uint16_t INDEX_USED = 0x8000;

struct index_header_t {
    uint32_t alloc;   // the table's alloc it was built for
    uint32_t count;   // entries written since the last build, or INDEX_OFF
    uint32_t run_lo;  // slots [run_lo, run_hi) are all live (none when equal):
    uint32_t run_hi;  // an insertion whose home lies there walks on from run_hi
};

struct str_index_t {
    index_header_t* header;
    uint16_t* entries;
    size_t cap;
};

// A fifth of the entries stay empty, so a miss ends soon.
size_t index_cap(size_t alloc) {
    return alloc + alloc / 4;
}

bool may_index(const qx_map_t* map) {
    return !map->is_ordered && map->alloc >= INDEX_MIN_ALLOC && map->alloc <= INDEX_MAX_ALLOC;
}

str_index_t index_at(void* block, size_t alloc) {
    auto* header = static_cast<index_header_t*>(block);
    return {header, reinterpret_cast<uint16_t*>(header + 1), index_cap(alloc)};
}

bool is_str_key(qx_obj_t k) {
    return qx_obj_is_qstr(k) || is_str_object(k);
}

// The hash word of a str key, the same for an interned key and a str object of one text.
size_t str_key_word(qx_obj_t k) {
    if (!qx_obj_is_qstr(k)) {
        return str_hash_word(k);
    }
    size_t len;
    const uint8_t* data = qstr_data(QX_OBJ_QSTR_VALUE(k), &len);
    return qstr_compute_hash_word(data, len);
}

// The low bits of a hash word differ little between similar texts: mix them
// all, then scale to the entries without a division.
size_t index_home(size_t word, size_t cap) {
    uint32_t mixed = static_cast<uint32_t>(word & 0x7fffffffu) * 0x9e3779b1u;
    return static_cast<size_t>((static_cast<uint64_t>(mixed) * cap) >> 32);
}

void index_put(const str_index_t& ix, size_t word, size_t slot) {
    size_t at = index_home(word, ix.cap);
    while (ix.entries[at] != 0) {
        at = next_slot(at, ix.cap);
    }
    ix.entries[at] = static_cast<uint16_t>(slot | INDEX_USED);
    ix.header->count += 1;
}

// Entries for the live keys only, or off when a key it cannot answer for
// (anything but a small int or a str key) is present.
void index_fill(const qx_map_t* map, const str_index_t& ix) {
    memset(ix.entries, 0, ix.cap * sizeof(uint16_t));
    *ix.header = {static_cast<uint32_t>(map->alloc), 0, 0, 0};
    for (size_t pos = 0; pos < map->alloc; ++pos) {
        qx_obj_t k = map->table[pos].key;
        if (k == QX_OBJ_NULL || k == QX_OBJ_SENTINEL || qx_obj_is_small_int(k)) {
            continue;
        }
        if (!is_str_key(k)) {
            ix.header->count = INDEX_OFF;
            return;
        }
        index_put(ix, str_key_word(k), pos);
    }
}

size_t index_bytes(size_t alloc) {
    return sizeof(index_header_t) + index_cap(alloc) * sizeof(uint16_t);
}

// The index in a table's block, false when it is off. A block not yet
// filled for the table (a new one is zeroed; a stale one was left by a
// table of another size at the same address) is filled first.
bool index_in(const qx_map_t* map, void* block, str_index_t* ix) {
    *ix = index_at(block, map->alloc);
    if (ix->header->alloc != map->alloc) {
        index_fill(map, *ix);
    }
    return ix->header->count != INDEX_OFF;
}

// The table's index if it has one that is on.
bool existing_index(const qx_map_t* map, str_index_t* ix) {
    void* block = gc_weak_find(map->table);
    return block != nullptr && index_in(map, block, ix);
}

// The table's index, built when there is room for it.
bool index_for(const qx_map_t* map, str_index_t* ix) {
    if (!may_index(map)) {
        return false;
    }
    void* block = gc_weak_find(map->table);
    if (block == nullptr) {
        block = gc_weak_alloc(map->table, index_bytes(map->alloc));
    }
    return block != nullptr && index_in(map, block, ix);
}

// A key just placed in its slot, in the table's index if it has one.
void index_note(const qx_map_t* map, qx_obj_t key, size_t slot) {
    str_index_t ix;
    if (qx_obj_is_small_int(key) || !may_index(map) || !existing_index(map, &ix)) {
        return;
    }
    if (!is_str_key(key)) {
        ix.header->count = INDEX_OFF;
        return;
    }
    if (ix.header->count >= ix.cap - ix.cap / 8) {  // lingering entries: start afresh
        index_fill(map, ix);
        return;
    }
    index_put(ix, str_key_word(key), slot);
}

// A slot was emptied or marked deleted: the live run the index knew may
// have a free slot in it now.
void index_forget_run(const qx_map_t* map) {
    void* block = may_index(map) ? gc_weak_find(map->table) : nullptr;
    if (block != nullptr) {
        auto* header = static_cast<index_header_t*>(block);
        header->run_lo = header->run_hi = 0;
    }
}

// Where an absent str key goes: the first free slot from its home, walked
// from the end of the run the index knows to be live when the home lies in
// it. The slot is taken at once, so what the walk crossed (from the home to
// the slot, unless it wrapped) is a live run with it; it is kept when it
// joins the known run or is longer.
qx_map_elem_t* index_free_slot(qx_map_t* map, const str_index_t& ix, size_t home) {
    index_header_t& known = *ix.header;
    size_t start = known.run_lo <= home && home < known.run_hi ? known.run_hi : home;
    qx_map_elem_t* slot = first_free(map->table, map->alloc, start % map->alloc);
    if (slot == nullptr) {
        return nullptr;
    }
    size_t lo = home;
    size_t hi = static_cast<size_t>(slot - map->table) + 1;
    if (hi <= start) {
        return slot;
    }
    if (known.run_lo < known.run_hi && lo <= known.run_hi && known.run_lo <= hi) {
        lo = QX_MIN(lo, size_t{known.run_lo});
        hi = QX_MAX(hi, size_t{known.run_hi});
    }
    if (hi - lo > known.run_hi - known.run_lo) {
        known.run_lo = static_cast<uint32_t>(lo);
        known.run_hi = static_cast<uint32_t>(hi);
    }
    return slot;
}

// A str candidate in the table is the key's text.
bool str_key_matches(qx_obj_t k, qx_obj_t key, size_t word) {
    if (k == key) {
        return true;
    }
    if (qx_obj_is_qstr(k)) {
        return !qx_obj_is_qstr(key) && qx_obj_str_equal(k, key);
    }
    if (!is_str_object(k)) {
        return false;  // a small int, or the slot was emptied since
    }
    return str_hash_word(k) == word && qx_obj_str_equal(k, key);
}

qx_map_elem_t* index_find(const qx_map_t* map, const str_index_t& ix, qx_obj_t key, size_t word) {
    for (size_t at = index_home(word, ix.cap); ix.entries[at] != 0; at = next_slot(at, ix.cap)) {
        qx_map_elem_t* slot = &map->table[ix.entries[at] & ~INDEX_USED];
        if (str_key_matches(slot->key, key, word)) {
            return slot;
        }
    }
    return nullptr;
}

}  // namespace

void qx_map_init(qx_map_t* map, size_t n) {
    map->table = n == 0 ? nullptr : m_new<qx_map_elem_t>(n);
    map->alloc = n;
    map->used = 0;
    map->all_keys_are_qstrs = 1;
    map->is_fixed = 0;
    map->is_ordered = 0;
}

void qx_map_init_fixed_table(qx_map_t* map, size_t n, const qx_rom_map_elem_t* table) {
    map->alloc = n;
    map->used = n;
    map->all_keys_are_qstrs = 1;
    map->is_fixed = 1;
    map->is_ordered = 1;
    map->rom_table = table;
}

void qx_map_deinit(qx_map_t* map) {
    if (!map->is_fixed) {
        m_free(map->table);
    }
    map->used = 0;
    map->alloc = 0;
}

void qx_map_clear(qx_map_t* map) {
    if (!map->is_fixed) {
        m_free(map->table);
    }
    map->alloc = 0;
    map->used = 0;
    map->all_keys_are_qstrs = 1;
    map->is_fixed = 0;
    map->table = nullptr;
}

namespace {

void note_key_kind(qx_map_t* map, qx_obj_t key) {
    if (!qx_obj_is_qstr(key)) {
        map->all_keys_are_qstrs = 0;
    }
}

// Where a rehash puts a key: small ints, interned strings and str objects
// hash without user code and are distinct, so they need no comparison; other
// keys take the full insertion path.
qx_map_elem_t* rehash_add(qx_map_t* map, qx_obj_t key) {
    if (!is_word_compared(key) && !is_str_object(key)) {
        return qx_map_lookup(map, key, QX_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    }
    qx_map_elem_t* slot = first_empty(map->table, map->alloc, key);
    slot->key = key;
    map->used += 1;
    note_key_kind(map, key);
    return slot;
}

// A big table whose keys are all small ints and str keys is rehashed
// without walking the runs its keys join (in a table of str keys, one run
// from near slot 0). No user code runs and nothing is allocated meanwhile,
// so the new table's value words serve as scratch: a placed slot holds its
// key's old slot in the high half and in the low half a link to a later slot
// such that every slot between is live, followed from a key's home to the
// empty slot that ends its run and pointed there on the way back, as in a
// union-find. The values are copied in at the end. Keys go where the walk
// would put them.
constexpr size_t LINKED_REHASH_MIN_ALLOC = 97;
constexpr size_t LINKED_REHASH_MAX_ALLOC = 0x10000;
constexpr uintptr_t LINK_MASK = 0xffff;

bool keys_hash_quietly(const qx_map_elem_t* table, size_t alloc) {
    for (size_t i = 0; i < alloc; ++i) {
        qx_obj_t k = table[i].key;
        if (!is_free_key(k) && !is_word_compared(k) && !is_str_object(k)) {
            return false;
        }
    }
    return true;
}

size_t link_of(const qx_map_elem_t& slot) {
    return qx_obj_word(slot.value) & LINK_MASK;
}

void set_link(qx_map_elem_t& slot, uintptr_t high, size_t link) {
    slot.value = reinterpret_cast<qx_obj_t>(high | link);
}

// The empty slot that ends the run home lies in, the links on the way pointed at it.
size_t linked_place(qx_map_elem_t* table, size_t home) {
    size_t at = home;
    while (table[at].key != QX_OBJ_NULL) {
        at = link_of(table[at]);
    }
    for (size_t p = home; p != at;) {
        size_t next = link_of(table[p]);
        set_link(table[p], qx_obj_word(table[p].value) & ~LINK_MASK, at);
        p = next;
    }
    return at;
}

void linked_rehash(qx_map_t* map, const qx_map_elem_t* old_table, size_t old_alloc) {
    qx_map_elem_t* table = map->table;
    size_t alloc = map->alloc;
    size_t used = 0;
    bool all_qstrs = true;
    for (size_t i = 0; i < old_alloc; ++i) {
        qx_obj_t k = old_table[i].key;
        if (is_free_key(k)) {
            continue;
        }
        size_t at = linked_place(table, hash_of(k) % alloc);
        table[at].key = k;
        set_link(table[at], uintptr_t{i} << 16, next_slot(at, alloc));
        used += 1;
        all_qstrs = all_qstrs && qx_obj_is_qstr(k);
    }
    map->used = used;
    map->all_keys_are_qstrs = all_qstrs;
    for (size_t at = 0; at < alloc; ++at) {
        if (table[at].key != QX_OBJ_NULL) {
            table[at].value = old_table[qx_obj_word(table[at].value) >> 16].value;
        }
    }
}

}  // namespace

void qx_map_rehash(qx_map_t* map) {
    size_t old_alloc = map->alloc;
    size_t new_alloc = get_hash_alloc_greater_or_equal_to(old_alloc + 1);
    qx_map_elem_t* old_table = map->table;
    map->table = m_new<qx_map_elem_t>(new_alloc);
    map->alloc = new_alloc;
    map->used = 0;
    map->all_keys_are_qstrs = 1;
    if (new_alloc >= LINKED_REHASH_MIN_ALLOC && new_alloc <= LINKED_REHASH_MAX_ALLOC &&
        keys_hash_quietly(old_table, old_alloc)) {
        linked_rehash(map, old_table, old_alloc);
    } else {
        for (size_t i = 0; i < old_alloc; ++i) {
            qx_obj_t k = old_table[i].key;
            if (!is_free_key(k)) {
                rehash_add(map, k)->value = old_table[i].value;
            }
        }
    }
    m_free(old_table);
}

namespace {

// How candidates are compared with key; false when the key cannot be in the map.
bool match_in(const qx_map_t* map, qx_obj_t key, match_t* how) {
    if (!map->all_keys_are_qstrs) {
        *how = match_for(key);
        return true;
    }
    if (qx_obj_is_qstr(key)) {
        *how = match_t::word;
        return true;
    }
    // A str object, or an instance of a class derived from str, may equal an
    // interned key.
    *how = match_for(key);
    return qx_obj_is_obj(key) && key != QX_OBJ_NULL && qx_obj_is_subclass_fast(qx_obj_get_type(key), &qx_type_str);
}

template <match_t how>
bool keys_match(qx_obj_t candidate, qx_obj_t key, size_t key_word) {
    return candidate == key ||
           (!passes_over<how>(candidate, key_word) && how != match_t::word && qx_obj_equal(candidate, key));
}

template <match_t how>
qx_map_elem_t* ordered_find(qx_map_t* map, qx_obj_t key) {
    const size_t key_word = key_word_for<how>(key);
    // Read the table afresh on every step: an equality call may change it.
    for (size_t i = 0; i < map->used; ++i) {
        if (keys_match<how>(map->table[i].key, key, key_word)) {
            return &map->table[i];
        }
    }
    return nullptr;
}

qx_map_elem_t* ordered_find_by(match_t how, qx_map_t* map, qx_obj_t key) {
    switch (how) {
        case match_t::word:
            return ordered_find<match_t::word>(map, key);
        case match_t::immediate:
            return ordered_find<match_t::immediate>(map, key);
        case match_t::str_object:
            return ordered_find<match_t::str_object>(map, key);
        default:
            return ordered_find<match_t::general>(map, key);
    }
}

qx_map_elem_t* ordered_remove(qx_map_t* map, qx_map_elem_t* slot) {
    qx_map_elem_t* table = map->table;
    size_t used = map->used;
    size_t i = static_cast<size_t>(slot - table);
    qx_obj_t value = slot->value;
    map->used = used - 1;
    memmove(&table[i], &table[i + 1], (used - 1 - i) * sizeof(qx_map_elem_t));
    qx_map_elem_t* freed = &table[used - 1];
    freed->key = QX_OBJ_NULL;
    freed->value = value;
    return freed;
}

qx_map_elem_t* take_slot(qx_map_t* map, qx_map_elem_t* slot, qx_obj_t key) {
    map->used += 1;
    slot->key = key;
    slot->value = QX_OBJ_NULL;
    note_key_kind(map, key);
    index_note(map, key, static_cast<size_t>(slot - map->table));
    return slot;
}

qx_map_elem_t* ordered_append(qx_map_t* map, qx_obj_t key) {
    if (map->used == map->alloc) {
        size_t grown = map->alloc + 4;
        map->table = m_renew(map->table, grown);
        memset(&map->table[map->alloc], 0, 4 * sizeof(qx_map_elem_t));
        map->alloc = grown;
    }
    return take_slot(map, &map->table[map->used], key);
}

qx_map_elem_t* ordered_lookup(qx_map_t* map, qx_obj_t key, match_t how, qx_map_lookup_kind_t kind) {
    qx_map_elem_t* slot = ordered_find_by(how, map, key);
    if (slot == nullptr) {
        return kind == QX_MAP_LOOKUP_ADD_IF_NOT_FOUND ? ordered_append(map, key) : nullptr;
    }
    if (kind == QX_MAP_LOOKUP_REMOVE_IF_FOUND) {
        slot = ordered_remove(map, slot);
    }
    qx_map_cache_entry(key) = static_cast<uint8_t>(slot - map->table);
    return slot;
}

qx_map_elem_t* found_at(qx_map_t* map, qx_map_elem_t* slot, qx_obj_t key, qx_map_lookup_kind_t kind) {
    size_t pos = static_cast<size_t>(slot - map->table);
    if (kind == QX_MAP_LOOKUP_REMOVE_IF_FOUND) {
        map->used -= 1;
        vacate(map->table, map->alloc, pos);
        index_forget_run(map);
    }
    qx_map_cache_entry(key) = static_cast<uint8_t>(pos);
    return slot;
}

// A str object key, through the table's index when it has one (an interned
// key walks: it has no hash word to hand): str equality runs
// no user code, so nothing changes the table under the search. Where an
// absent key would go is looked for only when it is to be added.
probe_t<qx_map_elem_t> str_probe(qx_map_t* map, match_t how, qx_obj_t key, uintptr_t hash, bool add) {
    str_index_t ix;
    if (!index_for(map, &ix)) {
        return probe_by(how, map->table, map->alloc, hash % map->alloc, key);
    }
    qx_map_elem_t* slot = index_find(map, ix, key, str_key_word(key));
    if (slot != nullptr) {
        return {probe_end_t::found, slot};
    }
    if (!add) {
        return {probe_end_t::vacant, nullptr};
    }
    slot = index_free_slot(map, ix, hash % map->alloc);
    return {slot != nullptr ? probe_end_t::vacant : probe_end_t::full, slot};
}

qx_map_elem_t* hashed_lookup(qx_map_t* map, qx_obj_t key, match_t how, qx_map_lookup_kind_t kind) {
    if (map->alloc == 0) {
        if (kind != QX_MAP_LOOKUP_ADD_IF_NOT_FOUND) {
            return nullptr;
        }
        qx_map_rehash(map);
    }
    uintptr_t hash = hash_of(key);
    for (;;) {
        if (map->alloc == 0) {  // emptied by the key's own hash or equality code
            if (kind != QX_MAP_LOOKUP_ADD_IF_NOT_FOUND) {
                return nullptr;
            }
            qx_map_rehash(map);
        }
        probe_t<qx_map_elem_t> r = how == match_t::str_object
                                       ? str_probe(map, how, key, hash, kind == QX_MAP_LOOKUP_ADD_IF_NOT_FOUND)
                                       : probe_by(how, map->table, map->alloc, hash % map->alloc, key);
        switch (r.end) {
            case probe_end_t::found:
                return found_at(map, r.slot, key, kind);
            case probe_end_t::vacant:
                return kind == QX_MAP_LOOKUP_ADD_IF_NOT_FOUND ? take_slot(map, r.slot, key) : nullptr;
            case probe_end_t::full:
                if (kind != QX_MAP_LOOKUP_ADD_IF_NOT_FOUND) {
                    return nullptr;
                }
                qx_map_rehash(map);
                break;
            case probe_end_t::changed:
                break;
        }
    }
}

// Looking up an interned key in a small table of interned keys: every slot is
// compared by word, so any order finds the same slot, and scanning them all
// costs less than the hash, the division and a probe that runs to the one
// free slot of a table that grows only when full (most look-ups that get
// here miss: an instance's members asked for a method's name).
constexpr size_t SMALL_TABLE_SLOTS = 24;

qx_map_elem_t* small_table_find(qx_map_t* map, qx_obj_t key) {
    qx_map_elem_t* const table = map->table;
    qx_map_elem_t* const end = table + map->alloc;
    for (qx_map_elem_t* p = table; p != end; ++p) {
        if (p->key == key) {
            qx_map_cache_entry(key) = static_cast<uint8_t>(p - table);
            return p;
        }
    }
    return nullptr;
}

// Everything past the cache's answer.
qx_map_elem_t* uncached_lookup(qx_map_t* map, qx_obj_t key, qx_map_lookup_kind_t kind) {
    match_t how;
    if (!match_in(map, key, &how)) {
        if (kind != QX_MAP_LOOKUP_ADD_IF_NOT_FOUND) {
            return nullptr;
        }
        how = match_t::word;
    }
    if (map->is_ordered) {
        return ordered_lookup(map, key, how, kind);
    }
    if (how == match_t::word && kind == QX_MAP_LOOKUP && map->alloc <= SMALL_TABLE_SLOTS) {
        return small_table_find(map, key);
    }
    return hashed_lookup(map, key, how, kind);
}

}  // namespace

qx_map_elem_t* qx_map_lookup(qx_map_t* map, qx_obj_t key, qx_map_lookup_kind_t kind) {
    QX_REQUIRE(!map->is_fixed || kind == QX_MAP_LOOKUP);
    if (kind != QX_MAP_LOOKUP_REMOVE_IF_FOUND) {  // a fixed map is asked only plain look-ups
        qx_map_elem_t* slot = qx_map_cached_slot(map, key);
        if (slot != nullptr) {
            return slot;
        }
    }
    return uncached_lookup(map, key, kind);
}

void qx_map_slot_vacated(qx_map_t* map) {
    index_forget_run(map);
}

// Sets: the same open addressing over key words, without cache or qstr shortcut.

void qx_set_init(qx_set_t* set, size_t n) {
    set->alloc = n;
    set->used = 0;
    set->table = n == 0 ? nullptr : m_new<qx_obj_t>(n);
}

void qx_set_rehash(qx_set_t* set) {
    size_t old_alloc = set->alloc;
    qx_obj_t* old_table = set->table;
    set->alloc = get_hash_alloc_greater_or_equal_to(old_alloc + 1);
    set->used = 0;
    set->table = m_new<qx_obj_t>(set->alloc);
    for (size_t i = 0; i < old_alloc; ++i) {
        qx_obj_t k = old_table[i];
        if (k == QX_OBJ_NULL || k == QX_OBJ_SENTINEL) {
            continue;
        }
        if (is_word_compared(k)) {  // as for maps: distinct, hashed without user code
            *first_empty(set->table, set->alloc, k) = k;
            set->used += 1;
        } else {
            qx_set_lookup(set, k, QX_MAP_LOOKUP_ADD_IF_NOT_FOUND);
        }
    }
    m_free(old_table);
}

static void set_remove_at(qx_set_t* set, size_t pos) {
    set->used -= 1;
    vacate(set->table, set->alloc, pos);
}

qx_obj_t qx_set_lookup(qx_set_t* set, qx_obj_t key, qx_map_lookup_kind_t kind) {
    bool add = (kind & QX_MAP_LOOKUP_ADD_IF_NOT_FOUND) != 0;
    bool remove = (kind & QX_MAP_LOOKUP_REMOVE_IF_FOUND) != 0;
    if (set->alloc == 0) {
        if (!add) {
            return QX_OBJ_NULL;
        }
        qx_set_rehash(set);
    }
    uintptr_t hash = hash_of(key);
    match_t how = match_for(key);
    for (;;) {
        if (set->alloc == 0) {  // emptied by the key's own hash or equality code
            if (!add) {
                return QX_OBJ_NULL;
            }
            qx_set_rehash(set);
        }
        probe_t<qx_obj_t> r = probe_by(how, set->table, set->alloc, hash % set->alloc, key);
        switch (r.end) {
            case probe_end_t::found: {
                qx_obj_t found = *r.slot;
                if (remove) {
                    set_remove_at(set, static_cast<size_t>(r.slot - set->table));
                }
                return found;
            }
            case probe_end_t::vacant:
                if (!add) {
                    return QX_OBJ_NULL;
                }
                set->used += 1;
                *r.slot = key;
                return key;
            case probe_end_t::full:
                if (!add) {
                    return QX_OBJ_NULL;
                }
                qx_set_rehash(set);
                break;
            case probe_end_t::changed:
                break;
        }
    }
}

qx_obj_t qx_set_remove_first(qx_set_t* set) {
    for (size_t pos = 0; pos < set->alloc; ++pos) {
        if (qx_set_slot_is_filled(set, pos)) {
            qx_obj_t key = set->table[pos];
            set_remove_at(set, pos);
            return key;
        }
    }
    return QX_OBJ_NULL;
}

void qx_set_clear(qx_set_t* set) {
    m_free(set->table);
    set->alloc = 0;
    set->used = 0;
    set->table = nullptr;
}
