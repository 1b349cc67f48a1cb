// The region allocator against a model of its live blocks, and the kernel
// heap over it from several threads at once.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include "lib/tlsf/tlsf.h"
#include "zephyr/kernel.h"

namespace {

// What the test remembers of an allocation: the size it asked for and the byte it filled it with,
// which must still be there when the block is next touched.
struct live_block {
    size_t size;
    uint8_t fill;
};

// A size of zero holds trivially, without reading p.
bool holds(const uint8_t* p, size_t size, uint8_t fill) {
    for (size_t i = 0; i < size; i++) {
        if (p[i] != fill) {
            return false;
        }
    }
    return true;
}

// Walks the pool and adds up its unused blocks. The callback captures nothing and gets its totals
// through the user pointer; the block count goes out through blocks and the byte sum is returned.
size_t free_total(pool_t pool, size_t* blocks) {
    struct acc {
        size_t bytes = 0, blocks = 0;
    } a;
    tlsf_walk_pool(
        pool,
        [](void*, size_t size, bool used, void* user) {
            if (!used) {
                static_cast<acc*>(user)->bytes += size;
                static_cast<acc*>(user)->blocks++;
            }
        },
        &a);
    *blocks = a.blocks;
    return a.bytes;
}

// Plays 20000 random steps against a map of live blocks keyed by address. The fixed seed repeats
// the same sequence of draws, so a failure can be reproduced.
TEST(Tlsf, RandomUseKeepsBlocksDisjointAndIntactAndCoalescesBack) {
    alignas(8) static uint8_t region[64 * 1024];
    tlsf_t t = tlsf_create_with_pool(region, sizeof region, sizeof region);
    ASSERT_NE(t, nullptr);
    size_t blocks = 0;
    size_t initial = free_total(tlsf_get_pool(t), &blocks);
    ASSERT_EQ(blocks, 1u);

    std::mt19937 rng(7);
    std::map<uint8_t*, live_block> live;
    for (int step = 0; step < 20000; step++) {
        // 0 allocates, 1 frees and 2 resizes; with nothing live, the step allocates whatever was
        // drawn.
        int op = rng() % 3;
        if (op == 0 || live.empty()) {
            size_t size = rng() % 700;
            auto* p = static_cast<uint8_t*>(tlsf_malloc(t, size));
            // A full region is an expected outcome here, and the model stays as it was.
            if (!p) {
                continue;
            }
            ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
            ASSERT_GE(tlsf_block_size(p), size);
            uint8_t fill = static_cast<uint8_t>(rng());
            std::memset(p, fill, size);
            live[p] = {size, fill};
            continue;
        }
        auto it = std::next(live.begin(), static_cast<long>(rng() % live.size()));
        uint8_t* p = it->first;
        live_block b = it->second;
        ASSERT_TRUE(holds(p, b.size, b.fill));
        // The entry goes before the block is freed or resized, as its address may stop being
        // valid. The copy in b allows it to be put back.
        live.erase(it);
        if (op == 1) {
            tlsf_free(t, p);
            continue;
        }
        size_t size = rng() % 1400;
        auto* q = static_cast<uint8_t*>(tlsf_realloc(t, p, size));
        if (!q) {
            live[p] = b;  // a failed resize leaves the block as it was
            continue;
        }
        // Only the smaller of the two sizes is carried over: from 100 to 700 bytes, the first 100
        // are checked. The whole block is then refilled, because the grown part has no known
        // content.
        ASSERT_TRUE(holds(q, std::min(size, b.size), b.fill));
        std::memset(q, b.fill, size);
        live[q] = {size, b.fill};
    }
    // No two live blocks overlap.
    uint8_t* end = nullptr;
    // The map is ordered by address, so comparing each start with the end of the block before it
    // covers all pairs.
    for (auto& [p, b] : live) {
        ASSERT_GE(p, end);
        end = p + b.size;
    }
    for (auto& [p, b] : live) {
        tlsf_free(t, p);
    }
    // The same free total in a single block shows that the freed neighbours were merged again, not
    // merely released.
    EXPECT_EQ(free_total(tlsf_get_pool(t), &blocks), initial);
    EXPECT_EQ(blocks, 1u);
}

TEST(Tlsf, RefusesWhatCannotFit) {
    alignas(8) static uint8_t region[4096];
    EXPECT_EQ(tlsf_create_with_pool(region, 8, sizeof region), nullptr);
    tlsf_t t = tlsf_create_with_pool(region, sizeof region, sizeof region);
    ASSERT_NE(t, nullptr);
    // The allocator's own bookkeeping lives in the region too, so a request for its full size
    // cannot fit.
    EXPECT_EQ(tlsf_malloc(t, sizeof region), nullptr);
    // So close to the maximum that adding even 8 bytes would wrap round to 3, and a size check
    // made after such a sum would pass.
    EXPECT_EQ(tlsf_malloc(t, SIZE_MAX - 4), nullptr);
    // The cap on managed bytes holds for further pools.
    alignas(8) static uint8_t more[4096];
    EXPECT_EQ(tlsf_add_pool(t, more, sizeof more), nullptr);
}

// Four threads allocate and free on the shared heap, each filling its blocks with its own number,
// so a block handed to two threads can show up as a wrong byte.
TEST(KernelHeap, ThreadsShareItSafelyAndStatisticsBalance) {
    sys_memory_stats before;
    ASSERT_EQ(malloc_runtime_stats_get(&before), 0);
    std::vector<std::thread> workers;
    std::atomic<bool> corrupt{false};
    for (int w = 0; w < 4; w++) {
        workers.emplace_back([w, &corrupt] {
            std::mt19937 rng(w);
            std::vector<std::pair<uint8_t*, size_t>> mine;
            for (int i = 0; i < 4000; i++) {
                // A worker holds at most 16 blocks of up to 300 bytes, or 4800 bytes. At that
                // limit, or on the other half of the draws, it checks and frees its newest block.
                if (mine.size() < 16 && rng() % 2) {
                    size_t size = 1 + rng() % 300;
                    auto* p = static_cast<uint8_t*>(k_malloc(size));
                    if (p) {
                        std::memset(p, w, size);
                        mine.push_back({p, size});
                    }
                } else if (!mine.empty()) {
                    // The pair is copied, not referenced, so p and size remain usable after
                    // pop_back.
                    auto [p, size] = mine.back();
                    mine.pop_back();
                    if (!holds(p, size, static_cast<uint8_t>(w))) {
                        corrupt = true;
                    }
                    k_free(p);
                }
            }
            for (auto& [p, size] : mine) {
                k_free(p);
            }
        });
    }
    // The statistics are comparable only once all workers have stopped and returned their blocks.
    for (std::thread& t : workers) {
        t.join();
    }
    EXPECT_FALSE(corrupt);
    sys_memory_stats after;
    malloc_runtime_stats_get(&after);
    EXPECT_EQ(after.free_bytes, before.free_bytes);
    EXPECT_EQ(after.allocated_bytes, before.allocated_bytes);
    EXPECT_GT(after.max_allocated_bytes, 0u);
}

TEST(KernelHeap, ReallocKeepsContentAndHugeRequestsFail) {
    auto* p = static_cast<uint8_t*>(k_malloc(10));
    ASSERT_NE(p, nullptr);
    std::memcpy(p, "0123456789", 10);
    sys_memory_stats s;
    malloc_runtime_stats_get(&s);
    // Eight bytes more than everything free, so no arrangement of the heap could satisfy it.
    EXPECT_EQ(k_malloc(s.free_bytes + 8), nullptr);
    // From here on q owns the block and p must not be used; the first ten bytes have to survive
    // the growth.
    auto* q = static_cast<uint8_t*>(k_realloc(p, 5000));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(std::memcmp(q, "0123456789", 10), 0);
    k_free(q);
    // Freeing null has to be accepted and do nothing.
    k_free(nullptr);
}

}  // namespace
