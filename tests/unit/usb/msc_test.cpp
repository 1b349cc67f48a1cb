/*
 * The drive over USB: the SCSI command set against the virtual disk (its
 * synthesized boot record, blocks that match the firmware's own reads), the
 * host's writes seen by the firmware's FAT layer and checked by mtools and
 * fsck.fat, write protection and the LOCKED claim, auto-reload triggers, bad
 * requests, good answers to writes and syncs only once the data is on the
 * chip, and the host's commands against the firmware's own FAT calls
 * (the FAT layer's window refreshed by a write that covers it, host commands
 * held off while a FAT call runs, both at once for a while).
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

#include "extmod/vfs_fat.h"
#include "shared-module/storage/usb_drive.h"
#include "sim/board/flash/flash_chip.h"
#include "supervisor/shared/filesystem.h"
#include "supervisor/shared/flash.h"
#include "supervisor/shared/usb.h"
#include "usb_fixture.h"
#include "zephyr/storage/disk_access.h"

namespace {

using namespace usbtest;
namespace host = tn_usb_host;

constexpr uint32_t disk_blocks = 4089;  // the boot record and 4088 volume blocks

bytes whole_disk() {
    bytes all;
    for (uint32_t lba = 0; lba < disk_blocks; lba += 128) {
        uint16_t n = static_cast<uint16_t>(std::min<uint32_t>(128, disk_blocks - lba));
        auto part = host::read10(lba, n);
        EXPECT_TRUE(part.has_value()) << lba;
        if (!part) {
            return {};
        }
        all.insert(all.end(), part->begin(), part->end());
    }
    return all;
}

void save(const std::string& path, const bytes& b) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
}

bytes load_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(f), {});
}

// Writes back, block by block, what differs between the two images; the
// number of write commands sent.
int write_changes(const bytes& before, const bytes& after) {
    int commands = 0;
    for (uint32_t lba = 0; lba < disk_blocks; lba++) {
        size_t at = size_t(lba) * 512;
        if (!std::equal(before.begin() + at, before.begin() + at + 512, after.begin() + at)) {
            auto r = host::write10(lba, bytes(after.begin() + at, after.begin() + at + 512));
            EXPECT_TRUE(r && r->status == 0) << lba;
            commands++;
        }
    }
    return commands;
}

TEST(UsbDrive, TheHostSeesTheVirtualDisk) {
    on_fresh_board([] {
        start_board();
        plug_in();
        auto id = host::inquiry();
        ASSERT_TRUE(id.has_value());
        EXPECT_EQ(id->device_type, 0);
        EXPECT_TRUE(id->removable);
        EXPECT_EQ(id->vendor, "Zephyr");
        EXPECT_EQ(id->product, "FlashDisk");
        EXPECT_EQ(id->revision, "0.00");
        auto ready = host::test_unit_ready();
        ASSERT_TRUE(ready.has_value());
        EXPECT_EQ(ready->status, 0);
        auto cap = host::read_capacity();
        ASSERT_TRUE(cap.has_value());
        EXPECT_EQ(cap->first, disk_blocks);
        EXPECT_EQ(cap->second, 512u);
        EXPECT_EQ(host::write_protected(), false);
        EXPECT_EQ(host::prevent_removal(true)->status, 0);
        // Every block the host reads is the block the firmware reads.
        bytes disk = whole_disk();
        ASSERT_EQ(disk.size(), size_t(disk_blocks) * 512);
        bytes mine(disk.size());
        ASSERT_EQ(flash_read_blocks(nullptr, mine.data(), 0, disk_blocks), 0);
        EXPECT_TRUE(disk == mine);
        // The boot record leads mtools and fsck.fat to a clean volume.
        std::string dir = temp_dir();
        save(dir + "/disk.img", disk);
        save(dir + "/part.img", bytes(disk.begin() + 512, disk.end()));
        EXPECT_NE(run("mdir -/ -i " + dir + "/disk.img@@512 ::").find("code     py"), std::string::npos);
        int status = -1;
        std::string fsck = run("fsck.fat -n " + dir + "/part.img", &status);
        EXPECT_EQ(status, 0) << fsck;
        EXPECT_EQ(disk[450], 0x06);
        EXPECT_EQ(disk[510], 0x55);
        EXPECT_EQ(disk[511], 0xAA);
        run("rm -rf " + dir);
    });
}

TEST(UsbDrive, HostWritesReachTheFirmwareAndTriggerOneReloadEach) {
    on_fresh_board([] {
        start_board();
        plug_in();
        fs_user_mount_t* v = filesystem_zinnworth();
        // The firmware reads the root directory first, so its FAT window holds it.
        bool is_dir = false;
        uint32_t size = 0;
        uint64_t mtime = 0;
        ASSERT_EQ(supervisor_vfs_stat(v, "/code.py", &is_dir, &size, &mtime), FR_OK);
        EXPECT_EQ(supervisor_vfs_stat(v, "/hello.txt", &is_dir, &size, &mtime), FR_NO_FILE);

        std::string dir = temp_dir();
        bytes before = whole_disk();
        save(dir + "/disk.img", before);
        save(dir + "/hello.txt", bytes{'h', 'i', '!', '\n'});
        int status = -1;
        std::string out = run("mcopy -i " + dir + "/disk.img@@512 " + dir + "/hello.txt ::/hello.txt", &status);
        ASSERT_EQ(status, 0) << out;
        bytes after = load_file(dir + "/disk.img");
        int commands = write_changes(before, after);
        ASSERT_GT(commands, 0);
        // One write command and its sync each: one trigger, the suspend bit held and let go.
        EXPECT_EQ(reload_triggers, commands);
        EXPECT_EQ(usb_suspends, commands);
        EXPECT_EQ(usb_resumes, commands);
        // The firmware's view follows the host's write.
        ASSERT_EQ(supervisor_vfs_stat(v, "/hello.txt", &is_dir, &size, &mtime), FR_OK);
        EXPECT_EQ(size, 4u);
        supervisor_vfs_file_t f{};
        ASSERT_EQ(supervisor_vfs_open_file(v, "/hello.txt", SUPERVISOR_VFS_FILE_READ, 0, &f), FR_OK);
        char text[8] = {};
        uint32_t done = 0;
        EXPECT_EQ(supervisor_vfs_read_file(&f, text, sizeof text, &done), FR_OK);
        EXPECT_EQ(std::string(text, done), "hi!\n");
        supervisor_vfs_close_file(&f);
        // Reading back over USB and checking with fsck.fat.
        bytes again = whole_disk();
        EXPECT_TRUE(again == after);
        save(dir + "/part.img", bytes(again.begin() + 512, again.end()));
        std::string fsck = run("fsck.fat -n " + dir + "/part.img", &status);
        EXPECT_EQ(status, 0) << fsck;
        // A write to the volume's boot sector only (before the first FAT) triggers nothing.
        int triggers = reload_triggers;
        EXPECT_EQ(host::write10(1, bytes(after.begin() + 512, after.begin() + 1024))->status, 0);
        EXPECT_EQ(reload_triggers, triggers);
        // A write to the boot record is accepted and changes nothing.
        EXPECT_EQ(host::write10(0, bytes(512, 0xAB))->status, 0);
        EXPECT_EQ(*host::read10(0, 1), bytes(after.begin(), after.begin() + 512));
        run("rm -rf " + dir);
    });
}

struct protect_case {
    const char* name;
    bool python_writes;          // boot.py remounted the drive for Python
    bool python_holds_lock;      // a Python file is open for writing before the host looks
    bool want_protected;
};

class Protection : public ::testing::TestWithParam<protect_case> {};

TEST_P(Protection, TheHostSeesWriteProtectUnlessItHoldsTheClaim) {
    const protect_case& c = GetParam();
    on_fresh_board([&] {
        boot_choices b;
        b.python_writes = c.python_writes;
        start_board(b);
        fs_user_mount_t* v = filesystem_zinnworth();
        if (c.python_holds_lock) {
            filesystem_set_concurrent_write_protection(v, false);
            ASSERT_TRUE(blockdev_lock(v));
        }
        plug_in();
        EXPECT_EQ(host::write_protected(), c.want_protected);
        bytes block = *host::read10(2000, 1);
        auto r = host::write10(2000, bytes(512, 0x5A));
        ASSERT_TRUE(r.has_value());
        if (c.want_protected) {
            EXPECT_EQ(r->status, 2);
            EXPECT_EQ(r->sense_key, 7);  // data protect
            EXPECT_EQ(r->asc, 0x27);
            EXPECT_EQ(*host::read10(2000, 1), block);
            // The driver refuses on its own, without a status request first.
            EXPECT_EQ(disk_access_write("ZINNWORTH", bytes(512, 0x5A).data(), 2000, 1), -5);
            EXPECT_EQ(*host::read10(2000, 1), block);
            EXPECT_FALSE(usb_msc_holds_lock(v));
        } else {
            EXPECT_EQ(r->status, 0);
            EXPECT_EQ(*host::read10(2000, 1), bytes(512, 0x5A));
            // The claim is the driver's now: Python's writers are refused.
            EXPECT_TRUE(usb_msc_holds_lock(v));
            EXPECT_FALSE(filesystem_lock(v));
            usb_msc_release_zinnworth_lock();
            EXPECT_FALSE(usb_msc_holds_lock(v));
            EXPECT_TRUE(filesystem_lock(v));
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Usb, Protection,
                         ::testing::Values(protect_case{"HostWrites", false, false, false},
                                           protect_case{"PythonWrites", true, false, true},
                                           protect_case{"PythonHoldsTheClaim", false, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UsbDrive, MediumStatesAndBadRequests) {
    on_fresh_board([] {
        start_board();
        plug_in();
        fs_user_mount_t* v = filesystem_zinnworth();
        EXPECT_EQ(host::test_unit_ready()->status, 0);
        // Ejected, then loaded again.
        EXPECT_EQ(host::eject()->status, 0);
        auto gone = host::test_unit_ready();
        EXPECT_EQ(gone->status, 2);
        EXPECT_EQ(gone->sense_key, 2);
        EXPECT_EQ(gone->asc, 0x3A);
        EXPECT_EQ(host::load()->status, 0);
        EXPECT_EQ(host::test_unit_ready()->status, 0);
        // Past the end, and an unknown command.
        auto past = host::scsi(bytes{0x28, 0, 0, 0, 0x0F, 0xF9, 0, 0, 1, 0});
        EXPECT_EQ(past->status, 2);
        EXPECT_EQ(past->sense_key, 5);
        EXPECT_EQ(host::scsi(bytes{0xC7, 0, 0, 0, 0, 0})->sense_key, 5);
        // The disk driver itself refuses a read past the end with -EIO.
        bytes buf(512);
        EXPECT_EQ(disk_access_read("ZINNWORTH", buf.data(), disk_blocks, 1), -5);
        EXPECT_EQ(disk_access_read("ZINNWORTH", buf.data(), disk_blocks - 1, 1), 0);
        EXPECT_EQ(disk_access_ioctl("ZINNWORTH", 0x42, nullptr), -134);
        uint32_t sector_size = 0xFFFFFFFF;
        EXPECT_EQ(disk_access_ioctl("ZINNWORTH", DISK_IOCTL_GET_SECTOR_SIZE, &sector_size), 0);
        EXPECT_EQ(sector_size, 512u);
        // Switching the drive off after USB started: no medium, the claim given back.
        EXPECT_TRUE(usb_msc_holds_lock(v));
        usb_drive_set_enabled(false);
        EXPECT_FALSE(usb_msc_holds_lock(v));
        EXPECT_FALSE(v->blockdev.flags & VOLUME_FLAG_LOCKED);
        auto off = host::test_unit_ready();
        EXPECT_EQ(off->status, 2);
        EXPECT_EQ(off->asc, 0x3A);
        // Python writes now; the host gets the drive back as its writer.
        EXPECT_TRUE(filesystem_is_writable_by_python(v));
        usb_drive_set_enabled(true);
        EXPECT_EQ(host::write_protected(), false);
    });
}

// ---- what the host is told is on the flash ----

// The chip's own bytes of a disk block, past every cache.
bytes on_chip(uint32_t lba) {
    bytes b(512);
    EXPECT_EQ(tn_sim_flash::chip_read(tn_sim_flash::Chip::Qspi, size_t(lba - 1) * 512, b.data(), b.size()), 0);
    return b;
}

// Puts `data` into the flash cache as the firmware's own writes do, with no sync.
void firmware_writes(uint32_t lba, const bytes& data) {
    ASSERT_EQ(flash_write_blocks(nullptr, data.data(), lba, 1), 0);
}

std::optional<host::scsi_result> synchronize_cache() {
    return host::scsi(bytes{0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0});
}

struct durable_case {
    const char* name;
    bool host_writes;   // else the firmware left the data in the cache and the host only syncs
    bool power_fails;   // the write-back is cut
};

class Durable : public ::testing::TestWithParam<durable_case> {};

// A block that already holds data is rewritten through the page cache; a
// good answer to the write (which ends with a sync) or to SYNCHRONIZE CACHE
// means the chip holds it, and a write-back that fails is a medium error.
TEST_P(Durable, AGoodAnswerMeansTheDataIsOnTheChip) {
    const durable_case& c = GetParam();
    on_fresh_board([&] {
        start_board();
        plug_in();
        const uint32_t lba = disk_blocks - 1;
        ASSERT_EQ(host::write10(lba, bytes(512, 0xA5))->status, 0);
        bytes data(512);
        for (size_t i = 0; i < data.size(); i++) {
            data[i] = uint8_t(i * 7 + 3);
        }
        if (c.power_fails) {
            tn_sim_flash::cut_power_after(0);
        }
        if (!c.host_writes) {
            firmware_writes(lba, data);
        }
        auto r = c.host_writes ? host::write10(lba, data) : synchronize_cache();
        tn_sim_flash::restore_power();
        ASSERT_TRUE(r.has_value());
        if (c.power_fails) {
            EXPECT_EQ(r->status, 2);
            EXPECT_EQ(r->sense_key, 3);  // medium error
            EXPECT_EQ(r->asc, 0x0C);     // write error
            return;
        }
        EXPECT_EQ(r->status, 0);
        EXPECT_EQ(on_chip(lba), data);
    });
}

INSTANTIATE_TEST_SUITE_P(Usb, Durable,
                         ::testing::Values(durable_case{"Write", true, false},
                                           durable_case{"WriteWhoseWriteBackFails", true, true},
                                           durable_case{"SynchronizeCache", false, false},
                                           durable_case{"SynchronizeCacheWhoseWriteBackFails", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the host beside the firmware's FAT calls ----

bytes sectors_of(const bytes& disk, uint32_t lba, uint32_t count) {
    return bytes(disk.begin() + size_t(lba) * 512, disk.begin() + size_t(lba + count) * 512);
}

// The root directory sector that holds "code.py", where a look-up of it
// leaves the FAT layer's window.
uint32_t window_after_looking_up_code_py(fs_user_mount_t* v) {
    bool is_dir = false;
    uint32_t size = 0;
    uint64_t mtime = 0;
    EXPECT_EQ(supervisor_vfs_stat(v, "/code.py", &is_dir, &size, &mtime), FR_OK);
    return v->fatfs.winsect;
}

// mtools renames code.py on a copy of the disk; the host writes three
// sectors with the changed one first, in the middle or last. The firmware
// must then find the file under its new name, though its window held the
// old sector.
TEST(UsbDrive, AWriteCoveringTheFatWindowAnywhereRefreshesIt) {
    for (uint32_t at : {0u, 1u, 2u}) {
        on_fresh_board([&] {
            start_board();
            plug_in();
            fs_user_mount_t* v = filesystem_zinnworth();
            uint32_t window = window_after_looking_up_code_py(v);
            std::string dir = temp_dir();
            bytes before = whole_disk();
            save(dir + "/disk.img", before);
            int status = -1;
            std::string out = run("mren -i " + dir + "/disk.img@@512 ::/code.py ::/main.py", &status);
            ASSERT_EQ(status, 0) << out;
            bytes after = load_file(dir + "/disk.img");
            ASSERT_NE(sectors_of(before, window, 1), sectors_of(after, window, 1)) << "the entry is in the window";
            uint32_t first = window - at;
            EXPECT_EQ(host::write10(first, sectors_of(after, first, 3))->status, 0) << at;
            ASSERT_EQ(v->fatfs.winsect, window);
            bool is_dir = false;
            uint32_t size = 0;
            uint64_t mtime = 0;
            EXPECT_EQ(supervisor_vfs_stat(v, "/main.py", &is_dir, &size, &mtime), FR_OK) << at;
            EXPECT_EQ(supervisor_vfs_stat(v, "/code.py", &is_dir, &size, &mtime), FR_NO_FILE) << at;
            run("rm -rf " + dir);
        });
    }
}

// The firmware's main thread is held inside a FAT call (at a block it reads
// from the flash); a host command for the boot record, which needs no flash
// and so no flash lock, must still wait for the call to end.
std::atomic<bool> hold_main{false};
std::thread::id main_thread;
std::atomic<bool> host_done{false};
std::atomic<bool> host_done_inside_call{false};
std::atomic<bool> host_writes{true};
std::thread host_thread;

void host_command_during_the_call(tn_sim_flash::Chip, tn_sim_flash::Access, size_t) {
    if (std::this_thread::get_id() != main_thread || !hold_main.exchange(false)) {
        return;
    }
    host_thread = std::thread([] {
        bool ok = host_writes ? host::write10(0, bytes(512, 0))->status == 0 : host::read10(0, 1).has_value();
        EXPECT_TRUE(ok);
        host_done = true;
    });
    for (int i = 0; i < 30 && !host_done; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    host_done_inside_call = host_done.load();
}

// Reads every file of the default tree's root, so the flash is read.
void read_the_root_files(FATFS* fs) {
    for (const char* path : {"/code.py", "/settings.toml", "/sd/placeholder.txt"}) {
        FIL f{};
        BYTE buf[600];
        UINT done = 0;
        EXPECT_EQ(f_open(fs, &f, path, FA_READ), FR_OK) << path;
        EXPECT_EQ(f_read(&f, buf, sizeof buf, &done), FR_OK) << path;
        EXPECT_EQ(f_close(&f), FR_OK) << path;
    }
}

TEST(UsbDrive, HostCommandsWaitForTheFirmwaresFatCall) {
    for (bool writes : {true, false}) {
        on_fresh_board([&] {
            start_board();
            plug_in();
            filesystem_flush();   // nothing left in the flash cache: the files come from the chip
            host_writes = writes;
            main_thread = std::this_thread::get_id();
            hold_main = true;
            tn_sim_flash::on_access(host_command_during_the_call);
            read_the_root_files(&filesystem_zinnworth()->fatfs);
            tn_sim_flash::on_access(nullptr);
            ASSERT_TRUE(host_thread.joinable()) << "the calls read no block";
            host_thread.join();
            EXPECT_TRUE(host_done);
            EXPECT_FALSE(host_done_inside_call) << (writes ? "write" : "read");
        });
    }
}

// The host rewrites, over and over, runs of sectors around the one of the
// root directory that holds code.py, unchanged, while the firmware looks up
// and reads files in several directories: its window moves between that
// sector and others all the time. Every file must read as written, and the
// volume must check clean.
TEST(UsbDrive, HostWritesOverTheWindowWhileTheFirmwareReadsCorruptNothing) {
    on_fresh_board([] {
        boot_choices python_first;
        python_first.python_writes = true;
        start_board(python_first);
        fs_user_mount_t* v = filesystem_zinnworth();
        FATFS* fs = &v->fatfs;
        auto content = [](int i) { return bytes(700 + 137 * i, uint8_t('a' + i % 26)); };
        auto path_of = [](int i) { return "/d" + std::to_string(i % 4) + "/file" + std::to_string(i) + ".txt"; };
        const int files = 16;
        for (int d = 0; d < 4; d++) {
            ASSERT_EQ(f_mkdir(fs, ("/d" + std::to_string(d)).c_str()), FR_OK);
        }
        for (int i = 0; i < files; i++) {
            FIL f{};
            UINT done = 0;
            bytes data = content(i);
            ASSERT_EQ(f_open(fs, &f, path_of(i).c_str(), FA_WRITE | FA_CREATE_ALWAYS), FR_OK);
            ASSERT_EQ(f_write(&f, data.data(), UINT(data.size()), &done), FR_OK);
            ASSERT_EQ(f_close(&f), FR_OK);
        }
        filesystem_set_internal_writable_by_usb(true);
        plug_in();
        uint32_t window = window_after_looking_up_code_py(v);
        bytes snapshot = whole_disk();
        std::atomic<bool> stop{false};
        std::atomic<int> host_runs{0};
        std::thread host_side([&] {
            for (uint32_t round = 0; !stop; round++) {
                uint32_t first = window - round % 3;
                auto r = host::write10(first, sectors_of(snapshot, first, 3));
                EXPECT_TRUE(r && r->status == 0);
                host_runs++;
            }
        });
        auto read_back = [&](int i) {
            FIL f{};
            UINT done = 0;
            bytes want = content(i);
            bytes got(want.size() + 1);
            EXPECT_EQ(f_open(fs, &f, path_of(i).c_str(), FA_READ), FR_OK) << path_of(i);
            EXPECT_EQ(f_read(&f, got.data(), UINT(got.size()), &done), FR_OK) << path_of(i);
            f_close(&f);
            got.resize(done);
            EXPECT_EQ(got, want) << path_of(i);
        };
        // A loaded machine may start the host's thread late: the reads go on until it has
        // written a good number of times.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (int round = 0; (round < 40 || host_runs < 20) && std::chrono::steady_clock::now() < deadline &&
                            !::testing::Test::HasFailure();
             round++) {
            window_after_looking_up_code_py(v);
            for (int i = round % 3; i < files; i += 3) {
                read_back(i);
            }
        }
        stop = true;
        host_side.join();
        EXPECT_GT(host_runs, 0);
        bytes disk = whole_disk();
        EXPECT_TRUE(disk == snapshot) << "the firmware only reads, the host writes what was there";
        std::string dir = temp_dir();
        save(dir + "/part.img", bytes(disk.begin() + 512, disk.end()));
        int status = -1;
        std::string fsck = run("fsck.fat -n " + dir + "/part.img", &status);
        EXPECT_EQ(status, 0) << fsck;
        for (int i = 0; i < files; i++) {
            bytes want = content(i);
            EXPECT_EQ(run("mtype -i " + dir + "/part.img ::" + path_of(i)), std::string(want.begin(), want.end()))
                << i;
        }
        run("rm -rf " + dir);
    });
}

}  // namespace
