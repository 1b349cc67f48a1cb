/*
 * The collected heap (see py/gc.h for the layout).
 *
 * Invariants:
 * - every allocation is a HEAD block followed by its TAIL blocks; only heads
 *   carry finaliser and collect bits that mean anything, and a free block's
 *   finaliser bit is clear (a free and a sweep clear it);
 * - gc_last_free_atb_index of an area is at or before its first free entry;
 * - a request size noted as finding no room in an area finds none there
 *   until a block of it is freed (every free and every sweep forgets it);
 * - gc_last_used_block bounds every block ever allocated since the last sweep;
 * - bit 0 of gc_lock_depth is set exactly while a collection runs; any
 *   non-zero value refuses allocation (so finalisers cannot allocate);
 * - gc_last_free_area is null whenever no heap exists (before the first
 *   gc_init and after gc_deinit), and allocating then selects safe mode
 *   instead of growing a heap nobody would return.
 * TN_GC_STRESS collects before every allocation and TN_GC_POISON fills freed
 * blocks, so that a missing root shows up as corrupted data at once.
 */
#include "py/gc.h"

#include <cstring>

#include "py/misc.h"
#include "py/obj.h"
#include "py/state.h"
#include "supervisor/port.h"
#include "supervisor/shared/safe_mode.h"

#ifndef TN_GC_POISON
#define TN_GC_POISON 0
#endif

// Finalisers are run by the runtime's call machinery.
void qx_load_method_maybe(qx_obj_t base, qstr attr, qx_obj_t* dest);
qx_obj_t qx_call_function_1_protected(qx_obj_t fun, qx_obj_t arg);

