/*
 * The FAT layer against outside tools: volumes it formats pass fsck.fat,
 * trees it writes read back byte for byte through mtools, and trees mtools
 * writes read back through it, for FAT12, FAT16 and FAT32.
 */
#include "tests/unit/fatfs/ramdisk.h"

#include <gtest/gtest.h>

using namespace fattest;

namespace {

// Runs the same scenarios over several kinds of FAT volume and compares the FAT layer's view with
// that of fsck.fat and mtools. Each kind in kKinds becomes a parameter of the Oracle fixture,
// which owns a RAM disk, a FATFS and a temporary directory. A test formats or loads the disk,
// changes it through the FAT layer, and keeps a Tree in step as the expected result. The tools see
// only files, so the disk is saved again before each look from outside.
struct VolumeKind {
    const char* name;
    uint32_t sectors;
    BYTE opt;
    DWORD au;
    BYTE type;
    uint32_t first_sector;   // where mkfs puts the volume
};

// MtoolsMade takes the first three entries, so the partitioned kind must stay last. For fat12,
// 4096-byte clusters make 16384 / 8 = 2048 clusters at most, few enough for FAT12; an au of 0
// leaves the choice to f_mkfs.
const VolumeKind kKinds[] = {
    {"fat12", 16384, FM_FAT | FM_SFD, 4096, FS_FAT12, 0},
    {"fat16", 32768, FM_FAT | FM_SFD, 0, FS_FAT16, 0},
    {"fat32", 70000, FM_FAT32 | FM_SFD, 0, FS_FAT32, 0},
    {"fat16_partitioned", 20000, FM_ANY, 0, FS_FAT16, 63},
};

// GoogleTest finds this by the argument's type and prints the kind's name in failure messages
// instead of raw bytes.
void PrintTo(const VolumeKind& k, std::ostream* os) { *os << k.name; }

std::string image_arg(const std::string& img, const VolumeKind& k)
{
    // mtools takes a byte offset after "@@": a volume at sector 63 gives "disk.img@@32256".
    return k.first_sector ? img + "@@" + std::to_string(k.first_sector * 512) : img;
}

class Oracle : public ::testing::TestWithParam<VolumeKind> {
protected:
    RamDisk disk{GetParam().sectors};
    FATFS fs{};
    TempDir tmp;
    // Must be declared after tmp, since members are initialized in order and this one uses tmp.
    std::string img = tmp.file("disk.img");

