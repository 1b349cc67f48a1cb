// re: the text up to the first NUL is the pattern, the rest the subject.
#include "tests/fuzz/support.h"

TN_FUZZ_GLUE_TARGET(R"(
import re
def run(b, s):
    pattern, _, subject = s.partition('\0')
    r = re.compile(pattern)
    r.match(subject)
    r.search(subject)
    r.sub('<\\0>', subject)
    r.split(subject)
)", true)
