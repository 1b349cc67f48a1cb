// The outside check: a tree written through the file objects and the volume
// methods, dumped as an image, must pass fsck.fat and read back the same
// through mtools.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "vfs_fixture.h"

namespace {

// Builds a directory tree on the root volume, saves the device's bytes as an image file and has
// fsck.fat and mtools judge it, so the FAT code is not checked by itself alone. Scratch owns a
// temporary directory that its destructor deletes with its contents, also when an ASSERT leaves
// the test early. Both tools must be installed for the test to pass.
struct Scratch {
    std::string dir;
    Scratch() {
        char tmpl[] = "/tmp/vfs-oracle-XXXXXX";
        dir = mkdtemp(tmpl);
    }
    ~Scratch() { std::system(("rm -rf '" + dir + "'").c_str()); }
};

// Standard error is merged into the returned text so that a failure can show the tool's message.
// Output is read to its end before pclose, whose raw wait status is 0 for exit code 0.
std::string run(const std::string& cmd, int* status) {
    std::string out;
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) {
        out.append(buf, n);
    }
    *status = pclose(p);
    return out;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Repeatable bytes from a linear congruential generator. Bits 16 to 23 are taken because the
// lowest ones repeat quickly: seed 1 becomes 1103527590, which gives the byte 198.
std::string pattern(size_t n, unsigned seed) {
    std::string s(n, 0);
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        s[i] = char(seed >> 16);
    }
    return s;
}

using OracleTest = VfsTest;

TEST_F(OracleTest, TreeWrittenThroughFilesPassesFsckAndReadsBackWithMtools) {
    // 511, 512 and 513 bytes sit around the sector size, and 40000 spans 78 full sectors and 64
    // bytes.
    const std::map<std::string, std::string> files = {
        {"/empty.txt", ""},
        {"/code.py", "print('hello')\n"},
        {"/lib/A long file name with spaces.py", pattern(511, 1)},
        {"/lib/sub/sector.bin", pattern(512, 2)},
        {"/lib/sub/more.bin", pattern(513, 3)},
        {"/big.dat", pattern(40000, 4)},
    };
    call(root_fs, "mkdir", {S("/lib")});
    call(root_fs, "mkdir", {S("/lib/sub")});
    call(root_fs, "mkdir", {S("/gone")});
    for (const auto& [path, data] : files) {
        write_all(path, data);
    }
    write_all("/old.txt", "old");
    call(root_fs, "rename", {S("/old.txt"), S("/lib/renamed.txt")});
    call(root_fs, "rmdir", {S("/gone")});
    write_all("/tmp.txt", "x");
    call(root_fs, "remove", {S("/tmp.txt")});

    Scratch scratch;
    std::string image = scratch.dir + "/fs.img";
    // The temporary stream closes at the end of this statement, so the image is written out before
    // fsck.fat opens it.
    std::ofstream(image, std::ios::binary).write(reinterpret_cast<const char*>(root_bytes.data()), root_bytes.size());
    int status = 0;
    std::string fsck = run("fsck.fat -n '" + image + "'", &status);
    EXPECT_EQ(status, 0) << fsck;

    auto expect = files;
    expect["/lib/renamed.txt"] = "old";
    for (const auto& [path, data] : expect) {
        std::string out = scratch.dir + "/out";
        // The same output file serves each path, so -n stops mcopy from asking before it
        // overwrites. The quotes keep the name with spaces whole.
        std::string msg = run("MTOOLS_SKIP_CHECK=1 mcopy -n -o -i '" + image + "' '::" + path + "' '" + out + "'", &status);
        ASSERT_EQ(status, 0) << path << ": " << msg;
        EXPECT_EQ(slurp(out), data) << path;
    }
    std::string listing = run("MTOOLS_SKIP_CHECK=1 mdir -/ -b -i '" + image + "' ::", &status);
    EXPECT_EQ(listing.find("GONE"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("tmp.txt"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("old.txt"), std::string::npos) << listing;
}

}  // namespace
