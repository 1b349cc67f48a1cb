/*
 * Hash maps and sets (see py/map.h for the personalities and the cache).
 *
 * Invariants: in a hashed map every key lies on the probe path from its hash
 * slot with no empty slot in between (removal writes the sentinel whenever the
 * next slot is occupied, so this holds); `used` counts live keys;
 * all_keys_are_qstrs is true only while every key is an interned-string word.
 */
#include "py/map.h"

#include <cstring>

#include "py/misc.h"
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

static uint8_t& cache_entry(qx_obj_t key) {
    return QX_STATE_VM(map_lookup_cache)[(qx_obj_word(key) >> 2) & (QX_MAP_LOOKUP_CACHE_SIZE - 1)];
}

// The probe step without a division: probing runs long in tables that grow only when full.
static size_t next_slot(size_t pos, size_t alloc) {
    return pos + 1 == alloc ? 0 : pos + 1;
}

static uintptr_t hash_of(qx_obj_t key) {
    if (qx_obj_is_qstr(key)) {
        return qstr_hash(QX_OBJ_QSTR_VALUE(key));
    }
    return static_cast<uintptr_t>(QX_OBJ_SMALL_INT_VALUE(qx_unary_op(QX_UNARY_OP_HASH, key)));
}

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

void qx_map_rehash(qx_map_t* map) {
    size_t old_alloc = map->alloc;
    size_t new_alloc = get_hash_alloc_greater_or_equal_to(old_alloc + 1);
    qx_map_elem_t* old_table = map->table;
    map->table = m_new<qx_map_elem_t>(new_alloc);
    map->alloc = new_alloc;
    map->used = 0;
    map->all_keys_are_qstrs = 1;
    for (size_t i = 0; i < old_alloc; ++i) {
        qx_obj_t k = old_table[i].key;
        if (k != QX_OBJ_NULL && k != QX_OBJ_SENTINEL) {
            qx_map_lookup(map, k, QX_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = old_table[i].value;
        }
    }
    m_free(old_table);
}

namespace {

enum class compare_t { by_word, by_equality, absent };

// How candidates are compared with key; `absent` when the key cannot be in the map.
compare_t comparison_for(const qx_map_t* map, qx_obj_t key) {
    if (!map->all_keys_are_qstrs) {
        return compare_t::by_equality;
    }
    if (qx_obj_is_qstr(key)) {
        return compare_t::by_word;
    }
    // A str object, or an instance of a class derived from str, may equal an
    // interned key.
    if (qx_obj_is_obj(key) && key != QX_OBJ_NULL && qx_obj_is_subclass_fast(qx_obj_get_type(key), &qx_type_str)) {
        return compare_t::by_equality;
    }
    return compare_t::absent;
}

bool keys_match(compare_t how, qx_obj_t candidate, qx_obj_t key) {
    return candidate == key || (how == compare_t::by_equality && qx_obj_equal(candidate, key));
}

void note_key_kind(qx_map_t* map, qx_obj_t key) {
    if (!qx_obj_is_qstr(key)) {
        map->all_keys_are_qstrs = 0;
    }
}

qx_map_elem_t* ordered_lookup(qx_map_t* map, qx_obj_t key, compare_t how, qx_map_lookup_kind_t kind) {
    qx_map_elem_t* table = map->table;
    size_t used = map->used;
    for (size_t i = 0; i < used; ++i) {
        if (!keys_match(how, table[i].key, key)) {
            continue;
        }
        if (kind != QX_MAP_LOOKUP_REMOVE_IF_FOUND) {
            cache_entry(key) = static_cast<uint8_t>(i);
            return &table[i];
        }
        qx_obj_t value = table[i].value;
        map->used = used - 1;
        memmove(&table[i], &table[i + 1], (used - 1 - i) * sizeof(qx_map_elem_t));
        qx_map_elem_t* freed = &table[used - 1];
        freed->key = QX_OBJ_NULL;
        freed->value = value;
        cache_entry(key) = static_cast<uint8_t>(used - 1);
        return freed;
    }
    if (kind != QX_MAP_LOOKUP_ADD_IF_NOT_FOUND) {
        return nullptr;
    }
    if (map->used == map->alloc) {
        size_t grown = map->alloc + 4;
        map->table = m_renew(map->table, grown);
        memset(&map->table[map->alloc], 0, 4 * sizeof(qx_map_elem_t));
        map->alloc = grown;
    }
    qx_map_elem_t* slot = &map->table[map->used];
    map->used += 1;
    slot->key = key;
    slot->value = QX_OBJ_NULL;
    note_key_kind(map, key);
    return slot;
}

qx_map_elem_t* hashed_lookup(qx_map_t* map, qx_obj_t key, compare_t how, qx_map_lookup_kind_t kind) {
    for (;;) {
        if (map->alloc == 0) {
            if (kind != QX_MAP_LOOKUP_ADD_IF_NOT_FOUND) {
                return nullptr;
            }
            qx_map_rehash(map);
        }
        size_t alloc = map->alloc;
        size_t start = hash_of(key) % alloc;
        size_t pos = start;
        qx_map_elem_t* deleted = nullptr;
        do {
            qx_map_elem_t* slot = &map->table[pos];
            if (slot->key == QX_OBJ_NULL) {
                if (kind != QX_MAP_LOOKUP_ADD_IF_NOT_FOUND) {
                    return nullptr;
                }
                qx_map_elem_t* use = deleted != nullptr ? deleted : slot;
                map->used += 1;
                use->key = key;
                use->value = QX_OBJ_NULL;
                note_key_kind(map, key);
                return use;
            }
            if (slot->key == QX_OBJ_SENTINEL) {
                if (deleted == nullptr) {
                    deleted = slot;
                }
            } else if (keys_match(how, slot->key, key)) {
                if (kind == QX_MAP_LOOKUP_REMOVE_IF_FOUND) {
                    map->used -= 1;
                    size_t next = next_slot(pos, alloc);
                    slot->key = map->table[next].key == QX_OBJ_NULL ? QX_OBJ_NULL : QX_OBJ_SENTINEL;
                }
                cache_entry(key) = static_cast<uint8_t>(pos);
                return slot;
            }
            pos = next_slot(pos, alloc);
        } while (pos != start);
        if (kind != QX_MAP_LOOKUP_ADD_IF_NOT_FOUND) {
            return nullptr;
        }
        if (deleted != nullptr) {
            map->used += 1;
            deleted->key = key;
            deleted->value = QX_OBJ_NULL;
            note_key_kind(map, key);
            return deleted;
        }
        qx_map_rehash(map);
    }
}

}  // namespace

qx_map_elem_t* qx_map_lookup(qx_map_t* map, qx_obj_t key, qx_map_lookup_kind_t kind) {
    QX_REQUIRE(!map->is_fixed || kind == QX_MAP_LOOKUP);
    if (map->alloc > 0 && (map->is_fixed || kind != QX_MAP_LOOKUP_REMOVE_IF_FOUND)) {
        // The remembered index mostly lies inside the table: no division then.
        size_t at = cache_entry(key);
        qx_map_elem_t* slot = &map->table[at < map->alloc ? at : at % map->alloc];
        if (slot->key == key) {
            return slot;
        }
    }
    compare_t how = comparison_for(map, key);
    if (how == compare_t::absent) {
        if (kind != QX_MAP_LOOKUP_ADD_IF_NOT_FOUND) {
            return nullptr;
        }
        how = compare_t::by_word;
    }
    if (map->is_ordered) {
        return ordered_lookup(map, key, how, kind);
    }
    return hashed_lookup(map, key, how, kind);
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
        if (old_table[i] != QX_OBJ_NULL && old_table[i] != QX_OBJ_SENTINEL) {
            qx_set_lookup(set, old_table[i], QX_MAP_LOOKUP_ADD_IF_NOT_FOUND);
        }
    }
    m_free(old_table);
}