namespace {

constexpr size_t BLOCKS_PER_ATB = 4;
constexpr size_t BYTES_PER_ATB = BLOCKS_PER_ATB * GC_BLOCK_BYTES;

enum block_kind_t : uint8_t { AT_FREE = 0, AT_HEAD = 1, AT_TAIL = 2, AT_MARK = 3 };

typedef qx_state_mem_area_t area_t;

block_kind_t kind_of(const area_t* a, size_t b) {
    return static_cast<block_kind_t>((a->gc_alloc_table_start[b / BLOCKS_PER_ATB] >> (2 * (b % BLOCKS_PER_ATB))) & 3);
}
void set_kind(area_t* a, size_t b, block_kind_t k) {
    uint8_t& byte = a->gc_alloc_table_start[b / BLOCKS_PER_ATB];
    unsigned shift = 2 * (b % BLOCKS_PER_ATB);
    byte = static_cast<uint8_t>((byte & ~(3u << shift)) | (unsigned{k} << shift));
}

bool bit_get(const uint8_t* table, size_t b) {
    return (table[b / 8] >> (b % 8)) & 1;
}
void bit_put(uint8_t* table, size_t b, bool on) {
    uint8_t mask = static_cast<uint8_t>(1u << (b % 8));
    table[b / 8] = static_cast<uint8_t>(on ? table[b / 8] | mask : table[b / 8] & ~mask);
}

size_t total_blocks(const area_t* a) {
    return a->gc_alloc_table_byte_len * BLOCKS_PER_ATB;
}
uint8_t* block_ptr(const area_t* a, size_t b) {
    return a->gc_pool_start + b * GC_BLOCK_BYTES;
}
size_t block_of(const area_t* a, const void* p) {
    return static_cast<size_t>(static_cast<const uint8_t*>(p) - a->gc_pool_start) / GC_BLOCK_BYTES;
}

// Searches and counts read the allocation table 16 entries (a 32-bit word)
// at a time. In a word's match mask bit 2k is set when entry k is of the kind
// looked for; entries follow the table's byte order, so the board and the
// simulator, both little-endian, see block base + k in entry k.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);

constexpr size_t ENTRIES_PER_WORD = 16;
constexpr uint32_t ENTRY_LOW_BITS = 0x55555555;

uint32_t match_mask(uint32_t word, block_kind_t k) {
    word ^= k * ENTRY_LOW_BITS;  // the entries of kind k become 0
    return ~(word | (word >> 1)) & ENTRY_LOW_BITS;
}

// The table word at byte i, below the table's end; past it the entries read as MARK.
uint32_t table_word(const area_t* a, size_t i) {
    uint32_t word = UINT32_MAX;
    size_t left = a->gc_alloc_table_byte_len - i;
    // A constant size makes the copy of a whole word a single load.
    if (left >= sizeof word) {
        memcpy(&word, a->gc_alloc_table_start + i, sizeof word);
    } else {
        memcpy(&word, a->gc_alloc_table_start + i, left);
    }
    return word;
}

// How many entries of kind k (FREE or TAIL) follow in a row from block b on,
// counting no further than limit.
size_t count_kind(const area_t* a, size_t b, block_kind_t k, size_t limit) {
    size_t count = 0;
    size_t total = total_blocks(a);
    while (count < limit && b + count < total) {
        size_t at = b + count;
        size_t shift = 2 * (at % BLOCKS_PER_ATB);
        // Entries shifted in at the top read as no match, so the run stops at the word's end.
        uint32_t miss = ~(match_mask(table_word(a, at / BLOCKS_PER_ATB), k) >> shift) & ENTRY_LOW_BITS;
        size_t run = miss == 0 ? ENTRIES_PER_WORD : static_cast<size_t>(__builtin_ctz(miss)) / 2;
        count += run;
        if (run < ENTRIES_PER_WORD - shift / 2) {
            break;
        }
    }
    return QX_MIN(count, limit);
}

// Blocks of the allocation whose head is b.
size_t alloc_blocks(const area_t* a, size_t b) {
    return 1 + count_kind(a, b + 1, AT_TAIL, SIZE_MAX);
}

area_t* first_area() {
    return &QX_STATE_MEM(area);
}

void poison(void* p, size_t n_bytes) {
#if TN_GC_POISON
    constexpr uint8_t POISON_BYTE = 0xa5;
    memset(p, POISON_BYTE, n_bytes);
#else
    (void)p;
    (void)n_bytes;
#endif
}

// Blocks s..e become the kind whose four entries make the byte fill (0x00
// FREE, 0xaa TAIL): the bytes at the ends in part, those between whole.
void fill_entries(area_t* a, size_t s, size_t e, uint8_t fill) {
    uint8_t* table = a->gc_alloc_table_start;
    size_t first = s / BLOCKS_PER_ATB;
    size_t last = e / BLOCKS_PER_ATB;
    auto low = static_cast<uint8_t>(0xff << (2 * (s % BLOCKS_PER_ATB)));
    auto high = static_cast<uint8_t>(0xff >> (2 * (BLOCKS_PER_ATB - 1 - e % BLOCKS_PER_ATB)));
    if (first == last) {
        low &= high;
    } else {
        memset(table + first + 1, fill, last - first - 1);
        table[last] = static_cast<uint8_t>((table[last] & ~high) | (fill & high));
    }
    table[first] = static_cast<uint8_t>((table[first] & ~low) | (fill & low));
}

constexpr uint8_t FILL_FREE = 0x00;
constexpr uint8_t FILL_TAIL = 0xaa;

void free_blocks(area_t* a, size_t from, size_t count) {
    fill_entries(a, from, from + count - 1, FILL_FREE);
    poison(block_ptr(a, from), count * GC_BLOCK_BYTES);
}

// The smallest request each area is known to have no room for. Its hint lies
// at or before its first free entry, so a search that fails from the hint
// finds no run of that many blocks anywhere in the area, nor of more, until a
// block there is freed; later searches for as many skip the area. Kept beside
// the area records, whose layout is fixed, in a few slots chosen by address
// (a slot taken by another area only loses what it knew).
struct no_room_t {
    const area_t* area;
    size_t blocks;
};

constexpr size_t NO_ROOM_SLOTS = 8;
no_room_t no_room[NO_ROOM_SLOTS];

no_room_t& no_room_slot(const area_t* a) {
    return no_room[(reinterpret_cast<uintptr_t>(a) / alignof(area_t)) % NO_ROOM_SLOTS];
}

bool known_no_room(const area_t* a, size_t n) {
    const no_room_t& slot = no_room_slot(a);
    return slot.area == a && n >= slot.blocks;
}

void note_no_room(const area_t* a, size_t n) {
    no_room_slot(a) = {a, n};
}

void forget_no_room(const area_t* a) {
    no_room_t& slot = no_room_slot(a);
    if (slot.area == a) {
        slot.area = nullptr;
    }
}

// A free entry appeared in area a at block b: move the search hints back.
void note_free_at(area_t* a, size_t b) {
    forget_no_room(a);
    if (QX_STATE_MEM(gc_last_free_area) != a) {
        QX_STATE_MEM(gc_last_free_area) = first_area();
    }
    if (b / BLOCKS_PER_ATB < a->gc_last_free_atb_index) {
        a->gc_last_free_atb_index = b / BLOCKS_PER_ATB;
    }
}

void setup_area(area_t* a, uint8_t* start, uint8_t* end) {
    end = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(end) & ~uintptr_t{GC_BLOCK_BYTES - 1});
    QX_REQUIRE(end > start + 1);
    // Each table byte stands for 64 pool bits, its own 8 and 2 x 4 flag bits.
    size_t atb_len = (static_cast<size_t>(end - start - 1) * 8) / (BYTES_PER_ATB * 8 + 8 + 2 * BLOCKS_PER_ATB);
    size_t ftb_len = (BLOCKS_PER_ATB * atb_len + 7) / 8;
    a->next = nullptr;
    a->gc_alloc_table_byte_len = atb_len;
    a->gc_alloc_table_start = start;
    a->gc_finaliser_table_start = start + atb_len + 1;
    a->gc_collect_table_start = a->gc_finaliser_table_start + ftb_len;
    a->gc_pool_end = end;
    a->gc_pool_start = end - atb_len * BYTES_PER_ATB;
    QX_REQUIRE(atb_len > 0 && a->gc_collect_table_start + ftb_len <= a->gc_pool_start);
    memset(start, 0, static_cast<size_t>(a->gc_collect_table_start + ftb_len - start));
    a->gc_last_free_atb_index = 0;
    a->gc_last_used_block = 0;
    forget_no_room(a);
}