    // A failed ASSERT leaves only this helper, not the test that called it.
    void format()
    {
        BYTE work[512];
        f_volume_init(&fs, &disk, 0);
        ASSERT_EQ(f_mkfs(&fs, GetParam().opt, GetParam().au, work, sizeof work), FR_OK);
        ASSERT_EQ(f_mount(&fs), FR_OK);
        ASSERT_EQ(fs.fs_type, GetParam().type);
    }
    void expect_clean() { EXPECT_EQ(fsck_problems(disk, GetParam().first_sector), ""); }
    Tree via_mtools()
    {
        // Saves the whole disk, partition table included, because image_arg supplies the offset of
        // the volume.
        save(disk, img);
        return mtools_read_tree(image_arg(img, GetParam()), tmp);
    }
};

Tree sample_tree()
{
    // The map sorts a directory before the paths below it, so write_tree and mtools_write_tree
    // make parents first. An empty string is an empty file and nullopt a directory. The six
    // longfilename entries share their first eight characters, so their short names have to be
    // told apart by number.
    return {
        {"/README.TXT", "short upper\n"},
        {"/readme2.txt", "short lower\n"},
        {"/Mixed.Case", pattern(700, 1)},
        {"/empty", std::string()},
        {"/A Long File Name With Spaces.text", pattern(5000, 2)},
        {"/dir", std::nullopt},
        {"/dir/nested", std::nullopt},
        {"/dir/nested/deep.bin", pattern(3 * 1024 * 1024 + 123, 3)},
        {"/dir/Ünïcödé файл.txt", "unicode\n"},
        {"/dir/many.dots.in.name.tar.gz", pattern(513, 4)},
        {"/dir/longfilename1.txt", "a"},
        {"/dir/longfilename2.txt", "b"},
        {"/dir/longfilename3.txt", "c"},
        {"/dir/longfilename4.txt", "d"},
        {"/dir/longfilename5.txt", "e"},
        {"/dir/longfilename6.txt", "f"},
    };
}

TEST_P(Oracle, FreshVolumeIsClean)
{
    format();
    expect_clean();
    EXPECT_EQ(via_mtools(), Tree{});
    DWORD nfree;
    ASSERT_EQ(f_getfree(&fs, &nfree), FR_OK);
    RunResult r = run("mdir -i " + quote(image_arg(img, GetParam())) + " ::");
    std::string bytes = std::to_string(uint64_t(nfree) * fs.csize * 512);
    std::string spaced;   // mdir groups digits by three with spaces
    for (size_t i = 0; i < bytes.size(); i++) {
        // A space goes in wherever a multiple of three digits remains: "8257536" becomes "8 257
        // 536".
        if (i && (bytes.size() - i) % 3 == 0) spaced += ' ';
        spaced += bytes[i];
    }
    EXPECT_NE(r.out.find(spaced + " bytes free"), std::string::npos) << r.out << " wanted " << spaced;
}

TEST_P(Oracle, OurTreeReadsBackThroughMtools)
{
    format();
    Tree t = sample_tree();
    write_tree(&fs, t);
    expect_clean();
    EXPECT_EQ(via_mtools(), t);

    // Renames across directories, deletes, and a directory growing past a cluster.
    ASSERT_EQ(f_rename(&fs, "/dir/longfilename3.txt", "/dir/nested/moved here.txt"), FR_OK);
    ASSERT_EQ(f_rename(&fs, "/dir/nested", "/renamed nested"), FR_OK);
    ASSERT_EQ(f_unlink(&fs, "/Mixed.Case"), FR_OK);
    ASSERT_EQ(f_unlink(&fs, "/dir/longfilename1.txt"), FR_OK);
    // The expected tree follows the changes by hand. Moving a directory changes the path of
    // everything below it, so its children are erased and added again under the new name.
    t.erase("/dir/longfilename3.txt");
    t.erase("/Mixed.Case");
    t.erase("/dir/longfilename1.txt");
    t.erase("/dir/nested");
    t.erase("/dir/nested/deep.bin");
    t["/renamed nested"] = std::nullopt;
    t["/renamed nested/deep.bin"] = pattern(3 * 1024 * 1024 + 123, 3);
    t["/renamed nested/moved here.txt"] = "c";
    // Each of these names takes two long-name entries and a short one, 96 bytes, so 40 of them
    // fill 3840 bytes: several clusters where a cluster is one sector. Sizes run from 0 to 39 * 37
    // = 1443 bytes.
    for (int i = 0; i < 40; i++) {
        std::string p = "/renamed nested/entry number " + std::to_string(i) + ".dat";
        t[p] = pattern(size_t(i) * 37, uint32_t(i));
        ASSERT_EQ(write_file(&fs, p, *t[p]), FR_OK);
    }
    expect_clean();
    EXPECT_EQ(via_mtools(), t);
    EXPECT_EQ(read_tree(&fs), t);
}

// mformat makes whole-disk volumes, so this one runs on the whole-disk kinds only.
class MtoolsMade : public Oracle {};

TEST_P(MtoolsMade, TreeReadsBackThroughUs)
{
    const VolumeKind& k = GetParam();
    save(disk, img);
    // Gives mformat the sector count and cluster size of the kind: an au of 4096 becomes -c 8, and
    // 0 becomes one sector per cluster. FAT32 has to be asked for with -F.
    std::string args = "-C -i " + quote(img) + " -T " + std::to_string(k.sectors) + " -h 4 -s 32 -c " +
                       std::to_string(k.au ? k.au / 512 : 1) + (k.type == FS_FAT32 ? " -F" : "");
    RunResult r = run("rm -f " + quote(img) + " && mformat " + args + " ::");
    ASSERT_EQ(r.status, 0) << r.out;
    Tree t = sample_tree();
    mtools_write_tree(img, t, tmp);
    load(disk, img);
    // This test does not call format(), so fs is first tied to the disk here, once the image is
    // loaded.
    f_volume_init(&fs, &disk, 0);
    ASSERT_EQ(f_mount(&fs), FR_OK);
    EXPECT_EQ(fs.fs_type, k.type);
    EXPECT_EQ(read_tree(&fs), t);

    // Our changes on their volume stay clean.
    ASSERT_EQ(write_file(&fs, "/dir/added by us.txt", "ours"), FR_OK);
    ASSERT_EQ(f_rename(&fs, "/README.TXT", "/dir/nested/README moved.TXT"), FR_OK);
    ASSERT_EQ(f_unlink(&fs, "/dir/nested/deep.bin"), FR_OK);
    t["/dir/added by us.txt"] = "ours";
    // Copy before erasing: afterwards t["/README.TXT"] would create a new entry that stands for a
    // directory.
    t["/dir/nested/README moved.TXT"] = t["/README.TXT"];
    t.erase("/README.TXT");
    t.erase("/dir/nested/deep.bin");
    expect_clean();
    EXPECT_EQ(via_mtools(), t);
}

TEST_P(Oracle, LabelIsSeenByMtools)
{
    format();
    ASSERT_EQ(f_setlabel(&fs, "Zinnworth"), FR_OK);
    char label[34];
    DWORD vsn;
    ASSERT_EQ(f_getlabel(&fs, label, &vsn), FR_OK);
    // Labels are stored in upper case, so the name comes back changed.
    EXPECT_STREQ(label, "ZINNWORTH");
    EXPECT_EQ(vsn, make_volid());
    expect_clean();
    save(disk, img);
    RunResult r = run("mlabel -s -i " + quote(image_arg(img, GetParam())) + " ::");
    EXPECT_NE(r.out.find("ZINNWORTH"), std::string::npos) << r.out;
    EXPECT_EQ(f_setlabel(&fs, "bad*label"), FR_INVALID_NAME);
    // Twelve characters, one more than the 11 a FAT label can hold.
    EXPECT_EQ(f_setlabel(&fs, "TWELVECHARS!"), FR_INVALID_NAME);
    ASSERT_EQ(f_setlabel(&fs, ""), FR_OK);
    ASSERT_EQ(f_getlabel(&fs, label, nullptr), FR_OK);
    EXPECT_STREQ(label, "");
    expect_clean();
}

TEST_P(Oracle, FillingTheVolumeStopsShortAndStaysClean)
{
    format();
    FIL f;
    ASSERT_EQ(f_open(&fs, &f, "/big", FA_WRITE | FA_CREATE_NEW), FR_OK);
    std::string chunk = pattern(64 * 1024, 9);
    UINT bw = 0;
    uint64_t total = 0;
    do {
        ASSERT_EQ(f_write(&f, chunk.data(), UINT(chunk.size()), &bw), FR_OK);
        // A full volume shows as FR_OK with a short count, not as an error. The 200 MB limit only
        // stops a runaway loop, as the largest disk here is 70000 * 512 bytes, about 36 MB.
        total += bw;
    } while (bw == chunk.size() && total < 200u * 1024 * 1024);
    ASSERT_LT(bw, chunk.size());
    ASSERT_EQ(f_close(&f), FR_OK);
    DWORD nfree;
    ASSERT_EQ(f_getfree(&fs, &nfree), FR_OK);
    EXPECT_EQ(nfree, 0u);
    // A new directory needs a cluster of its own, and none is free.
    EXPECT_EQ(f_mkdir(&fs, "/nospace"), FR_DENIED);
    expect_clean();
    ASSERT_EQ(f_unlink(&fs, "/big"), FR_OK);
    ASSERT_EQ(f_getfree(&fs, &nfree), FR_OK);
    // n_fatent counts the two reserved entries 0 and 1, which are no clusters. On FAT32 the root
    // directory also occupies one cluster, while on FAT12 and FAT16 it lies outside the cluster
    // area.
    EXPECT_EQ(nfree, fs.n_fatent - 2 - (fs.fs_type == FS_FAT32));
    expect_clean();
}

// Becomes the suffix of the test names, where GoogleTest accepts only letters, digits and
// underscores, so the names in kKinds must keep to those.
auto kind_name = [](const auto& info) { return std::string(info.param.name); };
INSTANTIATE_TEST_SUITE_P(Kinds, Oracle, ::testing::ValuesIn(kKinds), kind_name);
INSTANTIATE_TEST_SUITE_P(Kinds, MtoolsMade, ::testing::ValuesIn(kKinds, kKinds + 3), kind_name);

}  // namespace
