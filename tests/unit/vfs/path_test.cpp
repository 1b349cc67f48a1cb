// Whole-tree path operations: absolute paths against the current directory,
// the virtual root, mount points and operations across mounts.
#include <algorithm>

#include "py/objlist.h"
#include "py/objtuple.h"
#include "py/state.h"
#include "vfs_fixture.h"

namespace {

using PathTest = VfsTest;

// Exercises the functions that act on the whole tree rather than on one volume. They take paths
// relative to the current directory, kept in cwd_path; a chdir moves that directory and also
// vfs_cur, so relative opens follow it across mounts. names_of sorts a listing so that the tests
// need not rely on directory order.
std::vector<std::string> names_of(qx_obj_t list) {
    size_t n = 0;
    qx_obj_t* items = nullptr;
    qx_obj_list_get(list, &n, &items);
    std::vector<std::string> names;
    for (size_t i = 0; i < n; ++i) {
        names.push_back(text_of(items[i]));
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(PathTest, AbsolutePathsNormaliseOnlyAroundDotDot) {
    struct Case {
        const char* cwd;  // null: never set
        const char* path;
        const char* want;
    };
    // Only a ".." component starts the clean-up: "/a//b/./c" comes back untouched, while "/a" with
    // "./b/../c/" joins to "/a/./b/../c/" and becomes "/a/c/", dropping "." and keeping the final
    // slash. A ".." at the root stays at the root.
    const Case cases[] = {
        {nullptr, "x.py", "/x.py"},      {"/lib", "x.py", "/lib/x.py"},  {"/lib/", "x.py", "/lib/x.py"},
        {"/lib", "..", "/"},             {"/", "/a/b/..", "/a/"},        {"/lib", ".", "/lib/."},
        {"/", "/a//b/./c", "/a//b/./c"}, {"/a/b", "../c", "/a/c"},       {"/", "/../..", "/"},
        {"/a", "./b/../c/", "/a/c/"},    {"/", "/a/../b/.", "/b/"},      {"/a", "/x", "/x"},
    };
    for (const Case& c : cases) {
        QX_STATE_VM(cwd_path) = c.cwd ? S(c.cwd) : QX_OBJ_NULL;
        EXPECT_EQ(text_of(qx_vfs_abspath(S(c.path))), c.want) << c.cwd << " + " << c.path;
    }
}

TEST_F(PathTest, ChdirMovesTheCurrentDirectoryAndMount) {
    call(root_fs, "mkdir", {S("/lib")});
    write_all("/lib/m.py", "");
    qx_vfs_chdir(S("/lib"));
    EXPECT_EQ(text_of(qx_vfs_getcwd()), "/lib");
    // A null argument lists the current directory.
    EXPECT_EQ(names_of(qx_vfs_listdir(QX_OBJ_NULL)), names_of(qx_vfs_listdir(qx_vfs_getcwd())));
    EXPECT_EQ(names_of(qx_vfs_listdir(QX_OBJ_NULL)), (std::vector<std::string>{"m.py"}));
    qx_vfs_chdir(S(".."));
    EXPECT_EQ(text_of(qx_vfs_getcwd()), "/");
    EXPECT_EQ(QX_STATE_VM(vfs_cur), root_entry);

    write_all("/sd/card.txt", "c");
    qx_vfs_chdir(S("/sd/"));
    EXPECT_EQ(QX_STATE_VM(vfs_cur), sd_entry);
    EXPECT_EQ(read_all("card.txt"), "c");
    // Only the root volume's entries are listed; the mount point "sd" is not among them.
    EXPECT_EQ(names_of(qx_vfs_listdir(S("/"))), (std::vector<std::string>{"lib"}));
    EXPECT_EQ(errno_of_raise([] { qx_vfs_chdir(S("/nope")); }), 2);
}

TEST_F(PathTest, RootAndMountPointsAnswerTheirOwnWay) {
    EXPECT_EQ(errno_of_raise([] { qx_vfs_mkdir(S("/sd")); }), 17);
    EXPECT_EQ(errno_of_raise([] { qx_vfs_mkdir(S("/")); }), 17);
    write_all("/code.py", "x");
    // 1 is EPERM: a rename does not cross volumes. The source must stay, as the rename within root
    // below uses it.
    EXPECT_EQ(errno_of_raise([] { qx_vfs_rename(S("/code.py"), S("/sd/code.py")); }), 1);
    qx_vfs_mkdir(S("/d/"));
    qx_vfs_rename(S("/code.py"), S("/d/code.py"));
    EXPECT_EQ(read_all("/d/code.py"), "x");
    qx_vfs_remove(S("/d/code.py"));
    qx_vfs_rmdir(S("/d/"));
    EXPECT_EQ(qx_vfs_import_stat("/d"), QX_IMPORT_STAT_NO_EXIST);

    size_t n = 0;
    qx_obj_t* items = nullptr;
    qx_obj_tuple_get(qx_vfs_stat(S("/")), &n, &items);
    ASSERT_EQ(n, 10u);
    EXPECT_EQ(qx_obj_get_int(items[0]), 0x4000);
    // The tree's "/" gives 0 here, whereas the root volume asked about its own "/" gives
    // 946684800, so the answer is not simply passed on from that volume.
    EXPECT_EQ(qx_obj_get_int(items[7]), 0);
    qx_obj_tuple_get(qx_vfs_statvfs(S("/")), &n, &items);
    EXPECT_EQ(qx_obj_get_int(items[9]), 255);
}

}  // namespace
