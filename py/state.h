/*
 * The interpreter's one global state record, in three parts.
 *
 * The collector scans parts of this record as plain word ranges, so field
 * order is fixed: in the thread part every word from dict_locals to the end is
 * a root; in the VM part every word from last_pool up to (not including)
 * qstr_last_chunk is a root, and the full collection adds the four words from
 * vfs_mount_table (mount table, LED pattern buffer, chunk being filled, its
 * size). The unwinding assembly reads nlr_top and pystack_cur at fixed
 * offsets. The static_asserts below hold all of that.
 *
 * Only the pending exception is written from other contexts (keyboard
 * interrupt, reload, watchdog), so it alone is atomic.
 */
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "py/gc.h"
#include "py/nlr.h"
#include "py/obj.h"
#include "py/qstr.h"

struct qx_vfs_mount_t;  // completed by the virtual filesystem

constexpr size_t QX_READLINE_HIST_SIZE = 8;
constexpr size_t QX_MAP_LOOKUP_CACHE_SIZE = 128;

// Room for statically placed objects whose layout the exception layer owns;
// it checks with static_assert that its records fit.
struct qx_state_exception_room_t {
    qx_obj_t words[6];
};
struct qx_state_traceback_room_t {
    qx_obj_t words[3];
};

enum qx_warnings_action_t : uintptr_t {
    WARNINGS_DEFAULT = 0,
    WARNINGS_ERROR = 1,
    WARNINGS_IGNORE = 2,
    WARNINGS_ALWAYS = 3,
    WARNINGS_MODULE = 4,
    WARNINGS_ONCE = 5,
};

struct qx_state_thread_t {
    char* stack_top;
    size_t stack_limit;
    uint8_t* pystack_start;
    uint8_t* pystack_end;
    uint8_t* pystack_cur;
    uint16_t gc_lock_depth;
    // Roots from here to the end.
    qx_obj_dict_t* dict_locals;
    qx_obj_dict_t* dict_globals;
    nlr_buf_t* nlr_top;
    nlr_jump_callback_node_t* nlr_jump_callback_top;
    std::atomic<qx_obj_t> qx_pending_exception;
    qx_obj_t stop_iteration_arg;
    qx_warnings_action_t warnings_action;
};

struct qx_state_vm_t {
    // Roots from here up to qstr_last_chunk.
    const qstr_pool_t* last_pool;
    void* m_tracked_head;
    qx_state_traceback_room_t qx_emergency_traceback_obj;
    qx_state_exception_room_t qx_emergency_exception_obj;
    qx_state_exception_room_t qx_kbd_exception;
    qx_state_exception_room_t qx_reload_exception;
    qx_obj_dict_t* qx_loaded_modules_dict;
    qx_obj_dict_t* dict_main;
    qx_obj_dict_t* qx_module_builtins_override_dict;
    qx_obj_t cwd_path;
    const char* readline_hist[QX_READLINE_HIST_SIZE];
    qx_obj_t qx_sys_argv_obj;
    qx_obj_t board_uart_bus;
    qx_obj_t keypad_scanners_linked_list;
    qx_obj_t sys_mutable[1];
    qx_vfs_mount_t* vfs_cur;
    qx_vfs_mount_t* vfs_mount_table;
    void* led_pattern_buffer;
    // End of the roots that gc_collect_start scans.
    char* qstr_last_chunk;
    size_t qstr_last_alloc;
    size_t qstr_last_used;
    size_t qx_optimise_value;
    uint8_t map_lookup_cache[QX_MAP_LOOKUP_CACHE_SIZE];
};

struct qx_state_ctx_t {
    qx_state_thread_t thread;
    qx_state_vm_t vm;
    qx_state_mem_t mem;
};

extern qx_state_ctx_t qx_state_ctx;

#define QX_STATE_THREAD(x) (qx_state_ctx.thread.x)
#define QX_STATE_VM(x) (qx_state_ctx.vm.x)
#define QX_STATE_MEM(x) (qx_state_ctx.mem.x)

static_assert(std::atomic<qx_obj_t>::is_always_lock_free);
static_assert(sizeof(std::atomic<qx_obj_t>) == sizeof(qx_obj_t), "scanned as one word");
static_assert(sizeof(qx_warnings_action_t) == sizeof(void*), "the thread part ends on a word");

// Offsets the unwinding assembly uses (kept in sync here).
#define QX_STATE_OFFSET_PYSTACK_CUR 16
#define QX_STATE_OFFSET_NLR_TOP 32
static_assert(offsetof(qx_state_ctx_t, thread) == 0);
static_assert(offsetof(qx_state_thread_t, pystack_cur) == QX_STATE_OFFSET_PYSTACK_CUR);
static_assert(offsetof(qx_state_thread_t, nlr_top) == QX_STATE_OFFSET_NLR_TOP);

// The word ranges the collector scans.
static_assert(offsetof(qx_state_thread_t, dict_locals) % sizeof(void*) == 0);
static_assert(sizeof(qx_state_thread_t) % sizeof(void*) == 0);
static_assert(offsetof(qx_state_thread_t, dict_globals) == offsetof(qx_state_thread_t, dict_locals) + 4);
static_assert(offsetof(qx_state_thread_t, nlr_top) == offsetof(qx_state_thread_t, dict_globals) + 4);
static_assert(offsetof(qx_state_thread_t, qx_pending_exception) == offsetof(qx_state_thread_t, nlr_jump_callback_top) + 4);
static_assert(offsetof(qx_state_thread_t, warnings_action) + sizeof(void*) == sizeof(qx_state_thread_t));
static_assert(offsetof(qx_state_vm_t, last_pool) == 0);
static_assert(offsetof(qx_state_vm_t, led_pattern_buffer) == offsetof(qx_state_vm_t, vfs_mount_table) + 4);
static_assert(offsetof(qx_state_vm_t, qstr_last_chunk) == offsetof(qx_state_vm_t, led_pattern_buffer) + 4);
static_assert(offsetof(qx_state_vm_t, qstr_last_alloc) == offsetof(qx_state_vm_t, qstr_last_chunk) + 4);
static_assert(offsetof(qx_state_vm_t, qstr_last_used) == offsetof(qx_state_vm_t, qstr_last_alloc) + 4);
static_assert(offsetof(qx_state_vm_t, qstr_last_chunk) % sizeof(void*) == 0);

constexpr size_t QX_STATE_THREAD_ROOT_START = offsetof(qx_state_thread_t, dict_locals);
constexpr size_t QX_STATE_VM_ROOT_END = offsetof(qx_state_vm_t, qstr_last_chunk);
