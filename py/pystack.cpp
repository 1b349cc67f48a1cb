/*
 * The Python stack: a bump pointer in the thread state, 8-byte steps (the
 * allocation itself is in line, see pystack.h).
 */
#include "py/pystack.h"

#include "py/raise.h"

void qx_pystack_init(void* start, void* end) {
    QX_STATE_THREAD(pystack_start) = static_cast<uint8_t*>(start);
    QX_STATE_THREAD(pystack_end) = static_cast<uint8_t*>(end);
    QX_STATE_THREAD(pystack_cur) = static_cast<uint8_t*>(start);
}

void qx_pystack_exhausted() {
    qx_raise_type_arg(&qx_type_RuntimeError, QX_OBJ_NEW_QSTR(QX_QSTR_pystack_space_exhausted));
}

size_t qx_pystack_usage() {
    return static_cast<size_t>(QX_STATE_THREAD(pystack_cur) - QX_STATE_THREAD(pystack_start));
}
