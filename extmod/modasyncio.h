// _asyncio: the module object and its collection root (the scheduler's context).
#pragma once

#include "py/obj.h"

struct qx_obj_module_t;
extern const qx_obj_module_t qx_module_asyncio;

// The context dict that Task(coro, context) sets; null until then.
extern qx_obj_t qx_asyncio_context;
// Marks the context (part of the root scan).
void asyncio_gc_collect();
