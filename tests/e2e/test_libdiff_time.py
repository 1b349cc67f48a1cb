"""time's calendar arithmetic against CPython's, day by day where a leap
rule short of the Gregorian one or a 32-bit count would go wrong: every day
of 2096 to 2108 (2100 is no leap year; 2106-02-07 is where an unsigned
32-bit second count ends), of 2000 and 2001, and of the last years before
10000, at a random second of each day, both ways."""
import calendar
import datetime
import random
import time

from libcheck import run

DAY = 86400


def days(first_year, last_year):
    start = calendar.timegm((first_year, 1, 1, 0, 0, 0))
    end = calendar.timegm((last_year, 12, 31, 0, 0, 0)) + DAY
    return range(start, end, DAY)


def test_every_day_of_the_critical_years(tmp_path):
    rnd = random.Random(51)
    stamps = [d + rnd.randrange(DAY) for span in (days(2096, 2108), days(2000, 2001), days(9997, 9999)) for d in span]
    stamps += [2**32 - 1, 2**32, 2**32 + 1, 2**31 - 1, 2**31]
    prog = """
import time
for d in STEPS.split():
    s = BASE + int(d)
    t = time.localtime(s)
    print(",".join(str(f) for f in t), time.mktime(t) - s)
"""
    for start in range(0, len(stamps), 1500):
        chunk = stamps[start:start + 1500]
        src = prog.replace("BASE", str(chunk[0])).replace("STEPS", repr(" ".join(str(s - chunk[0]) for s in chunk)))
        want = [",".join(map(str, time.gmtime(s)[:8])) + ",-1 0" for s in chunk]
        got = run(src, tmp_path)
        assert [(s, g, w) for s, g, w in zip(chunk, got, want) if g != w] == []
        assert len(got) == len(chunk)


def test_mktime_normalises_across_the_century_and_the_32_bit_end(tmp_path):
    rnd = random.Random(52)
    cases = [(2099, 12, 31, 23, 59, 60), (2100, 2, 29, 0, 0, 0), (2100, 3, 0, 0, 0, 0), (2100, 1, 60, 0, 0, 0),
             (2106, 2, 7, 6, 28, 16), (2106, 2, 7, 6, 28, 15), (2107, 13, 1, 0, 0, 0), (2108, 0, 1, 0, 0, 0),
             (2104, 2, 29, 24, 0, 0), (2100, 1, 1, 0, 0, -1), (2101, 1, 1, -24 * 366, 0, 0)]
    cases += [(rnd.randrange(2096, 2109), rnd.randrange(-14, 27), rnd.randrange(-70, 100), rnd.randrange(-30, 54),
               rnd.randrange(-90, 150), rnd.randrange(-7200, 7200)) for _ in range(400)]
    prog = f"""
import time
for c in {cases!r}:
    s = time.mktime(c + (0, 0, -1))
    t = time.localtime(s)
    print(s, t.tm_wday, t.tm_yday)
"""
    want = []
    for y, mo, d, h, mi, s in cases:
        y += (mo - 1) // 12
        mo = (mo - 1) % 12 + 1
        moment = datetime.datetime(y, mo, 1) + datetime.timedelta(days=d - 1, hours=h, minutes=mi, seconds=s)
        g = moment.timetuple()
        want.append(f"{calendar.timegm(g)} {g.tm_wday} {g.tm_yday}")
    assert run(prog, tmp_path) == want