// Bytes of port heap an added area needs for n_blocks blocks, its tables and its record.
size_t compute_heap_size(size_t n_blocks) {
    size_t b = (n_blocks + 3) & ~size_t{3};
    size_t bytes = b * GC_BLOCK_BYTES + b / 4 + 2 * ((b + 7) / 8) + 68;
    return bytes & ~size_t{GC_BLOCK_BYTES - 1};
}

// Rare: kept out of line so the allocation path stays short.
[[gnu::noinline]] bool grow_heap(size_t n_blocks) {
    size_t need = compute_heap_size(n_blocks);
    size_t avail = gc_get_max_new_split();
    if (need > avail) {
        return false;
    }
    size_t heap_blocks = 0;
    for (const area_t* a = first_area(); a != nullptr; a = a->next) {
        heap_blocks += total_blocks(a);
    }
    size_t size = QX_MIN(QX_MAX(compute_heap_size(heap_blocks), need), avail);
    void* mem;
    while ((mem = port_malloc(size, false)) == nullptr) {
        if (size <= need) {
            return false;
        }
        size = QX_MAX(size / 2, need);
    }
    gc_add(mem, static_cast<uint8_t*>(mem) + size);
    return true;
}

// Bit 2k set when entries k .. k+n-1 are all free, from a free mask; each
// step joins windows of len and step <= len entries into one of len + step.
uint32_t free_windows(uint32_t free, size_t n) {
    for (size_t len = 1; len < n;) {
        size_t step = QX_MIN(len, n - len);
        free &= free >> (2 * step);
        len += step;
    }
    return free;
}

// A table word's free mask and the free entries in a row at its low and
// high ends (16 each when the word is wholly free).
struct free_runs_t {
    uint32_t free;
    size_t low;
    size_t high;
};

free_runs_t free_runs(uint32_t free) {
    uint32_t used = ~free & ENTRY_LOW_BITS;
    if (used == 0) {
        return {free, ENTRIES_PER_WORD, ENTRIES_PER_WORD};
    }
    return {free, static_cast<size_t>(__builtin_ctz(used)) / 2, static_cast<size_t>(__builtin_clz(used)) / 2};
}

// The lowest or the highest entry k of a word, not wholly free, from which
// n < 16 entries are free; false when there is none.
bool window_in(uint32_t free, size_t n, bool highest, size_t* k) {
    if (n >= ENTRIES_PER_WORD) {
        return false;
    }
    uint32_t windows = free_windows(free, n);
    if (windows == 0) {
        return false;
    }
    *k = static_cast<size_t>(highest ? 31 - __builtin_clz(windows) : __builtin_ctz(windows)) / 2;
    return true;
}

// The first run of n free blocks in area a, from its hint on, as its last
// block; false when none. It is the run an entry-by-entry count meets first:
// in each word a run ends earliest in the low free entries (joined to the
// count carried in), then inside the word, and the high free entries carry on.
bool scan_for_run(const area_t* a, size_t n, size_t* end_block) {
    size_t count = 0;
    size_t len = a->gc_alloc_table_byte_len;
    for (size_t i = a->gc_last_free_atb_index; i < len; i += sizeof(uint32_t)) {
        uint32_t free = match_mask(table_word(a, i), AT_FREE);
        if (free == 0) {
            count = 0;
            continue;
        }
        size_t base = i * BLOCKS_PER_ATB;
        if (n == 1) {
            *end_block = base + static_cast<size_t>(__builtin_ctz(free)) / 2;
            return true;
        }
        free_runs_t runs = free_runs(free);
        if (count + runs.low >= n) {
            *end_block = base + (n - count) - 1;
            return true;
        }
        if (runs.low == ENTRIES_PER_WORD) {
            count += ENTRIES_PER_WORD;
            continue;
        }
        size_t k;
        if (window_in(free, n, false, &k)) {
            *end_block = base + k + n - 1;
            return true;
        }
        count = runs.high;
    }
    return false;
}

// The search in one area, with the hint updates of a failed single-block search.
bool find_run(area_t* a, size_t n, size_t* end_block) {
    if (!known_no_room(a, n)) {
        if (scan_for_run(a, n, end_block)) {
            return true;
        }
        note_no_room(a, n);
    }
    if (n == 1) {
        a->gc_last_free_atb_index = (a->gc_alloc_table_byte_len + 1) / BLOCKS_PER_ATB;
    }
    return false;
}

