// A wiring file of any bytes: read, parsed and every part attached to the
// pads, as tindral-sim and tindral-run do at start. A refusal is an answer;
// crashes, sanitizer reports and hangs are findings.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "sim/board/pads/pads.h"
#include "sim/board/parts/parts.h"

namespace {

std::string path;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char name[] = "/tmp/tn-fuzz-wiring-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) {
        abort();
    }
    close(fd);
    path = name;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr || fwrite(data, 1, size, f) != size || fclose(f) != 0) {
        abort();
    }
    std::string error;
    tn_wiring_load(path, &error);
    tn_pads_reset();
    return 0;
}
