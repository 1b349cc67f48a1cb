/*
 * Hash maps and sets.
 *
 * One structure with three personalities chosen by flags: hashed (open
 * addressing with linear probing; a hashed map grows only when every slot holds
 * a live key), ordered (entries in insertion order in the first `used` slots)
 * and fixed (read-only constant tables, searched linearly by word). A removal
 * leaves the sentinel only when the next slot is occupied, so probe chains stay
 * short without tombstone sweeps. A 128-byte cache in the interpreter state
 * remembers, per key word, the slot where that key was last found in any map;
 * a hit is checked against the slot's key, so a stale entry costs one probe.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/obj.h"

struct qx_map_elem_t {
    qx_obj_t key;
    qx_obj_t value;
};

// The same pair in constant tables.
struct qx_rom_map_elem_t {
    qx_rom_obj_t key;
    qx_rom_obj_t value;
};
static_assert(sizeof(qx_rom_map_elem_t) == sizeof(qx_map_elem_t));

struct qx_map_t {
    size_t all_keys_are_qstrs : 1;
    size_t is_fixed : 1;
    size_t is_ordered : 1;
    size_t used : (8 * sizeof(size_t) - 3);
    size_t alloc;
    union {
        qx_map_elem_t* table;
        const qx_rom_map_elem_t* rom_table;  // fixed maps: read through `table`
    };
};
static_assert(sizeof(qx_map_t) == 3 * sizeof(void*));

// A constant map over a constant table: QX_CONST_MAP(table) in an initialiser.
template <size_t N>
consteval qx_map_t qx_const_map(const qx_rom_map_elem_t (&table)[N]) {
    qx_map_t m{};
    m.all_keys_are_qstrs = 1;
    m.is_fixed = 1;
    m.is_ordered = 1;
    m.used = N;
    m.alloc = N;
    m.rom_table = table;
    return m;
}

struct qx_set_t {
    size_t alloc;
    size_t used;
    qx_obj_t* table;
};

enum qx_map_lookup_kind_t {
    QX_MAP_LOOKUP = 0,
    QX_MAP_LOOKUP_ADD_IF_NOT_FOUND = 1,
    QX_MAP_LOOKUP_REMOVE_IF_FOUND = 2,
    QX_MAP_LOOKUP_ADD_IF_NOT_FOUND_OR_REMOVE_IF_FOUND = 3,  // sets only
};

// A live (neither empty nor deleted) slot.
inline bool qx_map_slot_is_filled(const qx_map_t* map, size_t pos) {
    qx_obj_t k = map->table[pos].key;
    return k != QX_OBJ_NULL && k != QX_OBJ_SENTINEL;
}
inline bool qx_set_slot_is_filled(const qx_set_t* set, size_t pos) {
    qx_obj_t k = set->table[pos];
    return k != QX_OBJ_NULL && k != QX_OBJ_SENTINEL;
}

size_t get_hash_alloc_greater_or_equal_to(size_t x);

void qx_map_init(qx_map_t* map, size_t n);
void qx_map_init_fixed_table(qx_map_t* map, size_t n, const qx_rom_map_elem_t* table);
void qx_map_deinit(qx_map_t* map);
void qx_map_clear(qx_map_t* map);
void qx_map_rehash(qx_map_t* map);
qx_map_elem_t* qx_map_lookup(qx_map_t* map, qx_obj_t index, qx_map_lookup_kind_t lookup_kind);
// A slot of the map was emptied or marked deleted other than by
// qx_map_lookup (dict.popitem): what the map's string index knew of its live
// slots is forgotten.
void qx_map_slot_vacated(qx_map_t* map);

void qx_set_init(qx_set_t* set, size_t n);
void qx_set_rehash(qx_set_t* set);
qx_obj_t qx_set_lookup(qx_set_t* set, qx_obj_t index, qx_map_lookup_kind_t lookup_kind);
qx_obj_t qx_set_remove_first(qx_set_t* set);
void qx_set_clear(qx_set_t* set);