void* take_run(area_t* a, size_t e, size_t n, unsigned flags) {
    size_t s = e + 1 - n;
    if (e > a->gc_last_used_block) {
        a->gc_last_used_block = e;
    }
    // The run is FREE (0): an OR writes the head, and the tails if any.
    a->gc_alloc_table_start[s / BLOCKS_PER_ATB] |= static_cast<uint8_t>(AT_HEAD << (2 * (s % BLOCKS_PER_ATB)));
    if (n > 1) {
        fill_entries(a, s + 1, e, FILL_TAIL);
    }
    uint8_t* p = block_ptr(a, s);
    // A constant size lets the one-block case clear in place.
    if (n == 1) {
        memset(p, 0, GC_BLOCK_BYTES);
    } else {
        memset(p, 0, n * GC_BLOCK_BYTES);
    }
    if ((flags & GC_ALLOC_FLAG_HAS_FINALISER) != 0) {
        bit_put(a->gc_finaliser_table_start, s, true);  // a free block's bit is already clear
    }
    bit_put(a->gc_collect_table_start, s, (flags & GC_ALLOC_FLAG_DO_NOT_COLLECT) == 0);
    return p;
}

void* search(size_t n, unsigned flags) {
    for (area_t* a = QX_STATE_MEM(gc_last_free_area); a != nullptr; a = a->next) {
        size_t e;
        if (find_run(a, n, &e)) {
            // The first free block was taken: the next one-block search starts past it.
            if (n == 1) {
                QX_STATE_MEM(gc_last_free_area) = a;
                a->gc_last_free_atb_index = (e + 1) / BLOCKS_PER_ATB;
            }
            return take_run(a, e, n, flags);
        }
    }
    return nullptr;
}

// Marking.
size_t mark_sp;
size_t peak_pool_bytes;

void note_pool_total() {
    size_t total = 0;
    for (const area_t* a = first_area(); a != nullptr; a = a->next) {
        total += static_cast<size_t>(a->gc_pool_end - a->gc_pool_start);
    }
    peak_pool_bytes = QX_MAX(peak_pool_bytes, total);
}

// The quick test for a candidate word, made in the scanning loops: most
// words are no pointer into the pools at all.
bool within_pools(const void* p) {
    auto* u = static_cast<const uint8_t*>(p);
    return u >= QX_STATE_MEM(area_pool_min) && u < QX_STATE_MEM(area_pool_max) &&
           (reinterpret_cast<uintptr_t>(u) & (GC_BLOCK_BYTES - 1)) == 0;
}

// Marks the allocation p (within the pools) points at, if any; true when it
// was newly marked and its contents are to be scanned (its area and head
// block given back).
bool mark_head(const void* p, area_t** area, size_t* block) {
    area_t* a = gc_get_ptr_area(p);
    if (a == nullptr) {
        return false;
    }
    size_t b = block_of(a, p);
    if (kind_of(a, b) != AT_HEAD) {
        return false;
    }
    set_kind(a, b, AT_MARK);
    *area = a;
    *block = b;
    return bit_get(a->gc_collect_table_start, b);
}

void push_for_scan(area_t* a, size_t b) {
    if (mark_sp == GC_MARK_STACK_SIZE) {
        QX_STATE_MEM(gc_stack_overflow) = 1;
        return;
    }
    QX_STATE_MEM(gc_area_stack)[mark_sp] = a;
    QX_STATE_MEM(gc_block_stack)[mark_sp] = b;
    ++mark_sp;
}

// Marks the allocation p (within the pools) points at, if any, and queues it for scanning. A
// one-block allocation (most objects: a str, a small tuple, a bound method)
// is scanned at once, its own finds queued: a list of many such objects then
// marks them all without filling the stack and forcing a rescan.
void mark_candidate(const void* p) {
    area_t* a;
    size_t b;
    if (!mark_head(p, &a, &b)) {
        return;
    }
    if (b + 1 < total_blocks(a) && kind_of(a, b + 1) == AT_TAIL) {
        push_for_scan(a, b);
        return;
    }
    auto* const* words = reinterpret_cast<void* const*>(block_ptr(a, b));
    for (size_t i = 0; i < GC_BLOCK_BYTES / sizeof(void*); ++i) {
        area_t* child_area;
        size_t child;
        if (within_pools(words[i]) && mark_head(words[i], &child_area, &child)) {
            push_for_scan(child_area, child);
        }
    }
}

void scan_block(const area_t* a, size_t b) {
    auto* const* words = reinterpret_cast<void* const*>(block_ptr(a, b));
    size_t n = alloc_blocks(a, b) * GC_BLOCK_BYTES / sizeof(void*);
    for (size_t i = 0; i < n; ++i) {
        if (within_pools(words[i])) {
            mark_candidate(words[i]);
        }
    }
}

