// Running a test program under CPython: the text passes through a temporary
// file, removed at once, and the runner script's standard output is the result.
#include "tests/unit/support/cpython.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

std::string run_in_cpython(const std::string& src, const char* runner) {
    char path[] = "/tmp/unit_program_XXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, src.data(), src.size()), static_cast<ssize_t>(src.size()));
    close(fd);
    std::string cmd = std::string("/usr/bin/python3 ") + runner + " " + path;
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[512];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) {
        out.append(buf, n);
    }
    pclose(p);
    unlink(path);
    return out;
}
