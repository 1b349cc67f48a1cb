/*
 * The allocation front end over the collected heap, and small helpers.
 *
 * Heap memory is always zeroed. The raising forms turn a failed allocation
 * into MemoryError; the _maybe forms answer null. A request of 0 bytes answers
 * null and never raises. m_new computes byte sizes with an overflow check, so
 * an element count whose byte size does not fit the machine word fails like
 * any allocation that cannot be met.
 */
#pragma once

#include <cstddef>
#include <cstdint>

constexpr unsigned M_MALLOC_RAISE_ERROR = 2;
constexpr unsigned M_MALLOC_COLLECT = 4;
constexpr unsigned M_MALLOC_WITH_FINALISER = 8;

void* m_malloc(size_t num_bytes);
void* m_malloc0(size_t num_bytes);
void* m_malloc_maybe(size_t num_bytes);
void* m_malloc_without_collect(size_t num_bytes);
void* m_malloc_maybe_without_collect(size_t num_bytes);
void* m_malloc_helper(size_t num_bytes, unsigned flags);
void* m_realloc(void* ptr, size_t new_num_bytes);
void* m_realloc_maybe(void* ptr, size_t new_num_bytes, bool allow_move);
void m_free(void* ptr);
[[noreturn]] void m_malloc_fail(size_t num_bytes);

// Byte size of n objects of size elem, or SIZE_MAX when it overflows (which no allocation meets).
inline size_t m_array_bytes(size_t elem, size_t n) {
    size_t bytes;
    return __builtin_mul_overflow(elem, n, &bytes) ? SIZE_MAX : bytes;
}

template <class T>
T* m_new(size_t n) {
    size_t bytes = m_array_bytes(sizeof(T), n);
    if (bytes == SIZE_MAX) {
        m_malloc_fail(bytes);
    }
    return static_cast<T*>(m_malloc(bytes));
}
template <class T>
T* m_new_maybe(size_t n) {
    return static_cast<T*>(m_malloc_maybe(m_array_bytes(sizeof(T), n)));
}
template <class T>
T* m_renew(T* ptr, size_t n) {
    size_t bytes = m_array_bytes(sizeof(T), n);
    if (bytes == SIZE_MAX) {
        m_malloc_fail(bytes);
    }
    return static_cast<T*>(m_realloc(ptr, bytes));
}
template <class T>
T* m_renew_maybe(T* ptr, size_t n, bool allow_move) {
    return static_cast<T*>(m_realloc_maybe(ptr, m_array_bytes(sizeof(T), n), allow_move));
}

template <class T>
constexpr T QX_MIN(T a, T b) { return a < b ? a : b; }
template <class T>
constexpr T QX_MAX(T a, T b) { return a > b ? a : b; }
// Keeps GCC from turning a short copy loop into a call of memcpy or memset;
// other compilers have no such pass to switch off.
#if defined(__GNUC__) && !defined(__clang__)
#define QX_NO_LOOP_LIBCALLS __attribute__((optimize("no-tree-loop-distribute-patterns")))
#else
#define QX_NO_LOOP_LIBCALLS
#endif

#define QX_ARRAY_SIZE(a) (sizeof(a) / sizeof((a)[0]))

// A broken invariant of the firmware itself (not bad input): a processor fault,
// which the RTOS's fatal-error handling turns into a halt.
[[noreturn]] inline void qx_fatal_programming_error() {
    __builtin_trap();
}
#define QX_REQUIRE(cond)                  \
    do {                                  \
        if (!(cond)) {                    \
            qx_fatal_programming_error(); \
        }                                 \
    } while (0)