void drain_mark_stack() {
    while (mark_sp > 0) {
        --mark_sp;
        scan_block(QX_STATE_MEM(gc_area_stack)[mark_sp], QX_STATE_MEM(gc_block_stack)[mark_sp]);
    }
}

// Whether any of the four entries of an allocation-table byte is a MARK (both bits set).
bool byte_has_mark(uint8_t byte) {
    return (byte & (byte >> 1) & 0x55) != 0;
}

void rescan_marked() {
    for (area_t* a = first_area(); a != nullptr; a = a->next) {
        for (size_t b = 0; b <= a->gc_last_used_block; ++b) {
            if (b % BLOCKS_PER_ATB == 0 && !byte_has_mark(a->gc_alloc_table_start[b / BLOCKS_PER_ATB])) {
                b += BLOCKS_PER_ATB - 1;
                continue;
            }
            if (kind_of(a, b) == AT_MARK && bit_get(a->gc_collect_table_start, b)) {
                scan_block(a, b);
                drain_mark_stack();
            }
        }
    }
}

// Calls the __del__ of the dead object at block b, if it has one, and clears its finaliser bit.
void run_finaliser(area_t* a, size_t b) {
    qx_obj_t obj = block_ptr(a, b);
    if (static_cast<qx_obj_base_t*>(obj)->type != nullptr) {
        qx_obj_t dest[2] = {nullptr, nullptr};
        qx_load_method_maybe(obj, QX_QSTR___del__, dest);
        if (dest[0] != nullptr) {
            qx_call_function_1_protected(dest[0], obj);
        }
    }
    bit_put(a->gc_finaliser_table_start, b, false);
}

// Few allocations have finalisers: the finaliser table is read 32 blocks
// (a word) at a time and only its set bits visited. A word read at the
// table's end runs into the collect table behind it; those bits stand for
// blocks past the last one in use and are never reached.
void run_finalisers(area_t* a) {
    const uint8_t* table = a->gc_finaliser_table_start;
    size_t last = a->gc_last_used_block;
    for (size_t i = 0; i * 8 <= last; i += sizeof(uint32_t)) {
        uint32_t bits;
        memcpy(&bits, table + i, sizeof bits);
        for (; bits != 0; bits &= bits - 1) {
            size_t b = i * 8 + static_cast<size_t>(__builtin_ctz(bits));
            if (b > last) {
                return;
            }
            // Asked again: a finaliser run before may have freed this one.
            if (bit_get(table, b) && kind_of(a, b) == AT_HEAD) {
                run_finaliser(a, b);
            }
        }
    }
}

// The sweep of one allocation-table byte, for both values of the carry "the
// entries before belong to an unmarked allocation": the byte afterwards (an
// unmarked head and its tails freed, a mark made a head again) and the carry
// out. A whole byte costs one look-up.
struct sweep_step_t {
    uint8_t byte;
    bool freeing;
};

struct sweep_table_t {
    sweep_step_t step[2][256];
};

constexpr sweep_table_t make_sweep_table() {
    sweep_table_t t{};
    for (unsigned carry = 0; carry < 2; ++carry) {
        for (unsigned byte = 0; byte < 256; ++byte) {
            bool freeing = carry != 0;
            unsigned out = 0;
            for (unsigned k = 0; k < BLOCKS_PER_ATB; ++k) {
                unsigned kind = (byte >> (2 * k)) & 3;
                unsigned now = AT_FREE;
                if (kind == AT_HEAD) {
                    freeing = true;
                } else if (kind == AT_MARK) {
                    freeing = false;
                    now = AT_HEAD;
                } else if (kind == AT_TAIL) {
                    now = freeing ? AT_FREE : AT_TAIL;
                } else {
                    freeing = false;
                }
                out |= now << (2 * k);
            }
            t.step[carry][byte] = {static_cast<uint8_t>(out), freeing};
        }
    }
    return t;
}

constexpr sweep_table_t SWEEP = make_sweep_table();

// Poisons the blocks of byte i that the sweep freed (entries in use before, free after).
void poison_freed(area_t* a, size_t i, unsigned before, unsigned after) {
    for (size_t k = 0; k < BLOCKS_PER_ATB; ++k) {
        if (((before >> (2 * k)) & 3) != AT_FREE && ((after >> (2 * k)) & 3) == AT_FREE) {
            poison(block_ptr(a, i * BLOCKS_PER_ATB + k), GC_BLOCK_BYTES);
        }
    }
}

// Frees unmarked allocations, unmarks the rest; answers whether any block is still in use.
bool free_unmarked(area_t* a) {
    uint8_t* table = a->gc_alloc_table_start;
    size_t last_byte = a->gc_last_used_block / BLOCKS_PER_ATB;
    size_t last_kept = SIZE_MAX;
    bool freeing = false;
    for (size_t i = 0; i <= last_byte; ++i) {
        unsigned before = table[i];
        sweep_step_t s = SWEEP.step[freeing][before];
        table[i] = s.byte;
        freeing = s.freeing;
        if (TN_GC_POISON && s.byte != before) {
            poison_freed(a, i, before, s.byte);
        }
        if (s.byte != 0) {
            last_kept = i;
        }
    }
    if (last_kept == SIZE_MAX) {
        a->gc_last_used_block = 0;
        return false;
    }
    // The highest entry still in use within that byte.
    unsigned top = (31 - static_cast<unsigned>(__builtin_clz(table[last_kept]))) / 2;
    a->gc_last_used_block = last_kept * BLOCKS_PER_ATB + top;
    return true;
}

