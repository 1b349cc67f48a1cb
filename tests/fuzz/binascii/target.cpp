// binascii's decoders, each over the input.
#include "tests/fuzz/support.h"

TN_FUZZ_GLUE_TARGET(R"(
import binascii
def run(b, s):
    for f in (binascii.unhexlify, binascii.a2b_base64):
        try:
            f(b)
        except Exception:
            pass
    binascii.a2b_base64(s)
)", true)
