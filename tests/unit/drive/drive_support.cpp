// Temporary directories, tool runners, child boots and mtools trees.
#include "tests/unit/drive/drive_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "sim/board/flash/sim_flash.h"
#include "supervisor/port.h"

namespace drivetest {

TempDir::TempDir() {
    // mkdtemp overwrites the six X characters in place, so the template has to be a writable
    // string, and path is taken from it only after the call has succeeded.
    std::string t = (std::filesystem::temp_directory_path() / "drivetest.XXXXXX").string();
    if (!mkdtemp(t.data())) {
        throw std::runtime_error("mkdtemp");
    }
    path = t;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload reports a failed removal in ec instead of throwing, which inside a
    // destructor would end the program.
    std::filesystem::remove_all(path, ec);
}

std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        // A single quote can't be escaped inside single quotes, so each one closes the string,
        // adds an escaped quote and opens it again: it's becomes 'it'\''s'.
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

RunResult run(const std::string& cmd) {
    std::string full = "MTOOLS_SKIP_CHECK=1 " + cmd + " 2>&1";
    FILE* p = popen(full.c_str(), "r");
    // A status of -1 stands for a command that could not be started or that did not exit normally.
    RunResult r{-1, {}};
    if (!p) {
        return r;
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) {
        r.out.append(buf, n);
    }
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> filesystem_area(const std::string& state_dir) {
    std::vector<uint8_t> chip = read_file(state_dir + "/qspi-flash.bin");
    // A short file is padded with 0xFF, the value of erased flash, and a longer one is cut to 4088
    // * 512 = 2093056 bytes.
    chip.resize(size_t(fs_blocks) * 512, 0xFF);
    return chip;
}

int boot(const std::string& state_dir, const std::function<int()>& body) {
    // Text still buffered at the fork would be copied into the child and printed twice.
    fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        if (!tn_sim_flash::attach(state_dir)) {
            _exit(100);
        }
        int result = body();
        tn_sim_flash::detach();
        // _exit skips the stdio flush, so the body's output would be lost without this one.
        fflush(stdout);
        _exit(result);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal is told apart by an offset: signal 11 gives 211.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200 + WTERMSIG(status);
}

std::string fsck_problems(const std::string& image) {
    RunResult r = run("fsck.fat -n " + quote(image));
    return r.status == 0 ? std::string() : r.out;
}

Tree mtools_tree(const std::string& image_arg, const TempDir& tmp) {
    Tree t;
    RunResult r = run("mdir -/ -b -i " + image_arg + " ::");
    std::istringstream lines(r.out);
    std::string line;
    std::string out = tmp.file("out.bin");
    while (std::getline(lines, line)) {
        // Error output is merged into the listing, so lines that don't name an entry are skipped.
        if (line.rfind("::/", 0) != 0) {
            continue;
        }
        // Dropping the two colons keeps the leading slash: "::/a/" is stored under "/a" as a
        // directory.
        std::string path = line.substr(2);
        if (path.back() == '/') {
            t[path.substr(0, path.size() - 1)] = std::nullopt;
            continue;
        }
        run("mcopy -n -i " + image_arg + " " + quote("::" + path) + " " + quote(out));
        std::vector<uint8_t> b = read_file(out);
        t[path] = std::string(b.begin(), b.end());
    }
    return t;
}

std::string pattern(size_t size, uint32_t seed) {
    std::string s(size, 0);
    // A xorshift state of 0 would stay 0, hence the added 1. Seed 0 starts at x = 1, which becomes
    // 0x2001 and then 0x42021, so the first byte is 0x21.
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; i++) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        s[i] = char(x);
    }
    return s;
}

HeapHog::HeapHog() {
    // Each size is taken until it is refused, then halved, so the smaller requests fill the gaps
    // that the larger ones left.
    for (size_t size = 1 << 20; size >= 8; size /= 2) {
        while (void* p = port_malloc(size, false)) {
            taken.push_back(p);
        }
    }
}

HeapHog::~HeapHog() {
    for (void* p : taken) {
        port_free(p);
    }
}

}  // namespace drivetest