void sweep() {
    for (area_t* a = first_area(); a != nullptr; a = a->next) {
        run_finalisers(a);
    }
    area_t* prev = nullptr;
    for (area_t* a = first_area(); a != nullptr;) {
        area_t* next = a->next;
        if (!free_unmarked(a) && prev != nullptr) {
            prev->next = next;
            port_free(a);
        } else {
            prev = a;
        }
        a = next;
    }
    QX_STATE_MEM(gc_last_free_area) = first_area();
    for (area_t* a = first_area(); a != nullptr; a = a->next) {
        a->gc_last_free_atb_index = 0;
    }
    memset(no_room, 0, sizeof no_room);
    QX_STATE_THREAD(gc_lock_depth) &= static_cast<uint16_t>(~1u);
}

void note_pool_range(const area_t* a) {
    if (QX_STATE_MEM(area_pool_min) == nullptr || a->gc_pool_start < QX_STATE_MEM(area_pool_min)) {
        QX_STATE_MEM(area_pool_min) = a->gc_pool_start;
    }
    if (a->gc_pool_end > QX_STATE_MEM(area_pool_max)) {
        QX_STATE_MEM(area_pool_max) = a->gc_pool_end;
    }
}

// A live allocation's head: area and block, or a fatal error.
area_t* head_of(const void* ptr, size_t* block) {
    area_t* a = gc_get_ptr_area(ptr);
    QX_REQUIRE(a != nullptr && (reinterpret_cast<uintptr_t>(ptr) & (GC_BLOCK_BYTES - 1)) == 0);
    *block = block_of(a, ptr);
    block_kind_t k = kind_of(a, *block);
    QX_REQUIRE(k == AT_HEAD || (k == AT_MARK && (QX_STATE_THREAD(gc_lock_depth) & 1)));
    return a;
}

// Weak blocks (see py/gc.h); the slot a new one takes when all are in use
// goes round.
struct weak_t {
    const void* owner;
    void* block;
};
weak_t weak[GC_WEAK_SLOTS];
size_t weak_next;

void free_weak(weak_t& w) {
    size_t b;
    area_t* a = head_of(w.block, &b);
    note_free_at(a, b);
    free_blocks(a, b, alloc_blocks(a, b));
    w = {};
}

void drop_weak_of(const void* owner) {
    for (weak_t& w : weak) {
        if (w.owner == owner) {
            free_weak(w);
        }
    }
}

bool drop_all_weak() {
    bool any = false;
    for (weak_t& w : weak) {
        if (w.block != nullptr) {
            free_weak(w);
            any = true;
        }
    }
    return any;
}

bool is_marked(const void* p) {
    area_t* a = gc_get_ptr_area(p);
    return a != nullptr && kind_of(a, block_of(a, p)) == AT_MARK;
}

// Before the sweep: a live owner's block stays, marked and not scanned.
void keep_weak() {
    for (weak_t& w : weak) {
        if (w.block == nullptr) {
            continue;
        }
        area_t* a;
        size_t b;
        if (is_marked(w.owner)) {
            mark_head(w.block, &a, &b);
        } else {
            w = {};
        }
    }
}

// The highest run of n free blocks in area a, as its last block; false when
// none. Word by word from the top, carrying the free run that starts just
// above the word: a run that reaches into that carry begins highest, then
// one inside the word (n < 16), whose highest window wins.
bool scan_top_for_run(const area_t* a, size_t n, size_t* end_block) {
    size_t above = 0;
    for (size_t i = a->gc_alloc_table_byte_len; i-- > 0;) {
        i -= i % sizeof(uint32_t);
        uint32_t free = match_mask(table_word(a, i), AT_FREE);
        if (free == 0) {
            above = 0;
            continue;
        }
        size_t base = i * BLOCKS_PER_ATB;
        free_runs_t runs = free_runs(free);
        if (above + runs.high >= n) {
            *end_block = base + ENTRIES_PER_WORD + above - 1;
            return true;
        }
        if (runs.high == ENTRIES_PER_WORD) {
            above += ENTRIES_PER_WORD;
            continue;
        }
        size_t k;
        if (window_in(free, n, true, &k)) {
            *end_block = base + k + n - 1;
            return true;
        }
        above = runs.low;
    }
    return false;
}

