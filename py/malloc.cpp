/*
 * The m_malloc family: the collected heap with MemoryError on failure.
 * A 0-byte request answers null and never raises.
 */
#include <cstdint>

#include "py/gc.h"
#include "py/misc.h"
#include "py/obj.h"
#include "py/raise.h"
#include "supervisor/shared/translate/translate.h"

// A locked heap gets its own message, without a size; otherwise the byte count is narrowed to
// unsigned to match the %u in the format.
void m_malloc_fail(size_t num_bytes) {
    if (gc_is_locked()) {
        qx_raise_msg(&qx_type_MemoryError, QX_ERROR_TEXT("memory allocation failed, heap is locked"));
    }
    qx_raise_msg_varg(&qx_type_MemoryError, QX_ERROR_TEXT("memory allocation failed, allocating %u bytes"),
                      static_cast<unsigned>(num_bytes));
}

void* m_malloc_helper(size_t num_bytes, unsigned flags) {
    // The collect flag is inverted on the way: flags of 0, as m_malloc_maybe_without_collect
    // passes, become GC_ALLOC_FLAG_DO_NOT_COLLECT with no finaliser.
    unsigned gc_flags = ((flags & M_MALLOC_COLLECT) ? 0 : GC_ALLOC_FLAG_DO_NOT_COLLECT) |
                        ((flags & M_MALLOC_WITH_FINALISER) ? GC_ALLOC_FLAG_HAS_FINALISER : 0);
    void* p = gc_alloc(num_bytes, gc_flags);
    // Null for 0 bytes is a valid answer, not a failure; without M_MALLOC_RAISE_ERROR the caller
    // must test for null itself.
    if (p == nullptr && num_bytes != 0 && (flags & M_MALLOC_RAISE_ERROR)) {
        m_malloc_fail(num_bytes);
    }
    return p;
}

void* m_malloc(size_t num_bytes) {
    return m_malloc_helper(num_bytes, M_MALLOC_RAISE_ERROR | M_MALLOC_COLLECT);
}

// Does no clearing of its own, so the contents are whatever gc_alloc hands back.
void* m_malloc0(size_t num_bytes) {
    return m_malloc(num_bytes);
}

void* m_malloc_maybe(size_t num_bytes) {
    return m_malloc_helper(num_bytes, M_MALLOC_COLLECT);
}

void* m_malloc_without_collect(size_t num_bytes) {
    return m_malloc_helper(num_bytes, M_MALLOC_RAISE_ERROR);
}

void* m_malloc_maybe_without_collect(size_t num_bytes) {
    return m_malloc_helper(num_bytes, 0);
}

// The block may move, so callers must go on with the returned pointer.
void* m_realloc(void* ptr, size_t new_num_bytes) {
    void* p = gc_realloc(ptr, new_num_bytes, true);
    if (p == nullptr && new_num_bytes != 0) {
        m_malloc_fail(new_num_bytes);
    }
    return p;
}

// Raises nothing: a null for a nonzero size is the caller's to handle.
void* m_realloc_maybe(void* ptr, size_t new_num_bytes, bool allow_move) {
    return gc_realloc(ptr, new_num_bytes, allow_move);
}

void m_free(void* ptr) {
    gc_free(ptr);
}
