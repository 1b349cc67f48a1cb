// The rewrite only ever moves bytes towards the start (each part keeps the
// separator that came before it), so it works in place in the request buffer.
#include "supervisor/shared/bluetooth/file_transfer_path.h"

#include <cstring>

namespace {

bool refused(const char* path, size_t len) {
    return len == 0 || path[0] != '/' || memchr(path, 0, len) != nullptr || memchr(path, '\\', len) != nullptr;
}

bool is_dots(const char* part, size_t n, size_t dots) {
    return n == dots && memcmp(part, "..", dots) == 0;
}

}  // namespace

bool file_transfer_clean_path(char* path, size_t len) {
    if (refused(path, len)) {
        return false;
    }
    size_t out = 0;
    size_t at = 0;
    while (at < len) {
        while (at < len && path[at] == '/') {
            at++;
        }
        size_t start = at;
        while (at < len && path[at] != '/') {
            at++;
        }
        size_t n = at - start;
        if (is_dots(path + start, n, 2)) {
            return false;
        }
        if (n == 0 || is_dots(path + start, n, 1)) {
            continue;
        }
        path[out++] = '/';
        memmove(path + out, path + start, n);
        out += n;
    }
    if (out == 0) {
        path[out++] = '/';
    }
    path[out] = 0;
    return true;
}