// From the top, so that a weak block seldom splits the room below it that
// ordinary allocations fill from the bottom.
void* search_top(size_t n) {
    for (area_t* a = first_area(); a != nullptr; a = a->next) {
        size_t e;
        if (scan_top_for_run(a, n, &e)) {
            return take_run(a, e, n, GC_ALLOC_FLAG_DO_NOT_COLLECT);
        }
    }
    return nullptr;
}

weak_t& weak_slot() {
    for (weak_t& w : weak) {
        if (w.block == nullptr) {
            return w;
        }
    }
    weak_t& w = weak[weak_next];
    weak_next = (weak_next + 1) % GC_WEAK_SLOTS;
    free_weak(w);
    return w;
}

}  // namespace

void gc_init(void* start, void* end) {
    area_t* a = first_area();
    setup_area(a, static_cast<uint8_t*>(start), static_cast<uint8_t*>(end));
    QX_STATE_MEM(area_pool_min) = a->gc_pool_start;
    QX_STATE_MEM(area_pool_max) = a->gc_pool_end;
    QX_STATE_THREAD(gc_lock_depth) = 0;
    QX_STATE_MEM(gc_last_free_area) = a;
    QX_STATE_MEM(gc_auto_collect_enabled) = 1;
    mark_sp = 0;
    peak_pool_bytes = 0;
    memset(weak, 0, sizeof weak);
    note_pool_total();
}

void gc_add(void* start, void* end) {
    auto* a = static_cast<area_t*>(start);
    setup_area(a, static_cast<uint8_t*>(start) + sizeof(area_t), static_cast<uint8_t*>(end));
    area_t* last = first_area();
    while (last->next != nullptr) {
        last = last->next;
    }
    last->next = a;
    note_pool_range(a);
    note_pool_total();
}

void gc_deinit() {
    gc_sweep_all();
    memset(weak, 0, sizeof weak);
    memset(first_area(), 0, sizeof(area_t));
    QX_STATE_MEM(gc_last_free_area) = nullptr;
    QX_STATE_MEM(area_pool_min) = nullptr;
    QX_STATE_MEM(area_pool_max) = nullptr;
}

bool gc_alloc_possible() {
    return QX_STATE_MEM(area).gc_pool_start != nullptr;
}

bool gc_is_locked() {
    return QX_STATE_THREAD(gc_lock_depth) != 0;
}

void* gc_alloc(size_t n_bytes, unsigned flags) {
    size_t n_blocks = (n_bytes + GC_BLOCK_BYTES - 1) / GC_BLOCK_BYTES;
    if (n_blocks == 0 || n_bytes > SIZE_MAX - GC_BLOCK_BYTES || gc_is_locked()) {
        return nullptr;
    }
    if (QX_STATE_MEM(gc_last_free_area) == nullptr) {
        reset_into_safe_mode(SAFE_MODE_GC_ALLOC_OUTSIDE_VM);
    }
    bool collected = !QX_STATE_MEM(gc_auto_collect_enabled);
#if TN_GC_STRESS
    if (!collected) {
        gc_collect();
        collected = true;
    }
#endif
    bool added = false;
    for (;;) {
        if (void* p = search(n_blocks, flags)) {
            return p;
        }
        if (!collected) {
            gc_collect();
            collected = true;
            continue;
        }
        if (drop_all_weak()) {
            continue;
        }
        if (added || !grow_heap(n_blocks)) {
            return nullptr;
        }
        added = true;
    }
}

void gc_free(void* ptr) {
    if (ptr == nullptr || (QX_STATE_THREAD(gc_lock_depth) >> 1) != 0) {
        return;
    }
    drop_weak_of(ptr);
    size_t b;
    area_t* a = head_of(ptr, &b);
    bit_put(a->gc_finaliser_table_start, b, false);
    note_free_at(a, b);
    free_blocks(a, b, alloc_blocks(a, b));
}

void* gc_realloc(void* ptr, size_t n_bytes, bool allow_move) {
    if (ptr == nullptr) {
        return gc_alloc(n_bytes, 0);
    }
    if (n_bytes == 0) {
        gc_free(ptr);
        return nullptr;
    }
    if (gc_is_locked() || n_bytes > SIZE_MAX - GC_BLOCK_BYTES) {
        return nullptr;
    }
    size_t b;
    area_t* a = head_of(ptr, &b);
    size_t want = (n_bytes + GC_BLOCK_BYTES - 1) / GC_BLOCK_BYTES;
    size_t have = alloc_blocks(a, b);
    if (want == have) {
        return ptr;
    }
    if (want < have) {
        free_blocks(a, b + want, have - want);
        note_free_at(a, b + want);
        return ptr;
    }
    if (count_kind(a, b + have, AT_FREE, want - have) == want - have) {
        fill_entries(a, b + have, b + want - 1, FILL_TAIL);
        if (b + want - 1 > a->gc_last_used_block) {
            a->gc_last_used_block = b + want - 1;
        }
        memset(block_ptr(a, b + have), 0, (want - have) * GC_BLOCK_BYTES);
        return ptr;
    }
    if (!allow_move) {
        return nullptr;
    }
    unsigned flags = (bit_get(a->gc_finaliser_table_start, b) ? GC_ALLOC_FLAG_HAS_FINALISER : 0) |
                     (bit_get(a->gc_collect_table_start, b) ? 0 : GC_ALLOC_FLAG_DO_NOT_COLLECT);
    void* fresh = gc_alloc(n_bytes, flags);
    if (fresh == nullptr) {
        return nullptr;
    }
    memcpy(fresh, ptr, have * GC_BLOCK_BYTES);
    gc_free(ptr);
    return fresh;
}

