/*
 * Corrupt volumes: a bad boot sector, a looping chain and clusters outside the
 * volume give result codes, never a hang or an access outside the disk (the
 * sanitizer build runs these too).
 */
#include "tests/unit/fatfs/ramdisk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace fattest;

namespace {

// Builds small FAT16 volumes in memory, patches their raw bytes and checks the result codes the
// FAT layer returns. Damaged formats and fills a disk through one FATFS and keeps the layout in g,
// so that set_fat and root_entry can find the bytes to patch. Calls made after the damage go
// through a second, fresh FATFS, because the patches bypass the first one and whatever sectors it
// has cached. The power cut test starts from the same volume undamaged, lets the RAM disk refuse
// writes after a given count, and then mounts what is left.
constexpr uint32_t kSectors = 32768;   // FAT16, one sector per cluster

struct Geometry {
    uint32_t fatbase, fsize, database, n_fatent;
    DWORD file_clust, dir_clust;
};

// A FAT16 volume with a 20-cluster file "/f" and a directory "/d" of exactly 3 full clusters.
struct Damaged {
    RamDisk disk;
    FATFS fs{};
    Geometry g{};
    explicit Damaged(uint32_t sectors = kSectors) : disk(sectors)
    {
        BYTE work[512];
        f_volume_init(&fs, &disk, 0);
        EXPECT_EQ(f_mkfs(&fs, FM_FAT | FM_SFD, 0, work, sizeof work), FR_OK);
        EXPECT_EQ(write_file(&fs, "/f", pattern(20 * 512, 1)), FR_OK);
        EXPECT_EQ(f_mkdir(&fs, "/d"), FR_OK);
        // With "." and ".." the 46 short names make 48 entries of 32 bytes, 1536 bytes or exactly
        // three 512-byte clusters. No free slot is left to mark the end, so a scan has to follow
        // the cluster chain.
        for (int i = 0; i < 46; i++) EXPECT_EQ(write_file(&fs, "/d/" + std::to_string(i), ""), FR_OK);
        FIL f;
        EXPECT_EQ(f_open(&fs, &f, "/f", FA_READ), FR_OK);
        g = {fs.fatbase, fs.fsize, fs.database, fs.n_fatent, f.sclust, 0};
        f_close(&f);
        FF_DIR d;
        EXPECT_EQ(f_opendir(&fs, &d, "/d"), FR_OK);
        g.dir_clust = d.sclust;
    }
    // Writes the FAT16 entry of clst into both FAT copies, directly in the disk's bytes. Entries
    // are two bytes wide, so cluster 10 sits 20 bytes into each copy. A FATFS that is already
    // mounted does not notice the change.
    void set_fat(DWORD clst, uint16_t v)
    {
        for (uint32_t copy = 0; copy < 2; copy++) {
            size_t at = size_t(g.fatbase + copy * g.fsize) * 512 + clst * 2;
            memcpy(&disk.bytes[at], &v, 2);
        }
    }
    uint16_t fat(DWORD clst) const
    {
        uint16_t v;
        memcpy(&v, &disk.bytes[size_t(g.fatbase) * 512 + clst * 2], 2);
        return v;
    }
    // Follows the chain until an end mark, 0xFFF8 or above. It needs an intact chain: call it
    // before the damage, since a loop would keep it here forever.
    DWORD last_of(DWORD clst) const
    {
        while (fat(clst) < 0xFFF8) clst = fat(clst);
        return clst;
    }
    // The root entry of `name` (8.3, padded).
    uint8_t* root_entry(const char* name)
    {
        // On FAT16 the root directory lies right behind the two FAT copies and outside the cluster
        // area, so no chain has to be followed to reach it.
        uint8_t* root = &disk.bytes[size_t(g.fatbase + 2 * g.fsize) * 512];
        for (int i = 0; i < 512; i++) {
            if (memcmp(root + 32 * i, name, 11) == 0) return root + 32 * i;
        }
        return nullptr;
    }
};

TEST(FatCorrupt, BadBootSectorIsNoFilesystem)
{
    struct Case {
        const char* what;
        std::function<void(uint8_t*)> damage;
    };
    // Each lambda breaks one field of the boot sector. For example b[12] = 4 with b[11] = 0 makes
    // the sector size 1024, 3 sectors per cluster is no power of two, and b[34] = 0x10 claims at
    // least 0x100000 = 1048576 sectors on a disk of 32768.
    const Case cases[] = {
        {"sector size", [](uint8_t* b) { b[11] = 0; b[12] = 4; }},
        {"cluster size", [](uint8_t* b) { b[13] = 3; }},
        {"no FATs", [](uint8_t* b) { b[16] = 0; }},
        {"no reserved sectors", [](uint8_t* b) { b[14] = 0; b[15] = 0; }},
        {"bigger than the disk", [](uint8_t* b) { b[19] = 0; b[20] = 0; b[32] = 0; b[33] = 0; b[34] = 0x10; }},
        {"FAT too small", [](uint8_t* b) { b[22] = 1; b[23] = 0; }},
        {"odd root entries", [](uint8_t* b) { b[17] = 7; }},
        {"signature", [](uint8_t* b) { b[510] = 0; }},
        {"everything zero", [](uint8_t* b) { memset(b, 0, 512); }},
    };
    for (const Case& c : cases) {
        // A new volume for each case, so that one kind of damage cannot hide another.
        Damaged v;
        c.damage(v.disk.bytes.data());
        FATFS fs{};
        f_volume_init(&fs, &v.disk, 0);
        EXPECT_EQ(f_mount(&fs), FR_NO_FILESYSTEM) << c.what;
        FIL f;
        // The open must fail with the same code, which shows that the failed mount left no
        // half-accepted volume behind.
        EXPECT_EQ(f_open(&fs, &f, "/f", FA_READ), FR_NO_FILESYSTEM) << c.what;
    }
}

TEST(FatCorrupt, BrokenChainsGiveInternalErrors)
{
    struct Case {
        const char* what;
        std::function<void(Damaged&)> damage;
    };
    // The offsets from file_clust rely on "/f" lying in consecutive clusters, as it is the first
    // file written to a fresh volume. The early end leaves three clusters, 1536 bytes, for a file
    // whose directory entry still says 10240.
    const Case cases[] = {
        {"file loops", [](Damaged& v) { v.set_fat(v.g.file_clust + 10, uint16_t(v.g.file_clust + 3)); }},
        {"file loops on itself", [](Damaged& v) { v.set_fat(v.g.file_clust + 5, uint16_t(v.g.file_clust + 5)); }},
        {"file chain leaves the volume", [](Damaged& v) { v.set_fat(v.g.file_clust + 2, uint16_t(v.g.n_fatent + 4)); }},
        {"file chain ends early", [](Damaged& v) { v.set_fat(v.g.file_clust + 2, 0xFFFF); }},
        {"file chain runs into a free cluster", [](Damaged& v) { v.set_fat(v.g.file_clust + 2, 0); }},
        {"file starts outside", [](Damaged& v) {
             uint8_t* e = v.root_entry("F          ");
             // Bytes 26 and 27 hold the low half of the start cluster, low byte first: 0xFFF0 =
             // 65520, far above the roughly 32000 clusters of this volume.
             e[26] = 0xF0;
             e[27] = 0xFF;
         }},
    };
    for (const Case& c : cases) {
        Damaged v;
        c.damage(v);
        FATFS fs{};
        f_volume_init(&fs, &v.disk, 0);
        ASSERT_EQ(f_mount(&fs), FR_OK) << c.what;
        FIL f;
        // Opening still succeeds, since the damage shows only once the clusters are followed.
        ASSERT_EQ(f_open(&fs, &f, "/f", FA_READ), FR_OK) << c.what;
        std::string buf(20 * 512, 0);
        UINT n;
        // Reading all 20 clusters in one call forces the walk past the damaged link, wherever the
        // case put it.
        EXPECT_EQ(f_read(&f, buf.data(), UINT(buf.size()), &n), FR_INT_ERR) << c.what;
        EXPECT_EQ(f_read(&f, buf.data(), 1, &n), FR_INT_ERR) << c.what << ": the error sticks";
        f_close(&f);
        // The error stays with the handle, so the seek needs a newly opened one to be judged on
        // its own.
        ASSERT_EQ(f_open(&fs, &f, "/f", FA_READ), FR_OK);
        // Offset 10239 is the last byte, in the 20th cluster, so the seek has to walk the whole
        // chain.
        EXPECT_EQ(f_lseek(&f, 20 * 512 - 1), FR_INT_ERR) << c.what;
        f_close(&f);
        ASSERT_EQ(f_open(&fs, &f, "/f", FA_READ), FR_OK);
        std::vector<DWORD> map(64);
        // The first slot tells f_lseek how long the table is. Even 20 separate fragments would
        // need only 2 + 20 * 2 = 42 slots, so 64 rules out a failure for lack of room.
        map[0] = 64;
        f.cltbl = map.data();
        EXPECT_EQ(f_lseek(&f, CREATE_LINKMAP), FR_INT_ERR) << c.what;
        f_close(&f);
        // Removing a broken file ends, and the rest of the volume still works.
        f_unlink(&fs, "/f");
        // 3000 bytes need six clusters, so the allocator has to work with the FAT as the broken
        // chain left it.
        EXPECT_EQ(write_file(&fs, "/new", pattern(3000, 2)), FR_OK) << c.what;
        EXPECT_EQ(read_file(&fs, "/new"), std::optional<std::string>(pattern(3000, 2))) << c.what;
    }
}

TEST(FatCorrupt, LoopingDirectoryEnds)
{
    Damaged v;
    // The third and last cluster now points back to the first. The argument last_of is evaluated
    // before set_fat runs, while the chain is still whole.
    v.set_fat(v.last_of(v.g.dir_clust), uint16_t(v.g.dir_clust));
    FATFS fs{};
    f_volume_init(&fs, &v.disk, 0);
    ASSERT_EQ(f_mount(&fs), FR_OK);
    FF_DIR d;
    ASSERT_EQ(f_opendir(&fs, &d, "/d"), FR_OK);
    FILINFO fi;
    FRESULT res;
    int entries = 0;
    while ((res = f_readdir(&d, &fi)) == FR_OK && fi.fname[0]) ASSERT_LT(++entries, 100000);
    // A normal end would give FR_OK with an empty name, so the code tells a detected loop from a
    // finished listing.
    EXPECT_EQ(res, FR_INT_ERR);
    FIL f;
    EXPECT_EQ(f_open(&fs, &f, "/d/missing", FA_READ), FR_INT_ERR);
    // Creating a file looks for a free slot, and the three clusters have none, so this search goes
    // round the loop too.
    EXPECT_EQ(f_open(&fs, &f, "/d/new", FA_WRITE | FA_CREATE_NEW), FR_INT_ERR);
}

TEST(FatCorrupt, DirectoryOutsideTheVolume)
{
    Damaged v;
    uint8_t* e = v.root_entry("D          ");
    ASSERT_NE(e, nullptr);
    // Makes the start cluster 0xFFFE, which is outside the volume. The calls below each need the
    // contents of "/d" and so have to follow it.
    e[26] = 0xFE;
    e[27] = 0xFF;
    FATFS fs{};
    f_volume_init(&fs, &v.disk, 0);
    ASSERT_EQ(f_mount(&fs), FR_OK);
    FF_DIR d;
    EXPECT_EQ(f_opendir(&fs, &d, "/d"), FR_INT_ERR);
    EXPECT_EQ(f_chdir(&fs, "/d"), FR_INT_ERR);
    EXPECT_EQ(f_mkdir(&fs, "/d/x"), FR_INT_ERR);
    EXPECT_EQ(f_unlink(&fs, "/d"), FR_INT_ERR);
}

TEST(FatCorrupt, CheckerSeesTheDamageWeMake)
{
    // The oracle itself must notice a loop, or the clean results above mean nothing.
    Damaged v;
    EXPECT_EQ(fsck_problems(v.disk), "");
    v.set_fat(v.last_of(v.g.file_clust), uint16_t(v.g.file_clust));
    EXPECT_NE(fsck_problems(v.disk), "");
}

}  // namespace

