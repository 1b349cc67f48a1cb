/*
 * The Python stack: a bump pointer in the thread state, 8-byte steps.
 */
#include "py/pystack.h"

#include <cstdint>

#include "py/misc.h"
#include "py/raise.h"
#include "py/state.h"

void qx_pystack_init(void* start, void* end) {
    QX_STATE_THREAD(pystack_start) = static_cast<uint8_t*>(start);
    QX_STATE_THREAD(pystack_end) = static_cast<uint8_t*>(end);
    QX_STATE_THREAD(pystack_cur) = static_cast<uint8_t*>(start);
}

void* qx_pystack_alloc(size_t n_bytes) {
    uint8_t* cur = QX_STATE_THREAD(pystack_cur);
    size_t room = static_cast<size_t>(QX_STATE_THREAD(pystack_end) - cur);
    size_t step = (n_bytes + 7) & ~size_t{7};
    if (n_bytes > room || step > room) {
        qx_raise_type_arg(&qx_type_RuntimeError, QX_OBJ_NEW_QSTR(QX_QSTR_pystack_space_exhausted));
    }
    QX_STATE_THREAD(pystack_cur) = cur + step;
    return cur;
}

void qx_pystack_free(void* ptr) {
    auto* p = static_cast<uint8_t*>(ptr);
    QX_REQUIRE(p >= QX_STATE_THREAD(pystack_start) && p <= QX_STATE_THREAD(pystack_cur));
    QX_STATE_THREAD(pystack_cur) = p;
}

size_t qx_pystack_usage() {
    return static_cast<size_t>(QX_STATE_THREAD(pystack_cur) - QX_STATE_THREAD(pystack_start));
}
