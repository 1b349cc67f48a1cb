// Boundary-tag allocator. Every block has an 8-byte header {size of the
// previous physical block, own size | used bit}; sizes count payload bytes
// and are multiples of 8, so payloads stay 8-byte aligned. Free blocks hold
// the links of one free list in their payload. A pool ends in a zero-sized
// used block, so walks and coalescing stop there without bounds checks.
// Invariant: no two free blocks are physically adjacent (free coalesces).
#include "lib/tlsf/tlsf.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr size_t align = 8;
constexpr uint32_t used_bit = 1;

struct block_t {
    uint32_t prev_size;
    uint32_t size_flags;
};

struct free_links_t {
    block_t* next;
    block_t* prev;
};

constexpr size_t header = sizeof(block_t);
// A freed block keeps its two list links in the payload, so no payload may be smaller than they
// are: 16 bytes with 8-byte pointers, 8 with 4-byte ones.
constexpr size_t min_payload = (sizeof(free_links_t) + align - 1) & ~(align - 1);
static_assert(header % align == 0);

// Sits at the start of the memory given to tlsf_create_with_pool. `managed` sums the spans of the
// pools added, headers included, and may not pass max_bytes.
struct control_t {
    block_t* free_head;
    pool_t first_pool;
    size_t max_bytes;
    size_t managed;
};

size_t round_up(size_t n) {
    return (n + align - 1) & ~(align - 1);
}

size_t size_of(const block_t* b) {
    return b->size_flags & ~(align - 1);
}

bool is_used(const block_t* b) {
    return b->size_flags & used_bit;
}

void* payload(block_t* b) {
    return reinterpret_cast<uint8_t*>(b) + header;
}

block_t* block_of(void* p) {
    return reinterpret_cast<block_t*>(static_cast<uint8_t*>(p) - header);
}

block_t* next_phys(block_t* b) {
    return reinterpret_cast<block_t*>(static_cast<uint8_t*>(payload(b)) + size_of(b));
}

// Valid only when prev_size is not zero; a pool's first block has nothing before it.
block_t* prev_phys(block_t* b) {
    return reinterpret_cast<block_t*>(reinterpret_cast<uint8_t*>(b) - b->prev_size - header);
}

free_links_t* links(block_t* b) {
    return static_cast<free_links_t*>(payload(b));
}

// Also updates the copy of the size in the following header, which prev_phys relies on. The new
// size must therefore end exactly where a header is or is about to be.
void set_size(block_t* b, size_t size, bool used) {
    b->size_flags = static_cast<uint32_t>(size) | (used ? used_bit : 0);
    next_phys(b)->prev_size = static_cast<uint32_t>(size);
}

void list_insert(control_t* c, block_t* b) {
    links(b)->prev = nullptr;
    links(b)->next = c->free_head;
    if (c->free_head) {
        links(c->free_head)->prev = b;
    }
    c->free_head = b;
}

// Reads the links from the payload, so it must run before the caller of the allocator gets that
// memory.
void list_remove(control_t* c, block_t* b) {
    free_links_t* l = links(b);
    if (l->prev) {
        links(l->prev)->next = l->next;
    } else {
        c->free_head = l->next;
    }
    if (l->next) {
        links(l->next)->prev = l->prev;
    }
}

// Frees `b` (not on the list), merging it with free neighbours.
void release(control_t* c, block_t* b) {
    // The sentinel is marked used, so a merge forward never swallows the pool's end.
    block_t* next = next_phys(b);
    if (!is_used(next)) {
        list_remove(c, next);
        set_size(b, size_of(b) + header + size_of(next), false);
    }
    // Only a pool's first block has a zero prev_size: real blocks are never empty.
    if (b->prev_size != 0) {
        block_t* prev = prev_phys(b);
        if (!is_used(prev)) {
            list_remove(c, prev);
            set_size(prev, size_of(prev) + header + size_of(b), false);
            b = prev;
        }
    }
    set_size(b, size_of(b), false);
    list_insert(c, b);
}

// Cuts `b` (used, off the list) to `size`, freeing the tail when it can hold a block.
void trim(control_t* c, block_t* b, size_t size) {
    size_t have = size_of(b);
    // The tail needs a header and a minimal payload. With 16-byte links, cutting 64 to 24 passes
    // (64 >= 24 + 8 + 16) and leaves a 32-byte block; cutting 40 to 24 leaves the block whole.
    if (have < size + header + min_payload) {
        return;
    }
    set_size(b, size, true);
    block_t* rest = next_phys(b);
    set_size(rest, have - size - header, true);
    // Going through release merges the tail with a free block after it, as can happen when realloc
    // shrinks; `b` is marked used, so the tail does not merge back into it.
    release(c, rest);
}

