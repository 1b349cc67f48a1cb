// ulab's readers of outside bytes: frombuffer over any buffer, dtype, count
// and offset; the utils readers of 16- and 32-bit samples; and array() over
// nested lists built from the input (ragged, too deep, mixed), each result
// then walked, printed, reshaped and computed with.
#include "tests/fuzz/support.h"

TN_FUZZ_GLUE_TARGET(R"(
from ulab import numpy as np
from ulab import utils
DT = (np.uint8, np.int8, np.uint16, np.int16, np.float, np.bool)
READERS = (utils.from_int16_buffer, utils.from_uint16_buffer, utils.from_int32_buffer, utils.from_uint32_buffer)

def nest(b):
    stack = [[]]
    for c in b:
        if c == 0x5b and len(stack) < 7:
            stack.append([])
        elif c == 0x5d and len(stack) > 1:
            x = stack.pop()
            stack[-1].append(x)
        elif c & 1:
            stack[-1].append(c - 128)
        elif c & 2:
            stack[-1].append(c / 7)
        else:
            stack[-1].append(c > 100)
    while len(stack) > 1:
        x = stack.pop()
        stack[-1].append(x)
    return stack[0]

def use(a):
    a.tolist()
    repr(a)
    a.tobytes()
    r = a.reshape(-1)
    if r.size:
        r[::-1] = r[0]
        a[a == a] = 1
    np.sum(a)
    a + a

def run(b):
    if len(b) < 3:
        return
    dt = DT[b[0] % 6]
    count = b[1] - 128
    offset = b[2] - 64
    data = b[3:]
    tries = [lambda: np.frombuffer(data, dtype=dt),
             lambda: np.frombuffer(bytearray(data), dtype=dt, count=count, offset=offset),
             lambda: READERS[b[0] % 4](data, count, offset, byteswap=bool(b[1] & 1)),
             lambda: np.array(nest(data), dtype=dt if b[1] & 2 else None)]
    for f in tries:
        try:
            use(f())
        except Exception:
            pass
)", false)
