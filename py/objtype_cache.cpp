/*
 * Keeps the class-walk cache; zeroing every entry marks it empty.
 */
#include "py/objtype_cache.h"

#include <cstring>

constinit qx_class_cache_entry_t qx_class_cache[QX_CLASS_CACHE_SIZE] = {};

void qx_class_cache_clear() {
    memset(qx_class_cache, 0, sizeof(qx_class_cache));
}

