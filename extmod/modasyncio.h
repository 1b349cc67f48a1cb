// _asyncio: the module object and its collection root (the scheduler's context).
#pragma once

struct qx_obj_module_t;
extern const qx_obj_module_t qx_module_asyncio;

void asyncio_gc_collect();
