// The collected heap's edge cases. Liveness tests use exact roots
// (gc_collect_start / gc_collect_root / gc_collect_end) so that stale words
// on the machine stack cannot keep anything alive by accident.
#include <gtest/gtest.h>

#include <cstring>

#include "core_fixture.h"
#include "py/misc.h"
#include "supervisor/shared/translate/translate.h"

namespace {

class Heap : public ::testing::Test {
protected:
    void SetUp() override { core_start(16 * 1024); }
    void TearDown() override {
        // Some tests stop the core themselves; a second stop is skipped when no heap is left.
        if (gc_alloc_possible()) {
            core_stop();
        }
    }
    // Bytes in use, counted in whole blocks, so tests compare differences and not the sizes they
    // asked for.
    static size_t used() {
        gc_info_t info;
        gc_info(&info);
        return info.used;
    }
    // A collection whose only roots are the given words.
    static void collect_with_roots(void** roots, size_t n) {
        // Start comes first and end last, as end does the freeing. The state record and the Python
        // stack are roots as well, even when no words are passed.
        gc_collect_start();
        gc_collect_root(roots, n);
        gc_collect_end();
    }
};

TEST_F(Heap, RequestsTakeWholeBlocks) {
    struct Case {
        size_t bytes;
        size_t blocks;
    };
    // The sizes sit on both sides of each block boundary: 16 bytes fit one block, 17 take two and
    // so count as 32 used.
    for (Case c : {Case{1, 1}, Case{16, 1}, Case{17, 2}, Case{32, 2}, Case{33, 3}}) {
        size_t before = used();
        void* p = gc_alloc(c.bytes, 0);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(used() - before, c.blocks * GC_BLOCK_BYTES) << c.bytes;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % GC_BLOCK_BYTES, 0u);
        gc_free(p);
    }
}

TEST_F(Heap, ZeroBytesGiveNullWithoutRaising) {
    // Starts out non-null, so the null checked below can only have come from m_malloc.
    void* p = &p;
    EXPECT_EQ(catch_raise([&] { p = m_malloc(0); }).type, nullptr);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(gc_alloc(0, 0), nullptr);
}

TEST_F(Heap, MemoryIsZeroedEvenWhenReused) {
    auto* p = static_cast<uint8_t*>(gc_alloc(48, 0));
    // Fills the block with a visible pattern, so leftovers would show if the next request gets the
    // same room.
    memset(p, 0xee, 48);
    gc_free(p);
    auto* q = static_cast<uint8_t*>(gc_alloc(48, 0));
    for (size_t i = 0; i < 48; ++i) {
        ASSERT_EQ(q[i], 0) << i;
    }
}

TEST_F(Heap, StructureWiderThanTheMarkStackSurvivesThroughRescan) {
    // 100 children, each holding a grandchild. Two-block children are queued:
    // marking the array overflows the 64-entry stack, so the grandchildren of
    // the children left unqueued are found only by the rescan. One-block
    // children are scanned as they are found.
    for (size_t child_bytes : {32u, 16u}) {
        // More children than the mark stack has entries, so it has to overflow.
        constexpr size_t N = 100;
        auto** parent = static_cast<void**>(gc_alloc(N * sizeof(void*), 0));
        for (size_t i = 0; i < N; ++i) {
            auto** child = static_cast<void**>(gc_alloc(child_bytes, 0));
            child[0] = gc_alloc(16, 0);
            // Each grandchild carries its index, so the check after the collection also notices
            // one that was freed and overwritten, not just a wrong total.
            static_cast<uint32_t*>(child[0])[1] = static_cast<uint32_t>(i);
            parent[i] = child;
        }
        void* garbage = gc_alloc(64, 0);
        ASSERT_NE(garbage, nullptr);
        // The 64 bytes of garbage are taken off, so the expected figure is what the parent alone
        // reaches.
        size_t live = used() - 64;
        void* root = parent;
        collect_with_roots(&root, 1);
        EXPECT_EQ(used(), live) << child_bytes;
        for (size_t i = 0; i < N; ++i) {
            auto** child = static_cast<void**>(parent[i]);
            EXPECT_EQ(static_cast<uint32_t*>(child[0])[1], i);
        }
        // With no roots the whole structure goes, and the next child size starts on an empty heap.
        collect_with_roots(nullptr, 0);
    }
}

