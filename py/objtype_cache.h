/*
 * What the class walk found, remembered per class and name.
 *
 * A method call walks the instance's class and its bases for a name that is
 * mostly where it was the last time. An entry keeps the answer of one walk
 * that met only classes made at run time: the member and the class holding
 * it, or that none has it. Every change that could alter a walk's answer (a
 * store or delete on a class, a new class, whose record may take a collected
 * class's address) empties the cache, so an entry is never stale. A walk
 * that meets a native type is not kept: its answer may come from the
 * instance's native part. The entries hold no reference the collector must
 * see: while an entry can be hit, its class reaches the member and its owner.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/obj.h"

struct qx_class_cache_entry_t {
    const qx_obj_type_t* type;   // the class the walk started from; null: empty
    uintptr_t name;              // the name and the slot it stands for: attr << 8 | slot
    const qx_obj_type_t* owner;  // the class holding the member; null: no class has it
    qx_obj_t member;
};

constexpr unsigned QX_CLASS_CACHE_BITS = 5;
constexpr size_t QX_CLASS_CACHE_SIZE = size_t{1} << QX_CLASS_CACHE_BITS;
extern qx_class_cache_entry_t qx_class_cache[QX_CLASS_CACHE_SIZE];

inline uintptr_t qx_class_cache_name(qstr attr, uint8_t slot) {
    return (static_cast<uintptr_t>(attr) << 8) | slot;
}

// Heap records are 16-byte blocks and the names of one class mostly near
// each other: folding the record's block number over the name spreads both.
inline qx_class_cache_entry_t* qx_class_cache_entry(const qx_obj_type_t* type, uintptr_t name) {
    uintptr_t block = reinterpret_cast<uintptr_t>(type) >> 4;
    return &qx_class_cache[(block ^ (block >> 5) ^ (name >> 8)) & (QX_CLASS_CACHE_SIZE - 1)];
}

void qx_class_cache_clear();