// Zero means the request is too large. A request for 0 bytes still gets min_payload, so it yields
// a real block.
size_t request_size(size_t size) {
    if (size > UINT32_MAX / 2) {
        return 0;
    }
    size_t r = round_up(size);
    return r < min_payload ? min_payload : r;
}

}  // namespace

pool_t tlsf_add_pool(tlsf_t tlsf, void* mem, size_t bytes) {
    control_t* c = static_cast<control_t*>(tlsf);
    uintptr_t start = (reinterpret_cast<uintptr_t>(mem) + align - 1) & ~(align - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(mem) + bytes) & ~(align - 1);
    // The two headers are the first block's and the sentinel's.
    if (end <= start || end - start < 2 * header + min_payload) {
        return nullptr;
    }
    size_t span = end - start;
    if (c->managed + span > c->max_bytes) {
        return nullptr;
    }
    c->managed += span;
    block_t* first = reinterpret_cast<block_t*>(start);
    first->prev_size = 0;
    size_t size = span - 2 * header;
    // Starts out as a used block so that release can put it on the free list like any other; the
    // sentinel must be in place first, because release looks at it.
    first->size_flags = static_cast<uint32_t>(size) | used_bit;
    block_t* sentinel = next_phys(first);
    sentinel->prev_size = static_cast<uint32_t>(size);
    sentinel->size_flags = used_bit;
    release(c, first);
    return first;
}

tlsf_t tlsf_create_with_pool(void* mem, size_t bytes, size_t max_bytes) {
    size_t control = round_up(sizeof(control_t));
    uintptr_t base = (reinterpret_cast<uintptr_t>(mem) + align - 1) & ~(align - 1);
    // Counts the bytes lost to alignment as well as the control record, so the pool starts right
    // after the record.
    size_t skip = base - reinterpret_cast<uintptr_t>(mem) + control;
    if (bytes < skip) {
        return nullptr;
    }
    control_t* c = reinterpret_cast<control_t*>(base);
    *c = control_t{nullptr, nullptr, max_bytes, 0};
    c->first_pool = tlsf_add_pool(c, reinterpret_cast<uint8_t*>(mem) + skip, bytes - skip);
    return c->first_pool ? c : nullptr;
}

pool_t tlsf_get_pool(tlsf_t tlsf) {
    return static_cast<control_t*>(tlsf)->first_pool;
}

void* tlsf_malloc(tlsf_t tlsf, size_t size) {
    control_t* c = static_cast<control_t*>(tlsf);
    size_t want = request_size(size);
    if (want == 0) {
        return nullptr;
    }
    // First fit: the search takes the first block large enough, starting from the one freed last,
    // and its time grows with the length of the free list.
    for (block_t* b = c->free_head; b; b = links(b)->next) {
        if (size_of(b) >= want) {
            list_remove(c, b);
            set_size(b, size_of(b), true);
            trim(c, b, want);
            return payload(b);
        }
    }
    return nullptr;
}

void tlsf_free(tlsf_t tlsf, void* ptr) {
    if (ptr) {
        release(static_cast<control_t*>(tlsf), block_of(ptr));
    }
}

void* tlsf_realloc(tlsf_t tlsf, void* ptr, size_t size) {
    if (!ptr) {
        return tlsf_malloc(tlsf, size);
    }
    control_t* c = static_cast<control_t*>(tlsf);
    block_t* b = block_of(ptr);
    size_t want = request_size(size);
    // On this failure, as when no block is found below, the old block stays allocated and
    // unchanged.
    if (want == 0) {
        return nullptr;
    }
    block_t* next = next_phys(b);
    // Grows in place by absorbing a free block behind: 16 bytes followed by a free 32 give 16 + 8
    // + 32 = 56. The data does not move, and trim gives back the excess.
    if (want > size_of(b) && !is_used(next) && size_of(b) + header + size_of(next) >= want) {
        list_remove(c, next);
        set_size(b, size_of(b) + header + size_of(next), true);
    }
    if (want <= size_of(b)) {
        trim(c, b, want);
        return ptr;
    }
    void* moved = tlsf_malloc(tlsf, size);
    if (moved) {
        // This point is reached only when the old block is smaller than `want`, so its whole
        // payload fits in the new one.
        memcpy(moved, ptr, size_of(b));
        tlsf_free(tlsf, ptr);
    }
    return moved;
}

size_t tlsf_block_size(void* ptr) {
    return ptr ? size_of(block_of(ptr)) : 0;
}

size_t tlsf_fit_size(size_t block_size) {
    return block_size & ~(align - 1);
}

void tlsf_walk_pool(pool_t pool, tlsf_walker walker, void* user) {
    // The sentinel's zero size ends the walk. The step to the next block reads this header after
    // the callback returns, so the walker must not free or resize blocks.
    for (block_t* b = static_cast<block_t*>(pool); size_of(b) != 0; b = next_phys(b)) {
        walker(payload(b), size_of(b), is_used(b), user);
    }
}
