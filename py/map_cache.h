/*
 * The look-up cache's answer, tried inline.
 *
 * A plain look-up first checks the slot that the 128-entry cache remembers
 * for the key and returns it when that slot still holds the key. Names,
 * attributes and methods are looked up on every instruction that uses them
 * and mostly hit there, so the hot paths make that one check here, without a
 * call, and ask qx_map_lookup only when it fails. The answer is the same slot
 * qx_map_lookup would return: the check is the first step of its search.
 */
#pragma once

#include "py/map.h"
#include "py/state.h"

// The cache entry of a key word. An interned string is qstr << 4 | 6 and a
// heap object a 16-byte block, so the word's low four bits are fixed: folding
// in the word shifted by four lets 128 consecutive qstrs or blocks take 128
// distinct entries (and small ints, value << 1 | 1, more than the word alone).
inline uint8_t& qx_map_cache_entry(qx_obj_t key) {
    uintptr_t w = qx_obj_word(key);
    return QX_STATE_VM(map_lookup_cache)[(w ^ (w >> 4)) & (QX_MAP_LOOKUP_CACHE_SIZE - 1)];
}

// The slot the cache remembers for key when it still holds key, else null.
inline qx_map_elem_t* qx_map_cached_slot(const qx_map_t* map, qx_obj_t key) {
    size_t alloc = map->alloc;
    if (alloc == 0) {
        return nullptr;
    }
    size_t at = qx_map_cache_entry(key);
    qx_map_elem_t* slot = &map->table[at < alloc ? at : at % alloc];
    return slot->key == key ? slot : nullptr;
}

// qx_map_lookup(map, name, QX_MAP_LOOKUP), with the cache's answer tried inline.
inline qx_map_elem_t* qx_map_lookup_name(qx_map_t* map, qstr name) {
    qx_obj_t key = QX_OBJ_NEW_QSTR(name);
    qx_map_elem_t* slot = qx_map_cached_slot(map, key);
    return slot != nullptr ? slot : qx_map_lookup(map, key, QX_MAP_LOOKUP);
}
