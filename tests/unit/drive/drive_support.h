// Test support for the drive: temporary directories, outside tools, the raw
// flash partition, fresh boots in child processes and file trees.
//
// A "boot" runs in a forked child, so the firmware starts from clean static
// state exactly as after a reset; the flash survives in the state directory's
// files. The parent never runs firmware code, so it starts no kernel threads
// that a child would miss.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace drivetest {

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

std::vector<uint8_t> read_file(const std::string& path);
void write_file(const std::string& path, const std::vector<uint8_t>& bytes);

// The drive's filesystem blocks as stored in the flash file (partition 5 is
// the whole chip, its filesystem area everything but the last page).
constexpr uint32_t fs_blocks = 4088;
std::vector<uint8_t> filesystem_area(const std::string& state_dir);

// Runs `body` in a child with the flash attached to `state_dir` (detached,
// so written back, when the body returns); the body's result is the exit
// status, and anything it prints goes to the test's output.
int boot(const std::string& state_dir, const std::function<int()>& body);

// fsck.fat -n on a volume image; empty when clean.
std::string fsck_problems(const std::string& image);

using Tree = std::map<std::string, std::optional<std::string>>;   // nullopt: a directory
Tree mtools_tree(const std::string& image_arg, const TempDir& tmp);

std::string pattern(size_t size, uint32_t seed);

// Takes all of the port heap while it lives, so the flash cache must use the
// scratch page.
struct HeapHog {
    std::vector<void*> taken;
    HeapHog();
    ~HeapHog();
};

}  // namespace drivetest
