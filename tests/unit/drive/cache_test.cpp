/*
 * The flash block device and its page cache against a model of the blocks:
 * reads always see the last write, raw flash holds exactly the model after a
 * flush, neighbours in a rewritten page survive, a failed flush keeps its
 * data and reports the failure, and the tick-driven flush gets data to flash.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "sim/board/flash/sim_flash.h"
#include "supervisor/port.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/flash.h"
#include "tests/unit/drive/drive_support.h"
#include "zephyr/kernel.h"
#include "zephyr/storage/flash_map.h"

namespace {

using namespace tn_sim_flash;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t bs = 512;
constexpr uint32_t blocks = drivetest::fs_blocks;

Bytes raw(uint32_t block, uint32_t count) {
    const flash_area* fa = nullptr;
    flash_area_open(5, &fa);
    Bytes b(size_t(count) * bs);
    EXPECT_EQ(flash_area_read(fa, off_t(block) * bs, b.data(), b.size()), 0);
    return b;
}

Bytes filled(uint32_t count, uint8_t value) {
    return Bytes(size_t(count) * bs, value);
}

Bytes random_blocks(std::mt19937& rng, uint32_t count) {
    Bytes b(size_t(count) * bs);
    for (auto& x : b) {
        x = uint8_t(rng());
    }
    return b;
}

class Cache : public ::testing::Test {
protected:
    void SetUp() override {
        restore_power();
        supervisor_flash_init();
        supervisor_flash_release_cache();
        detach();
        reset_counters();
    }
    void TearDown() override {
        restore_power();
        supervisor_flash_release_cache();
    }
    static uint32_t write(const Bytes& b, uint32_t block) {
        return supervisor_flash_write_blocks(b.data(), block, uint32_t(b.size() / bs));
    }
    static Bytes read(uint32_t block, uint32_t count) {
        Bytes b(size_t(count) * bs);
        EXPECT_EQ(supervisor_flash_read_blocks(b.data(), block, count), 0u) << block;
        return b;
    }
};

TEST_F(Cache, BlockRangeIsCheckedWithoutOverflow) {
    EXPECT_EQ(supervisor_flash_get_block_count(), blocks);
    EXPECT_EQ(supervisor_flash_get_block_size(), bs);
    struct Case {
        uint32_t block, count;
        bool ok;
    };
    Bytes buf(2 * bs, 0x5A);
    for (Case c : {Case{blocks - 1, 1, true}, Case{blocks, 1, false}, Case{blocks - 1, 2, false},
                   Case{0xFFFFFFFF, 2, false}, Case{0x80000000, 1, false}}) {
        EXPECT_EQ(supervisor_flash_write_blocks(buf.data(), c.block, c.count) == 0, c.ok) << c.block;
        EXPECT_EQ(supervisor_flash_read_blocks(buf.data(), c.block, c.count) == 0, c.ok) << c.block;
    }
}

// Random writes of runs of blocks (across page ends, onto erased and written
// flash, some all-erased content), reads, flushes and releases, in RAM mode
// and with the cache in the scratch page.
class CacheModel : public Cache, public ::testing::WithParamInterface<bool> {};

TEST_P(CacheModel, ReadsAndFlashFollowTheModel) {
    std::optional<drivetest::HeapHog> hog;
    if (GetParam()) {
        hog.emplace();
        ASSERT_EQ(port_malloc(8, false), nullptr);
    }
    std::mt19937 rng(GetParam() ? 7 : 11);
    const uint32_t span = 64;   // a few pages, so writes meet often
    Bytes model = filled(span, 0xFF);
    for (int step = 0; step < 400; step++) {
        uint32_t count = 1 + rng() % 12;
        uint32_t block = rng() % (span - count);
        switch (rng() % 8) {
            case 0:
                ASSERT_TRUE(port_internal_flash_flush());
                break;
            case 1:
                ASSERT_TRUE(supervisor_flash_release_cache());
                break;
            case 2:
                ASSERT_EQ(Bytes(model.begin() + block * bs, model.begin() + (block + count) * bs), read(block, count))
                    << step;
                break;
            default: {
                Bytes data = rng() % 6 == 0 ? filled(count, 0xFF) : random_blocks(rng, count);
                ASSERT_EQ(write(data, block), 0u) << step;
                std::copy(data.begin(), data.end(), model.begin() + block * bs);
            }
        }
    }
    ASSERT_TRUE(supervisor_flash_release_cache());
    EXPECT_TRUE(raw(0, span) == model);
    EXPECT_TRUE(read(0, span) == model);
}

INSTANTIATE_TEST_SUITE_P(Modes, CacheModel, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ScratchPage" : "Ram"; });

TEST_F(Cache, WriteToErasedFlashBypassesTheCache) {
    Bytes a = filled(1, 0x11), b = filled(1, 0x22);
    ASSERT_EQ(write(a, 3), 0u);
    ASSERT_EQ(write(b, 3), 0u);   // not erased: page 0 is now cached and dirty
    Counters before = counters(Chip::Qspi);
    ASSERT_EQ(write(a, 100), 0u);
    Counters after = counters(Chip::Qspi);
    EXPECT_EQ(after.erases, before.erases);
    EXPECT_EQ(after.programs, before.programs + 1);
    EXPECT_EQ(raw(100, 1), a);
    EXPECT_EQ(raw(3, 1), a) << "the cached page is still unflushed";
    EXPECT_EQ(read(3, 1), b);
}

TEST_F(Cache, RewritingACachedBlockCostsNoFlashAccessAndTheFlushKeepsNeighbours) {
    ASSERT_EQ(write(filled(2, 0x33), 8), 0u);
    ASSERT_EQ(write(filled(1, 0x44), 8), 0u);
    Counters before = counters(Chip::Qspi);
    ASSERT_EQ(write(filled(1, 0x55), 8), 0u);
    Counters after = counters(Chip::Qspi);
    EXPECT_EQ(after.programs, before.programs);
    EXPECT_EQ(after.erases, before.erases);
    ASSERT_TRUE(port_internal_flash_flush());
    Bytes want = filled(1, 0x55);
    Bytes neighbour = filled(1, 0x33);
    want.insert(want.end(), neighbour.begin(), neighbour.end());
    EXPECT_TRUE(raw(8, 2) == want);
    EXPECT_TRUE(raw(10, 6) == filled(6, 0xFF));
}

// The power goes after `cut` more flash operations while the cached page is
// written back: the flush reports the failure, keeps the data, and a later
// flush (power back) gets it to flash. Writes meanwhile report failure too.
class FailedFlush : public Cache, public ::testing::WithParamInterface<std::tuple<bool, int>> {};

TEST_P(FailedFlush, KeepsTheDataAndReportsIt) {
    auto [scratch, cut] = GetParam();
    std::optional<drivetest::HeapHog> hog;
    if (scratch) {
        hog.emplace();
        ASSERT_EQ(port_malloc(8, false), nullptr);
    }
    std::mt19937 rng(cut);
    Bytes old = random_blocks(rng, 8), fresh = random_blocks(rng, 3);
    ASSERT_EQ(write(old, 16), 0u);
    ASSERT_EQ(write(filled(1, 0x12), 41), 0u);
    ASSERT_EQ(write(fresh, 18), 0u);
    Bytes want = old;
    std::copy(fresh.begin(), fresh.end(), want.begin() + 2 * bs);
    cut_power_after(uint64_t(cut));
    EXPECT_FALSE(port_internal_flash_flush());
    EXPECT_NE(write(filled(1, 0), 40), 0u);
    EXPECT_NE(write(filled(1, 0), 41), 0u) << "a write that needs the cached page written back";
    restore_power();
    EXPECT_TRUE(read(16, 8) == want);
    ASSERT_TRUE(supervisor_flash_release_cache());
    EXPECT_TRUE(raw(16, 8) == want);
}

INSTANTIATE_TEST_SUITE_P(CutPoints, FailedFlush,
                         ::testing::Combine(::testing::Bool(), ::testing::Values(0, 1, 3, 5, 7)));

// The main thread and the USB thread write blocks of the same pages at once
// (each owns every fourth block); the mutex keeps the cache whole and no
// write is lost.
TEST_F(Cache, TwoThreadsWritingAtOnceLoseNothing) {
    const uint32_t span = 32;
    Bytes model = filled(span, 0xFF);
    auto writer = [&](uint32_t side) {
        std::mt19937 rng(side + 5);
        for (int i = 0; i < 300; i++) {
            uint32_t block = (rng() % (span / 4)) * 4 + side;
            Bytes data = random_blocks(rng, 1);
            ASSERT_EQ(supervisor_flash_write_blocks(data.data(), block, 1), 0u);
            std::copy(data.begin(), data.end(), model.begin() + block * bs);
            if (i % 50 == 0) {
                ASSERT_TRUE(port_internal_flash_flush());
            }
        }
    };
    std::thread usb(writer, 1);
    writer(0);
    usb.join();
    ASSERT_TRUE(supervisor_flash_release_cache());
    EXPECT_TRUE(raw(0, span) == model);
}

TEST_F(Cache, TheTickFlushesADirtyDevice) {
    port_init();
    Bytes a = filled(1, 0x66), b = filled(1, 0x77);
    ASSERT_EQ(write(a, 30), 0u);
    ASSERT_EQ(flash_write_blocks(nullptr, b.data(), 31, 1), 0);   // the virtual disk marks the device dirty
    ASSERT_EQ(raw(30, 1), a);
    for (int i = 0; i < 2000 && raw(30, 1) != b; i++) {
        background_callback_run_all();
        k_sleep(K_MSEC(10));
    }
    EXPECT_EQ(raw(30, 1), b);
}

}  // namespace
