// zlib.decompress as raw deflate, zlib and gzip streams, and with the header detected.
#include "tests/fuzz/support.h"

TN_FUZZ_GLUE_TARGET(R"(
import zlib
def run(b):
    for wbits in (-15, -9, 15, 31, 47):
        try:
            zlib.decompress(b, wbits)
        except Exception:
            pass
)", false)
