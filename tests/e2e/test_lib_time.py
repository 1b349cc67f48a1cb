"""time.localtime and time.mktime over the whole accepted range, against
CPython's calendar arithmetic (gmtime, timegm, datetime)."""
import calendar
import datetime
import random
import time

from libcheck import run

FIRST, END = 946684800, 253402300800  # 2000-01-01 and 10000-01-01


def stamps():
    rnd = random.Random(2024)
    edges = [FIRST, END - 1, 2**31 - 1, 2**31, 2**32 - 1, 2**32]
    for year in (2000, 2023, 2024, 2096, 2099, 2100, 2101, 2104, 2106, 2107, 2200, 2400, 9999):
        for month, day in ((1, 1), (2, 28), (3, 1), (12, 31)):
            base = calendar.timegm((year, month, day, 0, 0, 0))
            edges += [base - 1, base, base + 86399]
        if calendar.isleap(year):
            edges.append(calendar.timegm((year, 2, 29, 12, 0, 0)))
    return [s for s in edges if FIRST <= s < END] + [rnd.randrange(FIRST, END) for _ in range(400)]


def test_localtime_and_mktime_agree_with_cpython(tmp_path):
    secs = stamps()
    prog = f"""
import time
for s in {" ".join(map(str, secs))!r}.split():
    s = int(s)
    t = time.localtime(s)
    print(tuple(t), time.mktime(t))
"""
    got = run(prog, tmp_path)
    want = []
    for s in secs:
        g = time.gmtime(s)
        want.append(f"{tuple(g[:8]) + (-1,)} {s}")
    assert got == want


def test_mktime_carries_fields_out_of_range(tmp_path):
    rnd = random.Random(7)
    cases = [(2000, 2, 30, 0, 0, 0), (2000, 13, 1, 0, 0, 0), (2001, 0, 1, 0, 0, 0), (2004, 3, 0, 0, 0, 0),
             (2100, 2, 29, 0, 0, 0), (2000, 1, 1, 0, 0, -1 + 86400), (2020, 1, 1, -1, 0, 0), (2020, 1, 1, 0, -61, 0),
             (2020, -13, 400, 25, 61, -3601), (2107, 12, 32, 23, 59, 60)]
    cases += [(rnd.randrange(2001, 9000), rnd.randrange(-30, 40), rnd.randrange(-400, 400), rnd.randrange(-50, 50),
               rnd.randrange(-100, 100), rnd.randrange(-5000, 5000)) for _ in range(200)]
    text = ";".join(",".join(map(str, c)) for c in cases)
    prog = f"""
import time
for c in {text!r}.split(";"):
    print(time.mktime(tuple(int(f) for f in c.split(",")) + (0, 0, -1)))
"""
    want = []
    for y, mo, d, h, mi, s in cases:
        y += (mo - 1) // 12
        mo = (mo - 1) % 12 + 1
        moment = datetime.datetime(y, mo, 1) + datetime.timedelta(days=d - 1, hours=h, minutes=mi, seconds=s)
        want.append(str(calendar.timegm(moment.timetuple())))
    assert run(prog, tmp_path) == want


def test_refusals_and_clocks(tmp_path):
    prog = """
import time
def attempt(f):
    try:
        print(repr(f()))
    except Exception as e:
        print(type(e).__name__, e)
for f in (lambda: time.localtime(946684799), lambda: time.localtime(253402300800), time.time,
          time.localtime, lambda: time.localtime(None), lambda: time.sleep(-0.1), lambda: time.sleep(0.0004),
          lambda: time.mktime((1999, 12, 31, 0, 0, 0, 0, 0, 0)), lambda: time.mktime((2000, 1, 1)),
          lambda: time.mktime([2000, 1, 1, 0, 0, 0, 0, 0, 0]), lambda: time.struct_time((1, 2)),
          lambda: time.localtime(946684800.0).tm_year, lambda: time.localtime(2**70)):
    attempt(f)
t = time.struct_time((2024, 2, 29, 1, 2, 3, 3, 60, 0))
print(t.tm_yday, t[1:3], t == (2024, 2, 29, 1, 2, 3, 3, 60, 0), time.localtime(time.mktime(t)).tm_yday)
a = time.monotonic_ns()
time.sleep(0.02)
b = time.monotonic_ns()
print(b - a >= 19000000, time.monotonic() >= 0.019)
"""
    assert run(prog, tmp_path) == [
        "OverflowError timestamp out of range for platform time_t",
        "OverflowError timestamp out of range for platform time_t",
        "RuntimeError RTC is not supported on this board",
        "RuntimeError RTC is not supported on this board",
        "RuntimeError RTC is not supported on this board",
        "ValueError seconds must be >= 0",
        "None",
        "OverflowError tm_year out of range",
        "TypeError function takes 9 positional arguments but 3 were given",
        "TypeError Tuple or struct_time argument required",
        "ValueError value length must be 9",
        "2000",
        "OverflowError timestamp out of range for platform time_t",
        "60 (2, 29) True 60",
        "True True",
    ]