TEST_F(Heap, SweepFreesExactlyTheUnreachedRunsWhateverTheirAlignment) {
    // Runs of 1 to 7 blocks start and end at every position within a table
    // byte; every other one is kept. The kept ones must come through whole,
    // and the freed space must be handed out again without touching them.
    constexpr size_t N = 40;
    auto** kept = static_cast<uint8_t**>(gc_alloc(N * sizeof(void*), 0));
    size_t kept_bytes = 0;
    for (size_t i = 0; i < 2 * N; ++i) {
        // Lengths cycle through 1 to 7 blocks: i = 6 gives 7 blocks and i = 7 gives 1 again.
        size_t bytes = (1 + i % 7) * GC_BLOCK_BYTES;
        // The runs are not scanned, so their fill bytes cannot pass for pointers. The kept array
        // is scanned, and it is the only thing holding the even runs.
        auto* p = static_cast<uint8_t*>(gc_alloc(bytes, GC_ALLOC_FLAG_DO_NOT_COLLECT));
        memset(p, static_cast<int>(i), bytes);
        if (i % 2 == 0) {
            kept[i / 2] = p;
            kept_bytes += bytes;
        }
    }
    void* root = kept;
    collect_with_roots(&root, 1);
    // The pointer array fills whole blocks with 4-byte or 8-byte pointers (160 or 320 bytes), so
    // no rounding is needed here.
    EXPECT_EQ(used(), N * sizeof(void*) + kept_bytes);
    for (size_t i = 1; i < 2 * N; i += 2) {
        size_t bytes = (1 + i % 7) * GC_BLOCK_BYTES;
        // Asks again for the sizes just freed and overwrites them. Had the sweep released part of
        // a kept run, its pattern would be damaged here.
        memset(gc_alloc(bytes, GC_ALLOC_FLAG_DO_NOT_COLLECT), 0xff, bytes);
    }
    for (size_t j = 0; j < N; ++j) {
        // kept[j] was run 2 * j, so its length follows from that index: j = 4 is run 8, which has
        // 1 + 8 % 7 = 2 blocks.
        size_t bytes = (1 + (2 * j) % 7) * GC_BLOCK_BYTES;
        for (size_t k = 0; k < bytes; ++k) {
            ASSERT_EQ(kept[j][k], static_cast<uint8_t>(2 * j)) << j;
        }
    }
}

TEST_F(Heap, OnlyAPointerToTheStartKeepsAnAllocation) {
    struct Case {
        size_t offset;
        bool kept;
    };
    // Offset 4 points inside the first block and 16 at the start of the second; neither counts as
    // a reference to the allocation.
    for (Case c : {Case{0, true}, Case{4, false}, Case{16, false}}) {
        size_t before = used();
        auto* p = static_cast<uint8_t*>(gc_alloc(32, 0));
        void* root = p + c.offset;
        collect_with_roots(&root, 1);
        EXPECT_EQ(used() - before, c.kept ? 32u : 0u) << c.offset;
        if (c.kept) {
            gc_free(p);
        }
    }
}

TEST_F(Heap, UnscannedBlocksHoldNoReferences) {
    auto** text = static_cast<void**>(gc_alloc(16, GC_ALLOC_FLAG_DO_NOT_COLLECT));
    text[0] = gc_alloc(16, 0);
    size_t before = used();
    void* root = text;
    collect_with_roots(&root, 1);
    // The inner block's address is stored only in unscanned memory, so its 16 bytes go while the
    // outer block stays.
    EXPECT_EQ(before - used(), 16u);
}

TEST_F(Heap, AddedAreasGoBackWhenEmptyTheFirstNever) {
    gc_info_t first;
    gc_info(&first);
    // More than the first area holds: the heap grows from the port heap.
    void* big = gc_alloc(first.total * 2, 0);
    ASSERT_NE(big, nullptr);
    // The added area is a single port block. Once the rootless collection empties it, it goes back
    // to the port heap, and the total returns to the first area's size.
    EXPECT_EQ(stub_port_live_blocks, 1u);
    EXPECT_TRUE(gc_ptr_on_heap(big));
    collect_with_roots(nullptr, 0);
    EXPECT_EQ(stub_port_live_blocks, 0u);
    gc_info_t after;
    gc_info(&after);
    EXPECT_EQ(after.total, first.total);
    EXPECT_TRUE(gc_alloc_possible());
}

TEST_F(Heap, GrowthFailsCleanlyWhenThePortHeapIsShort) {
    // The port heap now refuses any area big enough for the 64 KiB requests below.
    stub_port_largest_free = 1024;
    EXPECT_EQ(gc_alloc(64 * 1024, 0), nullptr);
    EXPECT_EQ(stub_port_live_blocks, 0u);
    raised_t e = catch_raise([] { m_malloc(64 * 1024); });
    EXPECT_EQ(e.type, &qx_type_MemoryError);
    // The message gives the requested size in bytes: 64 * 1024 = 65536.
    EXPECT_EQ(e.message, "memory allocation failed, allocating 65536 bytes");
}

