/*
 * Test support for the FAT layer: RAM disks behind the disk callbacks, image
 * files for the outside tools (fsck.fat, mtools), and trees of files that the
 * tests write and read back on either side.
 *
 * A tree maps a path ("/a/b.txt") to its content, or to nothing for a
 * directory. Every tool runs on an image in a temporary directory of its own,
 * so tests may run in parallel.
 */
#pragma once

#include "lib/fatfs/fatfs.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fattest {

struct RamDisk {
    std::vector<uint8_t> bytes;
    bool write_protected = false;
    long writes_left = -1;   // sector writes until the power goes; -1 for never
    long writes = 0;
    explicit RamDisk(uint32_t sectors) : bytes(size_t(sectors) * 512, 0) {}
    uint32_t sectors() const { return uint32_t(bytes.size() / 512); }
};

// The time stamp get_fattime() answers.
extern DWORD fattime;

struct TempDir {
    std::string path;
    TempDir();
    ~TempDir();
    std::string file(const std::string& name) const { return path + "/" + name; }
};

struct RunResult {
    int status;
    std::string out;
};
RunResult run(const std::string& cmd);
std::string quote(const std::string& s);

void save(const RamDisk& d, const std::string& path, uint32_t first_sector = 0);
void load(RamDisk& d, const std::string& path);

// fsck.fat -n on the volume that starts at first_sector; empty when clean.
std::string fsck_problems(const RamDisk& d, uint32_t first_sector = 0);

using Tree = std::map<std::string, std::optional<std::string>>;

std::string pattern(size_t size, uint32_t seed);
void write_tree(FATFS* fs, const Tree& t);
Tree read_tree(FATFS* fs, const std::string& dir = "");
void mtools_write_tree(const std::string& image, const Tree& t, const TempDir& tmp);
Tree mtools_read_tree(const std::string& image, const TempDir& tmp);

FRESULT write_file(FATFS* fs, const std::string& path, const std::string& data);
std::optional<std::string> read_file(FATFS* fs, const std::string& path);

}  // namespace fattest
