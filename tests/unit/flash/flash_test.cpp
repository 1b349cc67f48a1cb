/*
 * The simulated flash: NOR rules through the flash map, the board's
 * partitions, counters, the power cut and persistence in the state directory.
 */
#include "sim/board/flash/sim_flash.h"
#include "zephyr/storage/flash_map.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

using namespace tn_sim_flash;

namespace {

// These tests drive the simulated chips through flash map calls on partitions 3, 4 and 5, and
// compare return codes, bytes and counters. The chips, their counters and the power state belong
// to the simulator and not to the fixture, so SetUp detaches any state directory, restores power
// and zeroes the counters before each test. Detached chips start out reading 0xFF, which the tests
// rely on for their first reads and writes. The helpers report failures with EXPECT and still
// return, so a test that needs a valid result has to assert it itself.
class Flash : public ::testing::Test {
protected:
    void SetUp() override
    {
        detach();
        restore_power();
        reset_counters();
    }
    void TearDown() override { detach(); }
    static const flash_area* area(uint8_t id)
    {
        const flash_area* fa = nullptr;
        // The id is printed as an int because a uint8_t would go to the stream as a character.
        EXPECT_EQ(flash_area_open(id, &fa), 0) << int(id);
        return fa;
    }
    static std::vector<uint8_t> read(const flash_area* fa, off_t off, size_t len)
    {
        // The buffer starts as zeros, so bytes expected to be 0xFF cannot match by accident when
        // the read delivers nothing.
        std::vector<uint8_t> b(len);
        EXPECT_EQ(flash_area_read(fa, off, b.data(), len), 0);
        return b;
    }
};

struct TempDir {
    std::string path;
    TempDir()
    {
        // mkdtemp replaces the XXXXXX in place, so it needs a writable string that it can change
        // before path takes the result.
        std::string t = (std::filesystem::temp_directory_path() / "flashtest.XXXXXX").string();
        path = mkdtemp(t.data());
    }
    ~TempDir() { std::filesystem::remove_all(path); }
};

TEST_F(Flash, PartitionsOfTheBoard)
{
    struct Want {
        uint8_t id;
        size_t size;
        bool qspi;
    };
    for (Want w : {Want{3, 8192, false}, Want{4, 0x8000, false}, Want{5, 0x200000, true}}) {
        const flash_area* fa = area(w.id);
        ASSERT_NE(fa, nullptr);
        EXPECT_EQ(fa->fa_size, w.size);
        const device* dev = flash_area_get_device(fa);
        // Partition 5 serves as the reference for its chip: the other two must report a different
        // device.
        EXPECT_EQ(dev == flash_area_get_device(area(5)), w.qspi);
        flash_pages_info info;
        // Offset 5000 lies in the second 4096-byte page, so the page found must start 4096 bytes
        // into the partition. This also requires the partition itself to start on a page boundary.
        ASSERT_EQ(flash_get_page_info_by_offs(dev, fa->fa_off + 5000, &info), 0);
        EXPECT_EQ(info.size, 4096u);
        EXPECT_EQ(size_t(info.start_offset), size_t(fa->fa_off + 4096));
        EXPECT_EQ(flash_get_parameters(dev)->erase_value, 0xFF);
        EXPECT_EQ(read(fa, 0, 16), std::vector<uint8_t>(16, 0xFF));
    }
    const flash_area* fa;
    // An unknown id yields -2, which is -ENOENT.
    EXPECT_EQ(flash_area_open(9, &fa), -2);
    // The two internal partitions do not overlap.
    const uint8_t zero[4] = {};
    // Bytes 8188 to 8191 are the last word of partition 3. If partition 4 started on them, its
    // first four bytes would read as zeros.
    ASSERT_EQ(flash_area_write(area(3), 8188, zero, 4), 0);
    EXPECT_EQ(read(area(4), 0, 4), std::vector<uint8_t>(4, 0xFF));
}

TEST_F(Flash, ProgrammingOnlyClearsBitsAndEraseSetsPages)
{
    const flash_area* fa = area(5);
    const uint8_t a[2] = {0xF0, 0x3C}, b[2] = {0x0F, 0x35};
    ASSERT_EQ(flash_area_write(fa, 4095, a, 2), 0);   // across a page end
    // Programming ANDs the new bytes into the old ones: 0xF0 & 0x0F gives 0x00, and 0x3C & 0x35
    // gives 0x34.
    ASSERT_EQ(flash_area_write(fa, 4095, b, 2), 0);
    EXPECT_EQ(read(fa, 4094, 4), (std::vector<uint8_t>{0xFF, 0x00, 0x34, 0xFF}));
    // Only the second page is erased, so byte 4096 returns to 0xFF while byte 4095, the last of
    // the first page, keeps its 0x00.
    ASSERT_EQ(flash_area_erase(fa, 4096, 4096), 0);
    EXPECT_EQ(read(fa, 4094, 4), (std::vector<uint8_t>{0xFF, 0x00, 0xFF, 0xFF}));
    ASSERT_EQ(flash_area_erase(fa, 0, 8192), 0);
    EXPECT_EQ(read(fa, 4094, 4), std::vector<uint8_t>(4, 0xFF));
}

TEST_F(Flash, BadRequestsAreRefused)
{
    const flash_area* q = area(5);
    const flash_area* nvm = area(3);
    uint8_t buf[8] = {};
    struct Case {
        const char* what;
        int got;
    };
    // The calls run in order while the array is being filled, so all results exist before the
    // first check. The write at 8190 would end at 8194 in a partition of 8192 bytes, and the last
    // two cases break the four-byte unit of the internal chip by offset and then by length.
    const Case cases[] = {
        {"erase not on a page", flash_area_erase(q, 100, 4096)},
        {"erase part of a page", flash_area_erase(q, 0, 100)},
        {"erase past the end", flash_area_erase(q, 0x200000 - 4096, 8192)},
        {"read past the end", flash_area_read(q, 0x200000 - 4, buf, 8)},
        {"write past the end", flash_area_write(nvm, 8190, buf, 4)},
        {"negative offset", flash_area_read(q, -1, buf, 1)},
        {"internal flash by halves", flash_area_write(nvm, 2, buf, 4)},
        {"internal flash odd length", flash_area_write(nvm, 0, buf, 3)},
    };
    // Each refusal is -22, which is -EINVAL.
    for (const Case& c : cases) EXPECT_EQ(c.got, -22) << c.what;
    EXPECT_EQ(counters(Chip::Qspi).programs + counters(Chip::Qspi).erases, 0u);
}

TEST_F(Flash, CountersFollowOperations)
{
    const flash_area* q = area(5);
    uint8_t buf[600] = {};
    // One call over three pages counts as three erases, whereas each write call below counts as
    // one program whatever its length.
    ASSERT_EQ(flash_area_erase(q, 0, 3 * 4096), 0);
    ASSERT_EQ(flash_area_write(q, 0, buf, 600), 0);
    ASSERT_EQ(flash_area_write(q, 600, buf, 10), 0);
    ASSERT_EQ(flash_area_read(q, 0, buf, 600), 0);
    Counters c = counters(Chip::Qspi);
    EXPECT_EQ(c.erases, 3u);
    EXPECT_EQ(c.programs, 2u);
    EXPECT_EQ(c.program_bytes, 610u);
    EXPECT_EQ(c.reads, 1u);
    EXPECT_EQ(counters(Chip::Internal).reads, 0u);
    reset_counters();
    EXPECT_EQ(counters(Chip::Qspi).erases, 0u);
}

TEST_F(Flash, PowerCutLeavesHalfAnOperationAndStopsEverything)
{
    const flash_area* q = area(5);
    const uint8_t zeros[8] = {};
    uint8_t buf[8];
    // The first two writes use up the count, so the third one, at offset 16, is the operation that
    // gets cut.
    cut_power_after(2);
    ASSERT_EQ(flash_area_write(q, 0, zeros, 8), 0);
    ASSERT_EQ(flash_area_read(q, 0, buf, 8), 0);   // reads use none of the count
    ASSERT_EQ(flash_area_write(q, 8, zeros, 8), 0);
    EXPECT_EQ(flash_area_write(q, 16, zeros, 8), -5);
    EXPECT_TRUE(power_is_cut());
    EXPECT_EQ(flash_area_read(q, 0, buf, 8), -5);
    EXPECT_EQ(flash_area_erase(q, 0, 4096), -5);
    // The cut reaches the internal chip too, although the interrupted write was on the other one.
    EXPECT_EQ(flash_area_write(area(3), 0, zeros, 4), -5);
    restore_power();
    // Half of the eight-byte write took effect: four bytes were programmed and four still read as
    // erased.
    EXPECT_EQ(read(q, 16, 8), (std::vector<uint8_t>{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));

    // A cut erase of one page erases its first half; of several pages, the first half of them.
    cut_power_after(0);
    EXPECT_EQ(flash_area_erase(q, 0, 4096), -5);
    restore_power();
    // These bytes were programmed to zero above, so 0xFF shows that the cut erase did reach the
    // start of the page.
    EXPECT_EQ(read(q, 0, 8), std::vector<uint8_t>(8, 0xFF));
    std::vector<uint8_t> page(4096, 0);
    // All four pages are zeroed first, so that whatever the next erase misses stays visible as
    // 0x00.
    for (off_t p = 0; p < 4; p++) ASSERT_EQ(flash_area_write(q, p * 4096, page.data(), 4096), 0);
    cut_power_after(0);
    EXPECT_EQ(flash_area_erase(q, 0, 4 * 4096), -5);
    restore_power();
    // The two bytes are the last of page 1 and the first of page 2, the border between the erased
    // half and the untouched half.
    EXPECT_EQ(read(q, 2 * 4096 - 1, 2), (std::vector<uint8_t>{0xFF, 0x00}));
}

TEST_F(Flash, ContentSurvivesReattachingTheStateDirectory)
{
    TempDir dir;
    ASSERT_TRUE(attach(dir.path));
    // Attaching creates both files at full chip size, before anything has been written.
    EXPECT_EQ(std::filesystem::file_size(dir.path + "/qspi-flash.bin"), 0x200000u);
    EXPECT_EQ(std::filesystem::file_size(dir.path + "/internal-flash.bin"), 0x100000u);
    EXPECT_EQ(read(area(5), 0x1FFFF0, 16), std::vector<uint8_t>(16, 0xFF));
    const uint8_t data[4] = {1, 2, 3, 4};
    // Offset 0x1FFFF0 is 16 bytes before the end of the partition, so the far end of the content
    // has to persist as well.
    ASSERT_EQ(flash_area_write(area(5), 0x1FFFF0, data, 4), 0);
    ASSERT_EQ(flash_area_write(area(3), 8, data, 4), 0);
    detach();
    EXPECT_EQ(read(area(5), 0x1FFFF0, 4), std::vector<uint8_t>(4, 0xFF));   // memory chips meanwhile
    ASSERT_TRUE(attach(dir.path));
    EXPECT_EQ(read(area(5), 0x1FFFF0, 4), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(read(area(3), 8, 4), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_FALSE(attach(dir.path + "/missing/deeper"));
}

}  // namespace