TEST_F(Heap, WithoutAutoCollectionAFailedSearchGrowsAtOnce) {
    QX_STATE_MEM(gc_auto_collect_enabled) = 0;
    gc_info_t info;
    gc_info(&info);
    ASSERT_NE(gc_alloc(info.total * 2, 0), nullptr);
    EXPECT_EQ(stub_collections, 0u);
    // One port allocation and no collection show that the failed search went straight to growth.
    EXPECT_EQ(stub_port_mallocs, 1u);
}

TEST_F(Heap, ReallocGrowsAndShrinksInPlace) {
    auto* p = static_cast<uint8_t*>(gc_alloc(16, 0));
    p[0] = 7;
    // The last argument says whether the data may move. With false, the result is the same pointer
    // or null.
    EXPECT_EQ(gc_realloc(p, 64, false), p);
    EXPECT_EQ(p[0], 7);
    // The bytes gained by growing are zeroed, as in a fresh allocation.
    EXPECT_EQ(p[63], 0);
    size_t grown = used();
    EXPECT_EQ(gc_realloc(p, 20, false), p);
    // Shrinking from 64 to 20 bytes goes from four blocks to two, which gives 32 bytes back.
    EXPECT_EQ(grown - used(), 32u);
    // A neighbour in the way: no room to grow in place.
    void* wall = gc_alloc(16, 0);
    ASSERT_EQ(static_cast<uint8_t*>(wall), p + 32);
    // A refused growth leaves the old block valid, and the moving call below still uses it.
    EXPECT_EQ(gc_realloc(p, 64, false), nullptr);
    auto* moved = static_cast<uint8_t*>(gc_realloc(p, 64, true));
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, p);
    EXPECT_EQ(moved[0], 7);
}

TEST_F(Heap, MovingReallocKeepsTheFinaliser) {
    auto* p = static_cast<qx_obj_base_t*>(gc_alloc(16, GC_ALLOC_FLAG_HAS_FINALISER));
    p->type = &stub_type_with_del;
    // Takes the block right after p, so growing has to move the object.
    gc_alloc(16, 0);
    void* q = gc_realloc(p, 64, true);
    ASSERT_NE(q, p);
    collect_with_roots(nullptr, 0);
    // Exactly one call, on the new address: the finaliser moved with the data and did not run for
    // the old block.
    ASSERT_EQ(stub_finalised_count, 1u);
    EXPECT_EQ(stub_finalised[0], q);
}

TEST_F(Heap, FinaliserRunsAndCannotAllocate) {
    stub_finaliser_allocates = true;
    auto* p = static_cast<qx_obj_base_t*>(gc_alloc(16, GC_ALLOC_FLAG_HAS_FINALISER));
    p->type = &stub_type_with_del;
    auto* q = static_cast<qx_obj_base_t*>(gc_alloc(16, GC_ALLOC_FLAG_HAS_FINALISER));
    q->type = nullptr;  // never finished: no finaliser call
    size_t before = used();
    collect_with_roots(nullptr, 0);
    ASSERT_EQ(stub_finalised_count, 1u);
    EXPECT_EQ(stub_finalised[0], p);
    EXPECT_EQ(stub_finaliser_exc.type, &qx_type_MemoryError);
    // Its message needs the locked heap too, so the emergency exception carries none.
    EXPECT_EQ(stub_finaliser_exc.message, "");
    // Both 16-byte objects are freed, including the one whose finaliser was not called.
    EXPECT_EQ(before - used(), 32u);
}

TEST_F(Heap, DeinitRunsEveryFinaliser) {
    // Spread over many table words, the last one on the last block in use.
    for (size_t i = 0; i < 8; ++i) {
        // Gaps of 1, 8, 15 and so on up to 50 blocks put the objects at varied distances. With the
        // eight objects that makes 212 blocks, which fits the first area.
        gc_alloc((i * 7 + 1) * GC_BLOCK_BYTES, 0);
        static_cast<qx_obj_base_t*>(gc_alloc(16, GC_ALLOC_FLAG_HAS_FINALISER))->type = &stub_type_with_del;
    }
    // Stops the core inside the test to see its effect; TearDown then finds no heap and does
    // nothing.
    core_stop();
    EXPECT_EQ(stub_finalised_count, 8u);
    EXPECT_FALSE(gc_alloc_possible());
}

TEST_F(Heap, AllocationWithoutAHeapEntersSafeMode) {
    core_stop();
    // Cleared first, so the value checked below was written by this failure and not by an earlier
    // test.
    stub_saved_word = 0;
    size_t mallocs = stub_port_mallocs;
    EXPECT_TRUE(runs_into_reset([] { gc_alloc(16, 0); }));
    // The reason sits above the low byte of the saved word, with the fixed marker around it.
    EXPECT_EQ(stub_saved_word, 0xB70000D1u | (SAFE_MODE_GC_ALLOC_OUTSIDE_VM << 8));
    EXPECT_EQ(stub_port_mallocs, mallocs) << "no heap may be built behind the supervisor's back";
    EXPECT_EQ(stub_port_live_blocks, 0u);
}

