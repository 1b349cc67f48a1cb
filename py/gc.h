/*
 * The collected heap: conservative mark and sweep over 16-byte blocks.
 *
 * The heap is a list of areas. Each area is an allocation table (2 bits per
 * block: FREE, HEAD, TAIL, MARK), one zero byte, a finaliser table and a
 * collect table (1 bit per block each, set on heads), then the pool, which
 * ends exactly at the area's end. Only a word pointing exactly at a HEAD block
 * keeps an allocation alive. Marking is depth-first with a fixed 64-entry
 * stack; on overflow the marked-but-unscanned blocks are found again by a
 * rescan of every MARK block, so marking needs no memory. The first area comes
 * from the supervisor; further areas come from the port heap when a search
 * fails after a collection, and go back when a sweep leaves them empty.
 * No heap exists outside a run of the interpreter: callers that may run then
 * ask gc_alloc_possible() first.
 */
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t GC_BLOCK_BYTES = 16;
constexpr size_t GC_MARK_STACK_SIZE = 64;

constexpr unsigned GC_ALLOC_FLAG_HAS_FINALISER = 1;
constexpr unsigned GC_ALLOC_FLAG_DO_NOT_COLLECT = 2;

struct qx_state_mem_area_t {
    qx_state_mem_area_t* next;
    uint8_t* gc_alloc_table_start;
    size_t gc_alloc_table_byte_len;
    uint8_t* gc_finaliser_table_start;
    uint8_t* gc_collect_table_start;
    uint8_t* gc_pool_start;
    uint8_t* gc_pool_end;
    size_t gc_last_free_atb_index;
    size_t gc_last_used_block;
};

struct qx_state_mem_t {
    qx_state_mem_area_t area;
    uint8_t* area_pool_min;
    uint8_t* area_pool_max;
    int gc_stack_overflow;
    size_t gc_block_stack[GC_MARK_STACK_SIZE];
    qx_state_mem_area_t* gc_area_stack[GC_MARK_STACK_SIZE];
    uint16_t gc_auto_collect_enabled;
    qx_state_mem_area_t* gc_last_free_area;
};

struct gc_info_t {
    size_t total;
    size_t used;
    size_t free;
    size_t max_free;
    size_t num_1block;
    size_t num_2block;
    size_t max_block;
    size_t max_new_split;
};

void gc_init(void* start, void* end);
void gc_add(void* start, void* end);
void gc_deinit();

void* gc_alloc(size_t n_bytes, unsigned alloc_flags);
void gc_free(void* ptr);
void* gc_realloc(void* ptr, size_t n_bytes, bool allow_move);

// Weak blocks: at most GC_WEAK_SLOTS blocks, each kept for an owner (a heap
// block) while the owner lives and memory is plentiful. One is taken only
// from free room, without a collection, from the pools' top end; a collection
// keeps it exactly while its owner is marked; freeing the owner frees it; an
// allocation that finds no room after a collection frees them all and tries
// again. It comes zeroed. What a weak block holds must be rebuildable from
// its owner, and it is never scanned.
constexpr size_t GC_WEAK_SLOTS = 4;
void* gc_weak_find(const void* owner);
void* gc_weak_alloc(const void* owner, size_t n_bytes);

void gc_collect_start();
void gc_collect_root(void** ptrs, size_t len);
void gc_collect_ptr(void* ptr);
void gc_collect_end();
void gc_sweep_all();

// The full collection: registers and stack, the state's extra roots, the
// subsystems' hooks (owned by the supervisor).
void gc_collect();

bool gc_is_locked();
bool gc_alloc_possible();
bool gc_ptr_on_heap(const void* ptr);
qx_state_mem_area_t* gc_get_ptr_area(const void* ptr);
void gc_info(gc_info_t* info);
// The most pool bytes the heap's areas together held since gc_init.
size_t gc_peak_pool_bytes();

// The largest block the port heap can still give (owned by the supervisor).
size_t gc_get_max_new_split();

// Scans the callee-saved registers and the machine stack up to the recorded top.
void gc_helper_collect_regs_and_stack();

// How many bytes of unused machine stack below the caller may be zeroed,
// at most `want`, keeping `margin` free below them.
size_t gc_helper_dead_stack_room(size_t want, size_t margin);

// Cleared between compiling code and running it: the compiler's dead frames
// lie where the program's will be built, and a word one of them left in a
// slot a program frame never writes would keep a dead object's memory once
// that memory is reused.
constexpr size_t GC_COMPILER_DEAD_STACK_BYTES = 4096;

// Zeroes up to `want` bytes of the unused machine stack right below the
// caller's frame. The scan cannot tell a live word from one a returned call
// left in a slot that a later frame does not write: frames built there after
// this start clean. In line, so that the array ends where the caller's next
// calls will put their frames.
__attribute__((always_inline)) inline void gc_helper_clear_dead_stack(size_t want) {
    volatile uintptr_t dead[gc_helper_dead_stack_room(want, 1024) / sizeof(uintptr_t) + 1];
    for (auto& w : dead) {
        w = 0;
    }
}
