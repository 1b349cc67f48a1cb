/*
 * What the class walk found, remembered per class and name.
 *
 * A method call walks the instance's class and its bases for a name that is
 * mostly where it was the last time. An entry keeps the answer of one walk
 * from a class made at run time that met only such classes: the member and
 * the class holding it, or that none has it. Every change that could alter a
 * walk's answer (a store or delete on a class, a new class, whose record may
 * take a collected class's address) empties the cache, so an entry is never
 * stale. A walk that meets a native type is not kept (its answer may come
 * from the instance's native part), nor one from a native type, whose record
 * may also take a collected class's address. The entries hold no reference
 * the collector must see: while an entry can be hit, its class reaches the
 * member and its owner.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/obj.h"

struct qx_class_cache_entry_t {
    const qx_obj_type_t* type;   // the class the walk started from; null: empty
    qstr attr;
    const qx_obj_type_t* owner;  // the class holding the member; null: no class has it
    qx_obj_t member;
};

constexpr size_t QX_CLASS_CACHE_SIZE = 32;
extern qx_class_cache_entry_t qx_class_cache[QX_CLASS_CACHE_SIZE];

// Heap records are 16-byte blocks and the names of one class mostly near
// each other: folding the record's block number over the name spreads both.
inline qx_class_cache_entry_t* qx_class_cache_entry(const qx_obj_type_t* type, qstr attr) {
    uintptr_t block = reinterpret_cast<uintptr_t>(type) >> 4;
    return &qx_class_cache[(block ^ (block >> 5) ^ attr) & (QX_CLASS_CACHE_SIZE - 1)];
}

void qx_class_cache_clear();
