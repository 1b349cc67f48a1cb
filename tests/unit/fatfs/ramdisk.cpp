/*
 * RAM disks, tool runners and tree helpers for the FAT layer's tests.
 */
#include "tests/unit/fatfs/ramdisk.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fattest {

// Supplies both ends of the FAT tests: the disk callbacks the FAT layer calls, backed by a byte
// vector, and the helpers that move trees and images between that layer and command line tools.
// Tests pass a RamDisk to f_volume_init, and it comes back to the callbacks as drv. For a tool,
// save writes the bytes to a file, run starts the command, and load brings a changed image back.
// The time stamp and volume id are fixed, so that repeated runs do not differ by the clock.
DWORD fattime = (DWORD(2024 - 1980) << 25) | (5u << 21) | (6u << 16) | (7u << 11) | (8u << 5) | 5u;

TempDir::TempDir()
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "fattest.XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    // mkdtemp replaces the X characters in place, so it needs a writable buffer that ends in a
    // zero.
    buf.push_back(0);
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp");
    path = buf.data();
}

TempDir::~TempDir()
{
    // With an error code remove_all reports a failure instead of throwing, which a destructor must
    // not do.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

// Makes one shell word of any string. A single quote cannot be escaped inside single quotes, so
// each one closes the quotes, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
std::string quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs cmd through the shell and collects its output. The status is -1 if the pipe cannot be
// opened or the shell does not exit normally; a tool that is not installed gives the shell's 127,
// so it counts as a failure too.
RunResult run(const std::string& cmd)
{
    std::string full = "MTOOLS_SKIP_CHECK=1 " + cmd + " 2>&1";
    FILE* p = popen(full.c_str(), "r");
    RunResult r{-1, {}};
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    // Only after the output has been read to its end, so that the command is not cut off while
    // still writing.
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// Writes from first_sector to the end of the disk. With 63 the first 32256 bytes are left out and
// the volume starts at byte 0 of the file, where fsck.fat expects it.
void save(const RamDisk& d, const std::string& path, uint32_t first_sector)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(d.bytes.data()) + size_t(first_sector) * 512,
            std::streamsize(d.bytes.size() - size_t(first_sector) * 512));
}

void load(RamDisk& d, const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // Keeps the disk's size, from which sectors() is computed: a shorter image is filled up with
    // zeros and a longer one cut.
    b.resize(d.bytes.size(), 0);
    d.bytes = b;
}

std::string fsck_problems(const RamDisk& d, uint32_t first_sector)
{
    TempDir tmp;
    std::string img = tmp.file("vol.img");
    save(d, img, first_sector);
    RunResult r = run("fsck.fat -n " + quote(img));
    // The tool's output serves as the description of the problems, so a failed comparison with ""
    // prints it.
    return r.status == 0 ? std::string() : r.out;
}

// Pseudo-random bytes from a xorshift generator. The same seed gives the same bytes, and a shorter
// pattern is the beginning of a longer one.
std::string pattern(size_t size, uint32_t seed)
{
    std::string s(size, 0);
    // Adding 1 lets seed 0 start at 1, because xorshift never leaves the state 0.
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; i++) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        s[i] = char(x);
    }
    return s;
}

FRESULT write_file(FATFS* fs, const std::string& path, const std::string& data)
{
    FIL f;
    FRESULT res = f_open(fs, &f, path.c_str(), FA_WRITE | FA_CREATE_ALWAYS);
    if (res != FR_OK) return res;
    size_t done = 0;
    // The piece size depends on the position: 9000 bytes go out as 1000, 2000, 4000, 1000 and
    // 1000.
    while (done < data.size()) {
        // Uneven pieces cross sector and cluster ends in every way.
        UINT n = UINT(std::min<size_t>(data.size() - done, 1000 + done % 7000));
        UINT bw;
        res = f_write(&f, data.data() + done, n, &bw);
        if (res != FR_OK) break;
        // A full volume gives FR_OK with a short count. Without this check the loop would go on
        // asking for space that is not there.
        if (bw < n) {
            res = FR_DENIED;
            break;
        }
        done += bw;
    }
    FRESULT rc = f_close(&f);
    // The file is closed even after a failed write, and the first error is the one returned. A
    // failed close counts too, since closing writes out what is still pending.
    return res != FR_OK ? res : rc;
}

std::optional<std::string> read_file(FATFS* fs, const std::string& path)
{
    FIL f;
    if (f_open(fs, &f, path.c_str(), FA_READ) != FR_OK) return std::nullopt;
    std::string out(f_size(&f), 0);
    size_t done = 0;
    while (done < out.size()) {
        UINT n = UINT(std::min<size_t>(out.size() - done, 3000 + done % 5000));
        UINT br;
        // A read of 0 bytes before the size in the directory entry is reached would repeat
        // forever, so it counts as unreadable.
        if (f_read(&f, out.data() + done, n, &br) != FR_OK || br == 0) return std::nullopt;
        done += br;
    }
    f_close(&f);
    return out;
}

// Relies on the order of the map, in which "/dir" comes before "/dir/nested". The first failure
// ends the function, but not the test that called it.
void write_tree(FATFS* fs, const Tree& t)
{
    for (const auto& [path, content] : t) {
        if (content) ASSERT_EQ(write_file(fs, path, *content), FR_OK) << path;
        else ASSERT_EQ(f_mkdir(fs, path.c_str()), FR_OK) << path;
    }
}

