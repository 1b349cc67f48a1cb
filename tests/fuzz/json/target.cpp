// json.loads over text and over bytes.
#include "tests/fuzz/support.h"

TN_FUZZ_GLUE_TARGET(R"(
import json
def run(b, s):
    try:
        json.loads(s)
    except Exception:
        pass
    json.loads(b)
)", true)
