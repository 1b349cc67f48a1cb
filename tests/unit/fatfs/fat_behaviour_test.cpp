/*
 * The FAT layer's own rules: names, errors, seeking, truncation, the current
 * directory, write protection, several volumes at once, and the volume the
 * board makes inside partition 1 of its disk.
 */
#include "tests/unit/fatfs/ramdisk.h"

#include "lib/fatfs/fat_internal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>

using namespace fattest;

namespace {

// A disk laid out as the board's: a partition table in sector 0 with one
// partition from sector 1 to the end, and the volume inside it.
struct BoardVolume {
    // One sector goes to the partition table, which leaves 4088 for the volume.
    RamDisk disk{4089};
    FATFS fs{};
    BoardVolume()
    {
        uint8_t* mbr = disk.bytes.data();
        // The first partition entry starts at byte 446. Its type is at offset 4, its first sector
        // at 8 and its sector count at 12.
        mbr[446 + 4] = 0x06;
        uint32_t lba = 1, n = disk.sectors() - 1;
        // The table stores little-endian numbers, which a plain copy gives on a little-endian
        // host.
        memcpy(mbr + 446 + 8, &lba, 4);
        memcpy(mbr + 446 + 12, &n, 4);
        mbr[510] = 0x55;
        mbr[511] = 0xAA;
        // The partition table has to be on the disk by now, since the volume is bound to partition
        // 1 and its place and size come from that entry. Formatting must then come before
        // mounting.
        f_volume_init(&fs, &disk, 1);
        BYTE work[512];
        // gtest's ASSERT macros cannot be used in a constructor, so a failure here is recorded and
        // the test carries on.
        EXPECT_EQ(f_mkfs(&fs, FM_ANY, 0, work, sizeof work), FR_OK);
        EXPECT_EQ(f_mount(&fs), FR_OK);
    }
    // The tests read an empty answer as a consistent volume.
    std::string problems() { return fsck_problems(disk, 1); }
};

class Fat : public ::testing::Test {
protected:
    // gtest builds a new fixture object for each test, so each one starts from a freshly formatted
    // volume.
    BoardVolume v;
    FATFS* fs = &v.fs;
};

std::set<std::string> names_in(FATFS* fs, const char* dir)
{
    // Reading ends at an empty name, which marks the end of the directory, but also at an error,
    // which therefore looks like a shorter listing.
    std::set<std::string> out;
    FF_DIR d;
    EXPECT_EQ(f_opendir(fs, &d, dir), FR_OK);
    FILINFO fi;
    while (f_readdir(&d, &fi) == FR_OK && fi.fname[0]) out.insert(fi.fname);
    f_closedir(&d);
    return out;
}

TEST_F(Fat, BoardVolumeIsFat12InsidePartitionOne)
{
    EXPECT_EQ(fs->fs_type, FS_FAT12);
    // volbase counts from the start of the disk, so 1 shows that the volume begins right after the
    // partition table.
    EXPECT_EQ(fs->volbase, 1u);
    EXPECT_EQ(v.problems(), "");
}

TEST_F(Fat, RenamingToAnotherCaseKeepsTheFile)
{
    struct Case {
        const char* from;
        const char* to;
    };
    for (Case c : {Case{"/Hello.txt", "/HELLO.TXT"}, Case{"/a long name.txt", "/A Long Name.TXT"},
                   Case{"/readme", "/ReadMe"}}) {
        ASSERT_EQ(write_file(fs, c.from, c.from), FR_OK);
        // Lookups ignore case, so the new name already finds the file itself. Rename must not take
        // that for a clash with another file.
        ASSERT_EQ(f_rename(fs, c.from, c.to), FR_OK) << c.from;
        EXPECT_EQ(read_file(fs, c.to), std::optional<std::string>(c.from)) << c.to;
        // The read above would succeed under either spelling. The listing shows that the stored
        // name really changed; c.to + 1 skips the slash.
        EXPECT_EQ(names_in(fs, "/").count(c.to + 1), 1u) << c.to;
        ASSERT_EQ(f_unlink(fs, c.to), FR_OK);
        // After one unlink nothing may remain, which would fail if the rename had left the old
        // entry behind.
        EXPECT_EQ(names_in(fs, "/"), std::set<std::string>{});
    }
    EXPECT_EQ(v.problems(), "");
}

TEST_F(Fat, LookupsIgnoreCaseInEveryAlphabet)
{
    ASSERT_EQ(write_file(fs, "/Ünïcödé файл Ωμέγα.txt", "x"), FR_OK);
    ASSERT_EQ(write_file(fs, "/short.txt", "y"), FR_OK);
    EXPECT_EQ(read_file(fs, "/üNÏCÖDÉ ФАЙЛ ωΜΈΓΑ.TXT"), std::optional<std::string>("x"));
    EXPECT_EQ(read_file(fs, "/SHORT.TXT"), std::optional<std::string>("y"));
    // Matching ignores case, but the listing keeps the spelling used at creation.
    EXPECT_EQ(names_in(fs, "/"), (std::set<std::string>{"Ünïcödé файл Ωμέγα.txt", "short.txt"}));
}

TEST_F(Fat, ErrorsAreReported)
{
    ASSERT_EQ(f_mkdir(fs, "/d"), FR_OK);
    ASSERT_EQ(write_file(fs, "/d/f", "data"), FR_OK);
    FIL f;
    struct Case {
        const char* what;
        FRESULT got;
        FRESULT want;
    };
    // The calls run while the array is being filled, from top to bottom. The entries rely on /d
    // and /d/f being there, and since each call is refused, the tree stays as it was for the next
    // one. That is also why one FIL can serve them all.
    const Case cases[] = {
        {"open missing", f_open(fs, &f, "/missing", FA_READ), FR_NO_FILE},
        {"open in missing dir", f_open(fs, &f, "/nodir/x", FA_READ), FR_NO_PATH},
        {"path through a file", f_open(fs, &f, "/d/f/x", FA_READ), FR_NO_PATH},
        {"open a directory", f_open(fs, &f, "/d", FA_READ), FR_NO_FILE},
        {"create a directory's name", f_open(fs, &f, "/d", FA_WRITE | FA_CREATE_ALWAYS), FR_DENIED},
        {"create new existing", f_open(fs, &f, "/d/f", FA_WRITE | FA_CREATE_NEW), FR_EXIST},
        {"mkdir existing", f_mkdir(fs, "/d"), FR_EXIST},
        {"unlink non-empty dir", f_unlink(fs, "/d"), FR_DENIED},
        {"rename onto existing", f_rename(fs, "/d/f", "/d"), FR_EXIST},
        {"move dir below itself", f_rename(fs, "/d", "/d/sub"), FR_INVALID_NAME},
        {"star", f_open(fs, &f, "/a*b", FA_WRITE | FA_CREATE_ALWAYS), FR_INVALID_NAME},
        {"question", f_mkdir(fs, "/a?b"), FR_INVALID_NAME},
        {"control", f_mkdir(fs, "/a\x01"), FR_INVALID_NAME},
        {"bad utf-8", f_mkdir(fs, "/a\xC3"), FR_INVALID_NAME},
        {"only dots", f_mkdir(fs, "/..."), FR_INVALID_NAME},
        {"too long", f_mkdir(fs, ("/" + std::string(256, 'n')).c_str()), FR_INVALID_NAME},
        {"stat root", f_stat(fs, "/", nullptr), FR_INVALID_NAME},
        {"unlink missing", f_unlink(fs, "/d/none"), FR_NO_FILE},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    ASSERT_EQ(f_open(fs, &f, "/d/f", FA_READ), FR_OK);
    UINT bw;
    EXPECT_EQ(f_write(&f, "x", 1, &bw), FR_DENIED);
    EXPECT_EQ(f_truncate(&f), FR_DENIED);
    ASSERT_EQ(f_close(&f), FR_OK);
    // The first close retires the handle, so a second one is refused instead of acting on the file
    // again.
    EXPECT_EQ(f_close(&f), FR_INVALID_OBJECT);
    // 255 characters is the longest name allowed; the table above shows 256 refused.
    EXPECT_EQ(f_mkdir(fs, ("/" + std::string(255, 'n')).c_str()), FR_OK);
    EXPECT_EQ(v.problems(), "");
}

TEST_F(Fat, SeekPastTheEndWritesZerosAndTruncateFrees)
{
    // Kept so that the end of the test can show that no cluster was lost.
    DWORD free0;
    ASSERT_EQ(f_getfree(fs, &free0), FR_OK);
    // Leave old data behind in free clusters first.
    ASSERT_EQ(write_file(fs, "/old", pattern(20000, 5)), FR_OK);
    ASSERT_EQ(f_unlink(fs, "/old"), FR_OK);
    FIL f;
    ASSERT_EQ(f_open(fs, &f, "/gap", FA_WRITE | FA_READ | FA_CREATE_ALWAYS), FR_OK);
    UINT n;
    ASSERT_EQ(f_write(&f, "head", 4, &n), FR_OK);
    // The file is 4 bytes long here, so the seek extends it and bytes 4 to 9999 become a gap.
    ASSERT_EQ(f_lseek(&f, 10000), FR_OK);
    ASSERT_EQ(f_write(&f, "tail", 4, &n), FR_OK);
    ASSERT_EQ(f_lseek(&f, 6000), FR_OK);
    // Truncation cuts at the current position, which drops everything from 6000 on, "tail"
    // included.
    ASSERT_EQ(f_truncate(&f), FR_OK);
    ASSERT_EQ(f_close(&f), FR_OK);
    // 4 bytes of "head" and 5996 zeros make 6000. The gap may lie in clusters that held /old, so
    // the zeros must actually have been written.
    EXPECT_EQ(read_file(fs, "/gap"), std::optional<std::string>("head" + std::string(5996, '\0')));
    ASSERT_EQ(f_open(fs, &f, "/gap", FA_WRITE | FA_OPEN_APPEND), FR_OK);
    EXPECT_EQ(f_tell(&f), 6000u);
    ASSERT_EQ(f_write(&f, "!", 1, &n), FR_OK);
    ASSERT_EQ(f_close(&f), FR_OK);
    EXPECT_EQ(read_file(fs, "/gap")->size(), 6001u);
    // A read-only file cannot grow by seeking.
    ASSERT_EQ(f_open(fs, &f, "/gap", FA_READ), FR_OK);
    // The seek succeeds but stops at the end of the file, 6001, instead of failing.
    ASSERT_EQ(f_lseek(&f, 99999), FR_OK);
    EXPECT_EQ(f_tell(&f), 6001u);
    f_close(&f);
    ASSERT_EQ(f_unlink(fs, "/gap"), FR_OK);
    DWORD free1;
    ASSERT_EQ(f_getfree(fs, &free1), FR_OK);
    // Equal counts mean that truncating and unlinking released each cluster that the gap had
    // claimed.
    EXPECT_EQ(free1, free0);
    EXPECT_EQ(v.problems(), "");
}

TEST_F(Fat, FastSeekMapMatchesTheChain)
{
    // Interleaved writes fragment the file.
    FIL a, b;
    ASSERT_EQ(f_open(fs, &a, "/a", FA_WRITE | FA_CREATE_ALWAYS), FR_OK);
    ASSERT_EQ(f_open(fs, &b, "/b", FA_WRITE | FA_CREATE_ALWAYS), FR_OK);
    std::string data = pattern(40000, 7);
    // 40000 bytes in steps of 1500 take 27 rounds, the last with 1000 bytes. Clusters given to b
    // fall between those of a.
    for (size_t i = 0; i < data.size(); i += 1500) {
        UINT n;
        UINT len = UINT(std::min<size_t>(1500, data.size() - i));
        ASSERT_EQ(f_write(&a, data.data() + i, len, &n), FR_OK);
        ASSERT_EQ(f_write(&b, "filler filler filler", 20, &n), FR_OK);
    }
    ASSERT_EQ(f_close(&a), FR_OK);
    ASSERT_EQ(f_close(&b), FR_OK);
    ASSERT_EQ(f_open(fs, &a, "/a", FA_READ), FR_OK);
    DWORD probe[2] = {2, 0};
    a.cltbl = probe;
    // The first entry holds the table's size in entries. Two are too few, so the call fails but
    // writes the needed size back to probe[0].
    ASSERT_EQ(f_lseek(&a, CREATE_LINKMAP), FR_NOT_ENOUGH_CORE);
    std::vector<DWORD> map(probe[0]);
    map[0] = probe[0];
    // The file reads its map through this pointer, so the vector must live as long as the file is
    // used for seeking.
    a.cltbl = map.data();
    ASSERT_EQ(f_lseek(&a, CREATE_LINKMAP), FR_OK);
    // The positions jump both ways and include the first and last byte and the sector boundary at
    // 512. A wrong fragment in the map would return a byte from elsewhere.
    for (FSIZE_t pos : {39999u, 0u, 512u, 20480u, 1u, 4096u, 33333u}) {
        ASSERT_EQ(f_lseek(&a, pos), FR_OK);
        char c;
        UINT n;
        ASSERT_EQ(f_read(&a, &c, 1, &n), FR_OK);
        ASSERT_EQ(n, 1u);
        EXPECT_EQ(c, data[pos]) << pos;
    }
    f_close(&a);
}

TEST_F(Fat, CurrentDirectoryIsPerVolume)
{
    BoardVolume other;
    ASSERT_EQ(f_mkdir(fs, "/lib"), FR_OK);
    ASSERT_EQ(f_mkdir(fs, "/lib/Deeper Dir"), FR_OK);
    ASSERT_EQ(f_mkdir(&other.fs, "/sd"), FR_OK);
    ASSERT_EQ(f_chdir(fs, "/lib/Deeper Dir"), FR_OK);
    ASSERT_EQ(f_chdir(&other.fs, "sd"), FR_OK);
    char cwd[96];
    ASSERT_EQ(f_getcwd(fs, cwd, sizeof cwd), FR_OK);
    EXPECT_STREQ(cwd, "/lib/Deeper Dir");
    ASSERT_EQ(f_getcwd(&other.fs, cwd, sizeof cwd), FR_OK);
    EXPECT_STREQ(cwd, "/sd");
    // The path has 15 characters and needs 16 bytes with its terminator, so 8 are refused instead
    // of cutting the path short.
    EXPECT_EQ(f_getcwd(fs, cwd, 8), FR_NOT_ENOUGH_CORE);
    // Relative paths, "." and ".." resolve against each volume's own directory.
    ASSERT_EQ(write_file(fs, "here.txt", "1"), FR_OK);
    // The current directory is /sd, so ".." leads to the root of the other volume.
    ASSERT_EQ(write_file(&other.fs, "../there.txt", "2"), FR_OK);
    EXPECT_EQ(read_file(fs, "/lib/Deeper Dir/here.txt"), std::optional<std::string>("1"));
    EXPECT_EQ(read_file(&other.fs, "/there.txt"), std::optional<std::string>("2"));
    EXPECT_EQ(read_file(fs, "./../Deeper Dir/./here.txt"), std::optional<std::string>("1"));
    // The directory has to be empty first, so that the refusal on the next line can only come from
    // its being the current one.
    EXPECT_EQ(f_unlink(fs, "/lib/Deeper Dir/here.txt"), FR_OK);
    EXPECT_EQ(f_unlink(fs, "/lib/Deeper Dir"), FR_DENIED);   // the current directory
    ASSERT_EQ(f_chdir(fs, ".."), FR_OK);
    ASSERT_EQ(f_getcwd(fs, cwd, sizeof cwd), FR_OK);
    EXPECT_STREQ(cwd, "/lib");
    ASSERT_EQ(f_chdir(fs, "/"), FR_OK);
    ASSERT_EQ(f_getcwd(fs, cwd, sizeof cwd), FR_OK);
    EXPECT_STREQ(cwd, "/");
    EXPECT_EQ(f_chdir(fs, "/nowhere"), FR_NO_PATH);
    EXPECT_EQ(v.problems(), "");
    EXPECT_EQ(other.problems(), "");
}

TEST_F(Fat, WriteProtectedDiskReadsButRefusesChanges)
{
    ASSERT_EQ(write_file(fs, "/f", "content"), FR_OK);
    // The volume is already mounted, so protection has to be noticed by each operation and not
    // just at mount time.
    v.disk.write_protected = true;
    FIL f;
    EXPECT_EQ(f_open(fs, &f, "/f", FA_WRITE), FR_WRITE_PROTECTED);
    EXPECT_EQ(f_open(fs, &f, "/g", FA_WRITE | FA_CREATE_ALWAYS), FR_WRITE_PROTECTED);
    EXPECT_EQ(f_mkdir(fs, "/d"), FR_WRITE_PROTECTED);
    EXPECT_EQ(f_unlink(fs, "/f"), FR_WRITE_PROTECTED);
    EXPECT_EQ(f_rename(fs, "/f", "/g"), FR_WRITE_PROTECTED);
    EXPECT_EQ(f_setlabel(fs, "X"), FR_WRITE_PROTECTED);
    EXPECT_EQ(read_file(fs, "/f"), std::optional<std::string>("content"));
    v.disk.write_protected = false;
    // This works without a new mount, so the refused calls left the volume in a usable state.
    EXPECT_EQ(f_mkdir(fs, "/d"), FR_OK);
}

TEST_F(Fat, TimeStampsComeFromTheClockAndUtime)
{
    // The packed form holds years since 1980, month, day, hour, minute and seconds halved, so 29
    // stands for 58 seconds.
    fattime = (DWORD(2031 - 1980) << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;
    ASSERT_EQ(write_file(fs, "/t", "x"), FR_OK);
    FILINFO fi;
    ASSERT_EQ(f_stat(fs, "/t", &fi), FR_OK);
    // The directory entry splits the stamp: the date is the upper 16 bits and the time the lower
    // 16.
    EXPECT_EQ((DWORD(fi.fdate) << 16) | fi.ftime, fattime);
    EXPECT_EQ(fi.fattrib & AM_ARC, AM_ARC);
    FILINFO set{};
    set.fdate = WORD((44u << 9) | (1u << 5) | 2u);
    set.ftime = WORD((3u << 11) | (4u << 5) | 3u);
    ASSERT_EQ(f_utime(fs, "/t", &set), FR_OK);
    ASSERT_EQ(f_stat(fs, "/t", &fi), FR_OK);
    EXPECT_EQ(fi.fdate, set.fdate);
    EXPECT_EQ(fi.ftime, set.ftime);
    // set.fsize is 0, so a size still at 1 shows that f_utime takes only the stamps from the
    // structure.
    EXPECT_EQ(fi.fsize, 1u);
}

TEST_F(Fat, RemountRetiresOpenFiles)
{
    FIL f;
    ASSERT_EQ(f_open(fs, &f, "/x", FA_WRITE | FA_CREATE_ALWAYS), FR_OK);
    // Mounting again invalidates handles opened before it, so the write below is refused rather
    // than using positions from the earlier mount.
    ASSERT_EQ(f_mount(fs), FR_OK);
    UINT n;
    EXPECT_EQ(f_write(&f, "a", 1, &n), FR_INVALID_OBJECT);
}

}  // namespace

namespace {

TEST(FatCase, FoldingAgreesWithPython)
{
    // Python prints each code with its upper-case code. Where upper-casing gives several
    // characters, as for code 223, which becomes "SS", it prints the code unchanged, because
    // wtoupper can return just one unit.
    RunResult r = run("/usr/bin/python3 -c \"\nfor a, b in [(0, 0x180), (0x386, 0x3CF), (0x400, 0x460), (0xFF00, 0xFF60)]:\n"
                      "    for c in range(a, b):\n        u = chr(c).upper()\n"
                      "        print(c, ord(u) if len(u) == 1 else c)\"");
    ASSERT_EQ(r.status, 0) << r.out;
    std::istringstream in(r.out);
    unsigned c, up, checked = 0;
    while (in >> c >> up) {
        EXPECT_EQ(tn_fat::wtoupper(WCHAR(c)), up) << std::hex << c;
        checked++;
    }
    // Without this, empty output from Python would pass with nothing compared.
    EXPECT_GT(checked, 0u);
}

}  // namespace