// Collects the tree by recursion. The root is passed as an empty string, so that dir + "/" + name
// gives "/name" and not "//name".
Tree read_tree(FATFS* fs, const std::string& dir)
{
    Tree t;
    FF_DIR d;
    EXPECT_EQ(f_opendir(fs, &d, dir.empty() ? "/" : dir.c_str()), FR_OK) << dir;
    for (;;) {
        FILINFO fi;
        FRESULT res = f_readdir(&d, &fi);
        EXPECT_EQ(res, FR_OK) << dir;
        // ASSERT cannot be used in a function that returns a value, so an error has to end the
        // loop here. An empty name marks the end of the directory.
        if (res != FR_OK || fi.fname[0] == 0) break;
        std::string path = dir + "/" + fi.fname;
        if (fi.fattrib & AM_DIR) {
            t[path] = std::nullopt;
            Tree sub = read_tree(fs, path);
            t.insert(sub.begin(), sub.end());
        } else {
            std::optional<std::string> data = read_file(fs, path);
            EXPECT_TRUE(data) << path;
            EXPECT_EQ(data ? data->size() : 0, fi.fsize) << path;
            t[path] = data ? *data : std::string("<unreadable>");
        }
    }
    f_closedir(&d);
    return t;
}

void mtools_write_tree(const std::string& image, const Tree& t, const TempDir& tmp)
{
    std::string src = tmp.file("src.bin");
    for (const auto& [path, content] : t) {
        RunResult r;
        if (content) {
            // The temporary stream closes at the end of this statement, so the content is on disk
            // before mcopy reads it.
            std::ofstream(src, std::ios::binary) << *content;
            r = run("mcopy -i " + quote(image) + " " + quote(src) + " " + quote("::" + path));
        } else {
            r = run("mmd -i " + quote(image) + " " + quote("::" + path));
        }
        ASSERT_EQ(r.status, 0) << path << ": " << r.out;
    }
}

Tree mtools_read_tree(const std::string& image, const TempDir& tmp)
{
    Tree t;
    RunResult r = run("mdir -/ -b -i " + quote(image) + " ::");
    bool empty = r.out.find("File \"::\" not found") != std::string::npos;   // how mdir reports an empty root
    EXPECT_TRUE(r.status == 0 || empty) << r.out;
    std::istringstream lines(r.out);
    std::string line;
    std::string out = tmp.file("out.bin");
    while (std::getline(lines, line)) {
        // Listed paths begin with "::/"; other lines are messages of the tool. Dropping two
        // characters turns "::/dir/a" into "/dir/a".
        if (line.rfind("::/", 0) != 0) continue;
        std::string path = line.substr(2);
        // mdir marks a directory with a slash at the end, which the keys of a Tree do not have.
        if (path.back() == '/') {
            t[path.substr(0, path.size() - 1)] = std::nullopt;
            continue;
        }
        // -n overwrites without asking, which is needed because out.bin is used again for each
        // file.
        RunResult c = run("mcopy -n -i " + quote(image) + " " + quote("::" + path) + " " + quote(out));
        EXPECT_EQ(c.status, 0) << path << ": " << c.out;
        std::ifstream f(out, std::ios::binary);
        t[path] = std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    }
    return t;
}

}  // namespace fattest

using fattest::RamDisk;

// drv is the pointer given to f_volume_init, so that must be a RamDisk, and it has to outlive the
// FATFS.
static RamDisk* disk_of(void* drv) { return static_cast<RamDisk*>(drv); }

extern "C" DRESULT disk_read(void* drv, BYTE* buff, LBA_t sector, UINT count)
{
    RamDisk* d = disk_of(drv);
    if (!d) return RES_PARERR;
    // Comparing count with the sectors that remain avoids an overflow in sector + count, and the
    // first test keeps the subtraction from wrapping. On 8400 sectors, two from 8399 fail because
    // only one remains.
    if (sector >= d->sectors() || count > d->sectors() - sector) return RES_ERROR;
    memcpy(buff, d->bytes.data() + size_t(sector) * 512, size_t(count) * 512);
    return RES_OK;
}

extern "C" DRESULT disk_write(void* drv, const BYTE* buff, LBA_t sector, UINT count)
{
    RamDisk* d = disk_of(drv);
    if (!d) return RES_PARERR;
    if (d->write_protected) return RES_WRPRT;
    if (sector >= d->sectors() || count > d->sectors() - sector) return RES_ERROR;
    // Goes sector by sector so that a power cut can fall inside one call. With writes_left at 2
    // and a count of 4, two sectors land, the third returns RES_ERROR, and writes grows by 2. At
    // -1 the counter is never lowered, so no cut comes.
    for (UINT i = 0; i < count; i++, d->writes++) {
        if (d->writes_left == 0) return RES_ERROR;
        if (d->writes_left > 0) d->writes_left--;
        memcpy(d->bytes.data() + size_t(sector + i) * 512, buff + size_t(i) * 512, 512);
    }
    return RES_OK;
}

extern "C" DRESULT disk_ioctl(void* drv, BYTE cmd, void* buff)
{
    RamDisk* d = disk_of(drv);
    if (!d) return RES_PARERR;
    switch (cmd) {
    // Writes go straight into bytes, so nothing is left to flush.
    case CTRL_SYNC: return RES_OK;
    case GET_SECTOR_COUNT: *static_cast<LBA_t*>(buff) = d->sectors(); return RES_OK;
    case GET_SECTOR_SIZE: *static_cast<WORD*>(buff) = 512; return RES_OK;
    case GET_BLOCK_SIZE: *static_cast<DWORD*>(buff) = 1; return RES_OK;
    case IOCTL_INIT:
    case IOCTL_STATUS: *static_cast<DSTATUS*>(buff) = d->write_protected ? STA_PROTECT : 0; return RES_OK;
    default: return RES_PARERR;
    }
}

extern "C" DWORD get_fattime(void) { return fattest::fattime; }
// The label test compares the serial number read from the volume with this value, so it must be
// the same on every call.
extern "C" DWORD make_volid(void) { return 0x2E5A0D17; }
