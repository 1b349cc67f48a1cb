// Stand-ins for the heap, float formatting and sys.stdout.
#include <cstdio>
#include <cstdlib>

#include "py/misc.h"
#include "py/print.h"

// calloc hands out zeroed blocks, while the bytes m_realloc adds to a block hold no set value.
void* m_malloc(size_t n) { return calloc(1, n); }
void* m_malloc_without_collect(size_t n) { return calloc(1, n); }
void* m_realloc(void* p, size_t n) { return realloc(p, n); }
void m_free(void* p) { free(p); }
void m_malloc_fail(size_t) { abort(); }

int qx_format_float(char* buf, size_t size, char fmt, int prec, float f, char sign) {
    char spec[8] = "%";
    char* s = spec + 1;
    // A zero sign adds no flag; sign '+' with fmt 'g' builds "%+.*g", whose star takes prec from
    // the arguments.
    if (sign) *s++ = sign;
    *s++ = '.';
    *s++ = '*';
    *s++ = fmt;
    *s = 0;
    return snprintf(buf, size, spec, prec < 0 ? 6 : prec, static_cast<double>(f));
}

const qx_print_t qx_sys_stdout_print = {nullptr, [](void*, const char* s, size_t n) { fwrite(s, 1, n, stdout); }};