namespace {

// A cut after any sector write leaves every other file whole, and the file
// being changed as it was, empty, or complete; the volume stays usable.
TEST(FatPowerCut, EveryCutLeavesAUsableVolume)
{
    const std::string fresh = pattern(9000, 5), old = pattern(3000, 6);
    const std::string moved = "/d/renamed with a long name";
    struct Step {
        const char* what;
        bool preexisting;
        std::function<void(FATFS*)> run;
        std::vector<std::optional<std::string>> outcomes;   // of "/d/new", or of it or `moved`
    };
    // The outcomes list what may be found after a cut. A replaced file may be the old one, empty
    // or the new one, but never missing; a renamed one must keep its old content under either
    // name.
    const Step steps[] = {
        {"create", false, [&](FATFS* fs) { write_file(fs, "/d/new", fresh); }, {std::nullopt, "", fresh}},
        {"replace", true, [&](FATFS* fs) { write_file(fs, "/d/new", fresh); }, {old, "", fresh}},
        {"rename", true, [&](FATFS* fs) { f_rename(fs, "/d/new", moved.c_str()); }, {old}},
    };
    for (const Step& s : steps) {
        // The disk is copied for every cut, and 8400 sectors are about 4 MB instead of 16 MB.
        Damaged base(8400);
        if (s.preexisting) {
            ASSERT_EQ(write_file(&base.fs, "/d/new", old), FR_OK);
        }
        Tree before = read_tree(&base.fs);
        // The probe runs the step without a cut to bound the loop. Its write counter is copied
        // along with base.disk, so the bound is no lower than the step's own writes and the last
        // cuts let the step finish.
        RamDisk probe = base.disk;
        FATFS pfs{};
        f_volume_init(&pfs, &probe, 0);
        s.run(&pfs);
        for (long cut = 0; cut <= probe.writes; cut++) {
            RamDisk d = base.disk;
            // From here the disk takes cut more sectors and then fails every write. Cut 0 means
            // that not even the first one lands.
            d.writes_left = cut;
            FATFS fs{};
            f_volume_init(&fs, &d, 0);
            s.run(&fs);
            // Power is back. The new FATFS below knows nothing but what reached the disk.
            d.writes_left = -1;
            FATFS after{};
            f_volume_init(&after, &d, 0);
            ASSERT_EQ(f_mount(&after), FR_OK) << s.what << " cut " << cut;
            Tree now = read_tree(&after);
            for (const auto& [path, content] : before) {
                if (path != "/d/new") {
                    EXPECT_EQ(now[path], content) << s.what << " cut " << cut << " " << path;
                }
            }
            // Checks with count first, because now[p] alone would add an entry for a missing path.
            auto find = [&](const std::string& p) { return now.count(p) ? now[p] : std::nullopt; };
            std::optional<std::string> got = find("/d/new");
            if (!got) got = find(moved);
            bool expected = false;
            for (const auto& o : s.outcomes) expected |= got == o;
            EXPECT_TRUE(expected) << s.what << " cut " << cut << ": " << (got ? long(got->size()) : -1L);
            EXPECT_EQ(write_file(&after, "/later", "ok"), FR_OK) << s.what << " cut " << cut;
        }
    }
}

}  // namespace
