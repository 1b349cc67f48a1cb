// The mount table: which entry owns a path and what path it sees, forwarding
// errors, unmounting and the importer's stat.
#include <cstring>

#include "py/objtuple.h"
#include "py/qstr.h"
#include "py/reader.h"
#include "py/state.h"
#include "vfs_fixture.h"

namespace {

using MountTest = VfsTest;

// Checks how the mount table resolves a path, and what opening, unmounting, importing and reading
// source files make of the result. A look-up returns the owning entry and sets the path as that
// volume sees it, or returns one of two marker values. Some tests alter the table directly:
// sd_entry is its head, so clearing sd_entry->next takes "/" out and leaves only "/sd". Relative
// paths go to the current mount, vfs_cur, when there is one.
TEST_F(MountTest, LookUpFindsTheOwningEntryOnComponentBoundaries) {
    struct Case {
        const char* path;
        int owner;  // 0 root, 1 "/sd", 2 no match marker
        const char* inside;
    };
    // "/sdcard" starts with "/sd" but goes on with "c" and not a slash, so root keeps it. "/sd"
    // and "/sd/" both become "/" inside, and "x.py" goes unchanged to the current mount, which the
    // fixture sets to root.
    const Case cases[] = {
        {"/sd", 1, "/"},          {"/sd/a.txt", 1, "/a.txt"}, {"/sd/", 1, "/"},
        {"/sdcard", 0, "/sdcard"}, {"/lib", 0, "/lib"},       {"/s", 0, "/s"},
        {"/", 2, nullptr},         {"", 2, nullptr},          {"x.py", 0, "x.py"},
    };
    for (const Case& c : cases) {
        const char* inside = nullptr;
        qx_vfs_mount_t* m = qx_vfs_lookup_path(c.path, &inside);
        qx_vfs_mount_t* want = c.owner == 0 ? root_entry : c.owner == 1 ? sd_entry : VFS_LOOKUP_NO_MATCH;
        EXPECT_EQ(m, want) << c.path;
        if (c.inside != nullptr) {
            EXPECT_STREQ(inside, c.inside) << c.path;
        }
    }
    // Without a current mount a relative path is searched; with only "/sd" nothing owns it.
    QX_STATE_VM(vfs_cur) = nullptr;
    sd_entry->next = nullptr;
    const char* inside = nullptr;
    EXPECT_EQ(qx_vfs_lookup_path("/lib", &inside), VFS_LOOKUP_ROOT_DIR);
    // A relative path can match a mount point without its leading slash.
    EXPECT_EQ(qx_vfs_lookup_path("sd", &inside), sd_entry);
}

TEST_F(MountTest, MarkersRaiseTheirErrors) {
    // The look-up test above gets VFS_LOOKUP_NO_MATCH for "/" and VFS_LOOKUP_ROOT_DIR for an
    // unowned path; opening such paths raises 1 (EPERM) and 19 (ENODEV).
    EXPECT_EQ(errno_of_raise([] { open_file("/", "r"); }), 1);
    sd_entry->next = nullptr;
    EXPECT_EQ(errno_of_raise([] { open_file("/lib/x.py", "r"); }), 19);
}

TEST_F(MountTest, RelativeOpenUsesTheMountsCurrentDirectory) {
    call(root_fs, "mkdir", {S("/lib")});
    write_all("/lib/x.py", "print(1)\n");
    // This changes the volume's own directory. The current mount hands "x.py" over as it is, and
    // the volume completes it.
    call(root_fs, "chdir", {S("/lib")});
    EXPECT_EQ(read_all("x.py"), "print(1)\n");
    EXPECT_EQ(text_of(call(root_fs, "getcwd")), "/lib");
}

TEST_F(MountTest, UnmountingTwiceRefusesTheSecond) {
    // -1 means nothing was raised; the second attempt finds no entry and gives 22 (EINVAL).
    EXPECT_EQ(errno_of_raise([] { qx_vfs_umount(S("/sd")); }), -1);
    EXPECT_EQ(QX_STATE_VM(vfs_mount_table), root_entry);
    EXPECT_EQ(errno_of_raise([] { qx_vfs_umount(S("/sd")); }), 22);
    // By object, and the current mount is forgotten with it.
    EXPECT_EQ(errno_of_raise([&] { qx_vfs_umount(root_fs); }), -1);
    EXPECT_EQ(QX_STATE_VM(vfs_cur), nullptr);
    EXPECT_EQ(errno_of_raise([&] { qx_vfs_umount(root_fs); }), 22);
}

TEST_F(MountTest, ImportStatTellsFilesFromDirectories) {
    call(root_fs, "mkdir", {S("/lib")});
    write_all("/code.py", "");
    write_all("/sd/m.py", "");
    struct Case {
        const char* path;
        qx_import_stat_t want;
    };
    // A mount point counts as a directory, yet "/" itself answers NO_EXIST. Both .py files are
    // empty, so being a file does not depend on having content.
    const Case cases[] = {
        {"/missing.py", QX_IMPORT_STAT_NO_EXIST}, {"/lib", QX_IMPORT_STAT_DIR},
        {"/code.py", QX_IMPORT_STAT_FILE},        {"/sd/m.py", QX_IMPORT_STAT_FILE},
        {"/sd", QX_IMPORT_STAT_DIR},              {"/", QX_IMPORT_STAT_NO_EXIST},
        {"lib", QX_IMPORT_STAT_DIR},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qx_vfs_import_stat(c.path), c.want) << c.path;
    }
}

TEST_F(MountTest, RootStatIsADirectoryOf2000) {
    size_t n = 0;
    qx_obj_t* items = nullptr;
    qx_obj_tuple_get(call(root_fs, "stat", {S("/")}), &n, &items);
    ASSERT_EQ(n, 10u);
    EXPECT_EQ(qx_obj_get_int(items[0]), 0x4000);
    EXPECT_EQ(qx_obj_get_int(items[6]), 0);
    // 946684800 is 2000-01-01 00:00 UTC: 10957 days of 86400 seconds.
    EXPECT_EQ(qx_obj_get_int(items[7]), 946684800);
}

TEST_F(MountTest, TheFileReaderReadsThroughOpen) {
    // 600 characters reach past one 512-byte sector, and 26 does not divide 512, so a repeated or
    // skipped sector would change the text.
    std::string text(600, 0);
    for (size_t i = 0; i < text.size(); ++i) {
        text[i] = char('a' + i % 26);
    }
    write_all("/sd/mod.py", text);
    qx_reader_set_file_ops(&qx_vfs_reader_file_ops);
    qx_reader_t reader;
    qx_reader_new_file(&reader, qstr_from_str("/sd/mod.py"));
    std::string got;
    // The value is compared at full width before the cast, as a char could not tell the end marker
    // from a byte.
    for (uintptr_t b; (b = reader.readbyte(reader.data)) != QX_READER_EOF;) {
        got.push_back(char(b));
    }
    reader.close(reader.data);
    EXPECT_EQ(got, text);
    EXPECT_EQ(errno_of_raise([] {
                  qx_reader_t r;
                  qx_reader_new_file(&r, qstr_from_str("/sd/none.py"));
              }),
              2);
}

}  // namespace
