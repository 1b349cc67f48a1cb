// msgpack.unpack over a stream of the input, with and without an ext hook.
#include "tests/fuzz/support.h"

TN_FUZZ_GLUE_TARGET(R"(
import io, msgpack
def hook(code, data):
    return (code, data)
def run(b):
    try:
        msgpack.unpack(io.BytesIO(b), ext_hook=hook, use_list=False)
    except Exception:
        pass
    msgpack.unpack(io.BytesIO(b))
)", false)
