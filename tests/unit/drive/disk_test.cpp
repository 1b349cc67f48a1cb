/*
 * The virtual disk: the synthesized master boot record (checked by mtools,
 * which finds the volume through it, and by fsck.fat on the partition), the
 * block mapping behind it, its control operations and the disk callbacks.
 */
#include <gtest/gtest.h>

#include "extmod/vfs_fat.h"
#include "sim/board/flash/sim_flash.h"
#include "supervisor/shared/filesystem.h"
#include "supervisor/shared/flash.h"
#include "tests/unit/drive/drive_support.h"

namespace {

using namespace drivetest;
using Bytes = std::vector<uint8_t>;

// The tests share one simulated flash within a process, so each starts by restoring power before
// anything else: releasing the cache may write a dirty page back, which fails while a cut is in
// force.
class Disk : public ::testing::Test {
protected:
    void SetUp() override {
        tn_sim_flash::restore_power();
        supervisor_flash_init();
        supervisor_flash_release_cache();
        tn_sim_flash::detach();
    }
    // Reads as a host does, through the virtual disk: block 0 is the boot record and volume block
    // n appears at n + 1.
    static Bytes read(uint32_t block, uint32_t count) {
        Bytes b(size_t(count) * 512);
        EXPECT_EQ(flash_read_blocks(nullptr, b.data(), block, count), 0) << block;
        return b;
    }
};

TEST_F(Disk, BootRecordLeadsToTheVolume) {
    ASSERT_TRUE(filesystem_init(true, false));
    ASSERT_TRUE(filesystem_flush());
    TempDir tmp;
    Bytes disk = read(0, fs_blocks + 1);
    std::string image = tmp.file("disk.img");
    write_file(image, disk);
    std::string cfg = tmp.file("mtools.conf");
    write_file(cfg, Bytes{});
    {
        // With `partition=1` mtools has to follow the partition table, so a wrong start or type in
        // the record makes `minfo` fail.
        std::string text = "drive z: file=\"" + image + "\" partition=1\n";
        write_file(cfg, Bytes(text.begin(), text.end()));
    }
    // mtools finds the volume through the record's first partition.
    RunResult info = run("MTOOLSRC=" + quote(cfg) + " minfo z:");
    EXPECT_EQ(info.status, 0) << info.out;
    // The label is padded with spaces to the 11 characters of a FAT label field.
    for (const char* want : {"small size: 4088 sectors", "hidden sectors: 1", "disk label=\"ZINNWORTH  \""}) {
        EXPECT_NE(info.out.find(want), std::string::npos) << want << "\n" << info.out;
    }
    // `@@512` gives mtools the byte offset of the volume, which skips the record.
    RunResult dir = run("mdir -/ -i " + quote(image + "@@512") + " ::");
    EXPECT_NE(dir.out.find("code     py"), std::string::npos) << dir.out;
    std::string part = tmp.file("part.img");
    write_file(part, Bytes(disk.begin() + 512, disk.end()));
    EXPECT_EQ(fsck_problems(part), "");
    // The fields of the record itself, as given for hosts.
    EXPECT_EQ(Bytes(disk.begin(), disk.begin() + 446), Bytes(446, 0));
    // The last eight bytes are two little-endian numbers: start sector 1, matching the hidden
    // sectors above, and length 0x0FF8 = 4088, the size `minfo` reports. The three remaining
    // entries stay zero.
    Bytes entry{0x00, 0xFF, 0xFF, 0xFF, 0x06, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0xF8, 0x0F, 0, 0};
    EXPECT_EQ(Bytes(disk.begin() + 446, disk.begin() + 462), entry);
    EXPECT_EQ(Bytes(disk.begin() + 462, disk.begin() + 510), Bytes(48, 0));
    EXPECT_EQ(disk[510], 0x55);
    EXPECT_EQ(disk[511], 0xAA);
}

TEST_F(Disk, BlocksMapOneBehindTheRecord) {
    Bytes a(512, 0x21), b(1024, 0x42);
    ASSERT_EQ(flash_write_blocks(nullptr, a.data(), 1, 1), 0);
    // Covers the last two valid disk blocks, since the record shifts the highest address to
    // `fs_blocks`.
    ASSERT_EQ(flash_write_blocks(nullptr, b.data(), fs_blocks - 1, 2), 0);
    Bytes two = read(0, 2);
    EXPECT_EQ(Bytes(two.begin() + 512, two.end()), a);
    EXPECT_EQ(two[510], 0x55);
    Bytes fs(512);
    // Reads below the virtual disk, proving that disk block 1 is volume block 0.
    ASSERT_EQ(supervisor_flash_read_blocks(fs.data(), 0, 1), 0u);
    EXPECT_EQ(fs, a);
    EXPECT_EQ(read(fs_blocks - 1, 2), b);
    // Writes at block 0: one block is ignored, more fail without writing.
    EXPECT_EQ(flash_write_blocks(nullptr, b.data(), 0, 1), 0);
    // Had the second block of this request been written, the next read would find 0x42 instead of
    // 0x21.
    EXPECT_NE(flash_write_blocks(nullptr, b.data(), 0, 2), 0);
    EXPECT_EQ(read(1, 1), a);
    EXPECT_NE(flash_write_blocks(nullptr, b.data(), fs_blocks + 1, 1), 0);
    EXPECT_NE(flash_read_blocks(nullptr, b.data(), fs_blocks, 2), 0);
    // In 32 bits 0xFFFFFFFF + 2 wraps to 1, so a range check on the plain sum would let this
    // through.
    EXPECT_NE(flash_read_blocks(nullptr, b.data(), 0xFFFFFFFF, 2), 0);
}

TEST_F(Disk, ControlOperations) {
    struct Case {
        uint32_t op;
        bool known;
        uint32_t out;
    };
    for (Case c : {Case{BLOCKDEV_CTRL_INIT, true, 0}, Case{BLOCKDEV_CTRL_DEINIT, true, 0},
                   Case{BLOCKDEV_CTRL_SYNC, true, 0}, Case{BLOCKDEV_CTRL_COUNT, true, fs_blocks + 1},
                   Case{BLOCKDEV_CTRL_SIZE, true, 512}, Case{6, false, 0}, Case{0, false, 0}}) {
        // A non-zero start value shows that the result is written for every operation listed, and
        // set to 0 even for unknown ones.
        uint32_t out = 12345;
        EXPECT_EQ(flash_ioctl(nullptr, c.op, 0, &out), c.known) << c.op;
        EXPECT_EQ(out, c.out) << c.op;
    }
}

TEST_F(Disk, CallbacksReportStatusAndFailures) {
    fs_user_mount_t mount = {};
    supervisor_flash_init_vfs(&mount);
    LBA_t count = 0;
    ASSERT_EQ(disk_ioctl(&mount, GET_SECTOR_COUNT, &count), RES_OK);
    EXPECT_EQ(count, fs_blocks + 1);
    DSTATUS st = 0xFF;
    ASSERT_EQ(disk_ioctl(&mount, IOCTL_INIT, &st), RES_OK);
    EXPECT_EQ(st, 0);
    // Both settings together make the status report write protection; the direct `disk_write`
    // calls below still succeed.
    filesystem_set_concurrent_write_protection(&mount, true);
    filesystem_set_writable_by_usb(&mount, true);
    ASSERT_EQ(disk_ioctl(&mount, IOCTL_STATUS, &st), RES_OK);
    EXPECT_EQ(st, STA_PROTECT);
    EXPECT_EQ(disk_ioctl(nullptr, CTRL_SYNC, nullptr), RES_PARERR);
    EXPECT_EQ(disk_ioctl(&mount, CTRL_TRIM, nullptr), RES_PARERR);
    Bytes a(512, 0x13);
    ASSERT_EQ(disk_write(&mount, a.data(), 5, 1), RES_OK);
    // A write to erased flash bypasses the cache, so it takes a second one to leave a dirty page
    // for the sync to lose.
    ASSERT_EQ(disk_write(&mount, a.data(), 5, 1), RES_OK);   // now cached and dirty
    tn_sim_flash::cut_power_after(0);
    EXPECT_EQ(disk_ioctl(&mount, CTRL_SYNC, nullptr), RES_ERROR) << "a lost flush is not success";
    // Block 900 lies in another page than block 5, so this write cannot be absorbed by the cached
    // page and needs the flash.
    EXPECT_EQ(disk_write(&mount, a.data(), 900, 1), RES_ERROR);
    tn_sim_flash::restore_power();
    // The failed sync kept the page in the cache, so repeating it with power back succeeds.
    EXPECT_EQ(disk_ioctl(&mount, CTRL_SYNC, nullptr), RES_OK);
    Bytes back(512);
    ASSERT_EQ(disk_read(&mount, back.data(), 5, 1), RES_OK);
    EXPECT_EQ(back, a);
    EXPECT_EQ(disk_read(&mount, back.data(), fs_blocks + 1, 1), RES_ERROR);
}

}  // namespace
