/*
 * The asyncio scheduler's context dict, which _asyncio reads and the
 * collector scans; kept apart from the types so that the root scan links
 * only this much.
 */
#include "extmod/modasyncio.h"
#include "py/gc.h"

qx_obj_t qx_asyncio_context = QX_OBJ_NULL;

void asyncio_gc_collect() {
    gc_collect_root(reinterpret_cast<void**>(&qx_asyncio_context), 1);
}