// Two small ints or interned strings are equal only as the same word, so the
// probes of a set of them never call equality.
static bool set_keys_match(qx_obj_t candidate, qx_obj_t key) {
    if (candidate == key) {
        return true;
    }
    bool both_immediate = (qx_obj_is_small_int(candidate) || qx_obj_is_qstr(candidate)) &&
                          (qx_obj_is_small_int(key) || qx_obj_is_qstr(key));
    return !both_immediate && qx_obj_equal(candidate, key);
}

static void set_remove_at(qx_set_t* set, size_t pos) {
    set->used -= 1;
    size_t next = next_slot(pos, set->alloc);
    set->table[pos] = set->table[next] == QX_OBJ_NULL ? QX_OBJ_NULL : QX_OBJ_SENTINEL;
}

qx_obj_t qx_set_lookup(qx_set_t* set, qx_obj_t key, qx_map_lookup_kind_t kind) {
    bool add = (kind & QX_MAP_LOOKUP_ADD_IF_NOT_FOUND) != 0;
    bool remove = (kind & QX_MAP_LOOKUP_REMOVE_IF_FOUND) != 0;
    for (;;) {
        if (set->alloc == 0) {
            if (!add) {
                return QX_OBJ_NULL;
            }
            qx_set_rehash(set);
        }
        size_t start = static_cast<uintptr_t>(QX_OBJ_SMALL_INT_VALUE(qx_unary_op(QX_UNARY_OP_HASH, key))) % set->alloc;
        size_t pos = start;
        qx_obj_t* deleted = nullptr;
        do {
            qx_obj_t* slot = &set->table[pos];
            if (*slot == QX_OBJ_NULL) {
                if (!add) {
                    return QX_OBJ_NULL;
                }
                qx_obj_t* use = deleted != nullptr ? deleted : slot;
                set->used += 1;
                *use = key;
                return key;
            }
            if (*slot == QX_OBJ_SENTINEL) {
                if (deleted == nullptr) {
                    deleted = slot;
                }
            } else if (set_keys_match(*slot, key)) {
                qx_obj_t found = *slot;
                if (remove) {
                    set_remove_at(set, pos);
                }
                return found;
            }
            pos = next_slot(pos, set->alloc);
        } while (pos != start);
        if (!add) {
            return QX_OBJ_NULL;
        }
        if (deleted != nullptr) {
            set->used += 1;
            *deleted = key;
            return key;
        }
        qx_set_rehash(set);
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