void* gc_weak_find(const void* owner) {
    for (const weak_t& w : weak) {
        if (w.owner == owner) {
            return w.block;
        }
    }
    return nullptr;
}

void* gc_weak_alloc(const void* owner, size_t n_bytes) {
    if (gc_is_locked() || !within_pools(owner) || n_bytes == 0 || n_bytes > SIZE_MAX - GC_BLOCK_BYTES) {
        return nullptr;
    }
    drop_weak_of(owner);
    weak_t& w = weak_slot();
    void* block = search_top((n_bytes + GC_BLOCK_BYTES - 1) / GC_BLOCK_BYTES);
    if (block != nullptr) {
        w = {owner, block};
    }
    return block;
}

void gc_collect_start() {
    QX_REQUIRE((QX_STATE_THREAD(gc_lock_depth) & 1) == 0);
    QX_STATE_THREAD(gc_lock_depth) |= 1;
    QX_STATE_MEM(gc_stack_overflow) = 0;
    mark_sp = 0;
    auto* thread = reinterpret_cast<uint8_t*>(&qx_state_ctx.thread);
    gc_collect_root(reinterpret_cast<void**>(thread + QX_STATE_THREAD_ROOT_START),
                    (sizeof(qx_state_thread_t) - QX_STATE_THREAD_ROOT_START) / sizeof(void*));
    gc_collect_root(reinterpret_cast<void**>(&qx_state_ctx.vm), QX_STATE_VM_ROOT_END / sizeof(void*));
    uint8_t* ps = QX_STATE_THREAD(pystack_start);
    if (ps != nullptr) {
        gc_collect_root(reinterpret_cast<void**>(ps),
                        static_cast<size_t>(QX_STATE_THREAD(pystack_cur) - ps) / sizeof(void*));
    }
}

// Roots may be machine-stack words, which the address sanitizer poisons in places.
__attribute__((no_sanitize_address)) void gc_collect_root(void** ptrs, size_t len) {
    for (size_t i = 0; i < len; ++i) {
        if (within_pools(ptrs[i])) {
            gc_collect_ptr(ptrs[i]);
        }
    }
}

void gc_collect_ptr(void* ptr) {
    if (within_pools(ptr)) {
        mark_candidate(ptr);
        drain_mark_stack();
    }
}

void gc_collect_end() {
    while (QX_STATE_MEM(gc_stack_overflow)) {
        QX_STATE_MEM(gc_stack_overflow) = 0;
        rescan_marked();
    }
    keep_weak();
    sweep();
}

void gc_sweep_all() {
    QX_REQUIRE((QX_STATE_THREAD(gc_lock_depth) & 1) == 0);
    QX_STATE_THREAD(gc_lock_depth) |= 1;
    sweep();
}

area_t* gc_get_ptr_area(const void* ptr) {
    auto* p = static_cast<const uint8_t*>(ptr);
    for (area_t* a = first_area(); a != nullptr; a = a->next) {
        if (a->gc_pool_start != nullptr && p >= a->gc_pool_start && p < a->gc_pool_end) {
            return a;
        }
    }
    return nullptr;
}

bool gc_ptr_on_heap(const void* ptr) {
    return gc_get_ptr_area(ptr) != nullptr;
}

size_t gc_peak_pool_bytes() {
    return peak_pool_bytes;
}

void gc_info(gc_info_t* info) {
    memset(info, 0, sizeof *info);
    for (const area_t* a = first_area(); a != nullptr && a->gc_pool_start != nullptr; a = a->next) {
        info->total += static_cast<size_t>(a->gc_pool_end - a->gc_pool_start);
        size_t run_free = 0;
        size_t b = 0;
        size_t n = total_blocks(a);
        while (b < n) {
            if (kind_of(a, b) == AT_FREE) {
                ++run_free;
                info->max_free = QX_MAX(info->max_free, run_free);
                info->free += GC_BLOCK_BYTES;
                ++b;
                continue;
            }
            run_free = 0;
            size_t len = alloc_blocks(a, b);
            info->used += len * GC_BLOCK_BYTES;
            info->num_1block += len == 1;
            info->num_2block += len == 2;
            info->max_block = QX_MAX(info->max_block, len);
            b += len;
        }
    }
    info->max_new_split = gc_get_max_new_split();
}