TEST_F(Heap, StateRecordAndPythonStackAreRoots) {
    void* kept = gc_alloc(16, 0);
    QX_STATE_VM(qx_sys_argv_obj) = kept;
    auto** frame = reinterpret_cast<void**>(qx_state_ctx.thread.pystack_start);
    // Moves the stack position past its start, so the slot counts as in use. With 4-byte pointers,
    // frame[1] lies in these 8 bytes.
    QX_STATE_THREAD(pystack_cur) += 8;
    frame[1] = gc_alloc(32, 0);
    size_t before = used();
    collect_with_roots(nullptr, 0);
    EXPECT_EQ(used(), before);
}

TEST_F(Heap, FullCollectionSeesTheMachineStack) {
    // volatile makes the compiler store the address in the stack frame, where the full collection
    // can find it.
    volatile uintptr_t on_stack = reinterpret_cast<uintptr_t>(gc_alloc(48, 0));
    size_t before = used();
    gc_collect();
    EXPECT_EQ(used(), before);
    EXPECT_TRUE(gc_ptr_on_heap(reinterpret_cast<void*>(on_stack)));
}

}  // namespace

// Weak blocks: kept for a live owner, given back to an allocation that needs their room.
class WeakBlocks : public Heap {
protected:
    void* owner = nullptr;
    void SetUp() override {
        // The base set-up has to run first, because the owner is allocated from the heap it
        // creates.
        Heap::SetUp();
        owner = gc_alloc(64, 0);
    }
};

TEST_F(WeakBlocks, LiveExactlyAsLongAsTheirOwner) {
    size_t before = used();
    void* w = gc_weak_alloc(owner, 256);
    ASSERT_NE(w, nullptr);
    // The owner is the only root given. Its weak block survives through it, without a root of its
    // own.
    collect_with_roots(&owner, 1);
    EXPECT_EQ(gc_weak_find(owner), w);
    EXPECT_EQ(used() - before, 256u);
    collect_with_roots(nullptr, 0);
    EXPECT_EQ(gc_weak_find(owner), nullptr);
    EXPECT_EQ(used(), 0u);
}

TEST_F(WeakBlocks, FreeingTheOwnerFreesThem) {
    size_t before = used();
    ASSERT_NE(gc_weak_alloc(owner, 256), nullptr);
    gc_free(owner);
    EXPECT_EQ(gc_weak_find(owner), nullptr);
    // The starting figure already included the owner's 64 bytes, so they go as well as the weak
    // block's.
    EXPECT_EQ(used(), before - 64);
}

TEST_F(WeakBlocks, AreTakenFromFreeRoomWithoutACollection) {
    gc_info_t info;
    gc_info(&info);
    size_t collections = stub_collections;
    // One block more than all the free memory can never fit, so the request has to fail, and it
    // must do so without collecting.
    EXPECT_EQ(gc_weak_alloc(owner, info.free + GC_BLOCK_BYTES), nullptr);
    EXPECT_EQ(stub_collections, collections);
    EXPECT_EQ(gc_weak_alloc(&info, 16), nullptr);  // an owner off the heap
}

TEST_F(WeakBlocks, GiveTheirRoomToAnAllocationThatNeedsIt) {
    // No collection and no growth: the room can only come from the weak block.
    QX_STATE_MEM(gc_auto_collect_enabled) = 0;
    stub_port_largest_free = 0;
    gc_info_t info;
    gc_info(&info);
    // Half the free room in whole blocks. With 16016 bytes free this is 8000, which leaves 8016,
    // while the request below needs 8064 and so cannot fit beside the weak block.
    size_t half = info.free / 2 / GC_BLOCK_BYTES * GC_BLOCK_BYTES;
    ASSERT_NE(gc_weak_alloc(owner, half), nullptr);
    void* big = gc_alloc(half + 4 * GC_BLOCK_BYTES, 0);
    EXPECT_NE(big, nullptr);
    EXPECT_EQ(gc_weak_find(owner), nullptr);
}

TEST_F(WeakBlocks, BeyondTheSlotsTheOldestGoes) {
    // One owner more than there are slots, so the last weak block pushes out the first. The
    // fixture's own owner has no weak block here and takes no slot.
    void* owners[GC_WEAK_SLOTS + 1];
    for (void*& o : owners) {
        o = gc_alloc(16, 0);
        ASSERT_NE(gc_weak_alloc(o, 32), nullptr);
    }
    EXPECT_EQ(gc_weak_find(owners[0]), nullptr);
    for (size_t i = 1; i <= GC_WEAK_SLOTS; ++i) {
        EXPECT_NE(gc_weak_find(owners[i]), nullptr) << i;
    }
}
