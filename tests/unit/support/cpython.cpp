// Running a test program under CPython: the text passes through a temporary
// file, removed at once, and the runner script's standard output is the result.
#include "tests/unit/support/cpython.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

namespace {

// Runs `/usr/bin/python3 script SEP FILE`, FILE holding text: SEP " " passes
// the file's name, " < " its contents as standard input. *status: pclose's.
std::string run_over_file(const std::string& text, const char* script, const char* sep, int* status) {
    char path[] = "/tmp/unit_program_XXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    std::string cmd = std::string("/usr/bin/python3 ") + script + sep + path;
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[512];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) {
        out.append(buf, n);
    }
    *status = pclose(p);
    unlink(path);
    return out;
}

}  // namespace

std::string run_in_cpython(const std::string& src, const char* runner) {
    int status;
    return run_over_file(src, runner, " ", &status);
}

std::vector<std::string> cpython_lines(const std::string& input, const char* script) {
    int status;
    std::string out = run_over_file(input, script, " < ", &status);
    EXPECT_EQ(status, 0) << script;
    std::vector<std::string> lines;
    for (size_t start = 0; start < out.size();) {
        size_t end = out.find('\n', start);
        end = end == std::string::npos ? out.size() : end;
        lines.push_back(out.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}
