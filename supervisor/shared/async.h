// Native operations that Python can await without threads. A native async
// function, called, makes an awaitable holding a copy of its arguments;
// awaiting it starts the operation, yields to the event loop until the done
// flag is set (from any context), then answers the operation's result. An
// async lock built on the same objects orders such operations.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "py/map.h"
#include "py/obj.h"

// Set from interrupt or RTOS-thread context when an operation completes.
typedef std::atomic<bool> zinnworth_async_flag_t;

struct zinnworth_async_fun_obj_t {
    qx_obj_base_t base;  // &zinnworth_async_fun_type
    uint32_t sig;        // qx_fun_sig(min, max, takes keywords)
    // May set the done flag at once; answers the operation's context.
    void* (*start)(zinnworth_async_flag_t* done, size_t n_args, const qx_obj_t* args, qx_map_t* kw_args);
    qx_obj_t (*end)(qx_obj_t first_arg, void* context, zinnworth_async_flag_t* done);
    void (*cancel)(qx_obj_t first_arg, void* context, zinnworth_async_flag_t* done);
};

enum : uint8_t {
    ZINNWORTH_AWAITABLE_NOT_STARTED = 0,
    ZINNWORTH_AWAITABLE_RUNNING = 1,
    ZINNWORTH_AWAITABLE_FINISHED = 2,
};

struct zinnworth_awaitable_obj_t {
    qx_obj_base_t base;
    const zinnworth_async_fun_obj_t* fun;
    void* context;
    zinnworth_async_flag_t done;
    uint8_t state;
    uint16_t n_args;
    uint16_t n_kw;
    zinnworth_awaitable_obj_t* next;  // in a lock's wait list
    qx_obj_t args[];                  // positional, then keyword name/value pairs
};

struct zinnworth_async_lock_obj_t {
    qx_obj_base_t base;
    bool held;
    zinnworth_awaitable_obj_t* waiting;  // first of a FIFO linked through `next`
};

extern const qx_obj_type_t zinnworth_async_fun_type;
extern const qx_obj_type_t zinnworth_awaitable_type;
extern const qx_obj_type_t zinnworth_async_lock_type;

// The awaitable whose done flag this is (start and cancel get only the flag).
zinnworth_awaitable_obj_t* zinnworth_awaitable_of_flag(zinnworth_async_flag_t* done);

void zinnworth_async_lock_init(zinnworth_async_lock_obj_t* lock);
bool zinnworth_async_lock_try(zinnworth_async_lock_obj_t* lock);
void zinnworth_async_lock_release(zinnworth_async_lock_obj_t* lock);
void zinnworth_async_lock_deinit(zinnworth_async_lock_obj_t* lock);
