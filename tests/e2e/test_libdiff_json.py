"""json against CPython's json over random documents.

The board's dict order is its hash table's, so a dumped text is checked by
reading it back with CPython in the order it came and writing that again
with CPython's own writer and the same separators: the two texts must be
equal byte for byte. Document floats are multiples of 1/8 of six digits at
most, which the board holds and prints exactly; number texts of any precision
are compared as numpy float32 values with the two low mantissa bits that a
float object word drops, and a few units of the last place allowed for the
parser's single-precision scaling. The
board writes backspace and form feed as \\u escapes and keeps non-ASCII text
as it is; the random strings leave out the two and CPython writes with
ensure_ascii off.
"""
import collections
import json
import random

import numpy

from libcheck import run

STR_CHARS = 'ab z"\\/\n\r\t\x01\x1féé€😀{}[],:'
SEPARATORS = [(", ", ": "), (",", ":"), (" ,", ":  "), (";", "=")]


def text(rnd):
    return "".join(rnd.choice(STR_CHARS) for _ in range(rnd.randrange(0, 8)))


def scalar(rnd):
    k = rnd.randrange(8)
    if k == 0:
        return rnd.randrange(-2**30, 2**30)
    if k == 1:
        return rnd.choice([-1, 1]) * rnd.randrange(10**30)
    if k == 2:
        return rnd.randrange(-8000, 8000) / 8
    if k in (3, 4):
        return text(rnd)
    return rnd.choice([True, False, None, 0, -0.0, 0.5])


def document(rnd, depth=0):
    k = rnd.random()
    if depth > 3 or k < 0.3:
        return scalar(rnd)
    items = [document(rnd, depth + 1) for _ in range(rnd.randrange(0, 5))]
    if k < 0.55:
        return items
    if k < 0.65:
        return tuple(items)
    keys = {text(rnd) + str(i) for i in range(len(items))}
    doc = dict(zip(sorted(keys), items))
    if rnd.random() < 0.2:
        doc[rnd.randrange(-99, 99)] = None  # a key that is not a str is written quoted
    return doc


def as_written(doc):
    """What CPython reads back from any correct text of doc."""
    return json.loads(json.dumps(doc))


def test_dumps_of_random_documents(tmp_path):
    rnd = random.Random(11)
    docs = [document(rnd) for _ in range(150)]
    seps = [rnd.choice(SEPARATORS) for _ in docs]
    prog = f"""
import json
for doc, seps in {list(zip(docs, seps))!r}:
    print(json.dumps(doc))
    print(json.dumps(doc, separators=seps))
"""
    got = run(prog, tmp_path)
    assert len(got) == 2 * len(docs)
    for i, doc in enumerate(docs):
        for line, sep in zip(got[2 * i:2 * i + 2], [(", ", ": "), seps[i]]):
            if sep[0] == ";":  # not JSON any more; the random strings hold neither character
                line, sep = line.replace(";", ",").replace("=", ":"), (",", ":")
            ordered = json.loads(line, object_pairs_hook=collections.OrderedDict)
            assert json.dumps(ordered, separators=sep, ensure_ascii=False) == line, (doc, sep)
            assert ordered == as_written(doc)


def test_loads_of_random_texts(tmp_path):
    rnd = random.Random(12)
    docs = [document(rnd) for _ in range(150)]
    texts = []
    for doc in docs:
        ascii_only = rnd.random() < 0.5 and "😀" not in json.dumps(doc, ensure_ascii=False)
        texts.append(json.dumps(doc, indent=rnd.choice([None, 0, 2, "\t", "\r\n"]), ensure_ascii=ascii_only,
                                separators=rnd.choice(SEPARATORS[:3])))
    prog = f"""
import io, json
for i, t in enumerate({texts!r}):
    if i % 3 == 0:
        v = json.loads(t)
    elif i % 3 == 1:
        v = json.loads(t.encode())
    else:
        v = json.load(io.StringIO(t + " "))
    print(json.dumps(v, separators=(",", ":")))
"""
    got = run(prog, tmp_path)
    assert [json.loads(g) for g in got] == [as_written(d) for d in docs]


def word_bits(x):
    """x as the board's float object keeps it, as a signed count of float32 steps from zero."""
    b = int(numpy.array(x, dtype=numpy.float32).view(numpy.uint32))
    b = (b & ~3) | ((b >> 2) & 3)
    return -(b & 0x7fffffff) if b >> 31 else b


def test_number_texts_read_as_single_precision(tmp_path):
    rnd = random.Random(13)
    texts = ["0", "-0", "1e3", "-12", "123456789012345678901", "1.5e-3", "1E+2", "0.1", "-0.0", "3.4e38",
             "1e-45", "1.17549435e-38", "16777217", "16777217.0", "2.5", "-7.25e-7", "000.5"]
    for _ in range(150):
        x = rnd.choice([rnd.uniform(-1e6, 1e6), 10 ** rnd.uniform(-30, 30), rnd.randrange(-10**12, 10**12)])
        texts.append(rnd.choice([repr(x), f"{x:.9e}", f"{x:.3f}", f"{x:E}"]))
    prog = f"""
import json
for t in {texts!r}:
    v = json.loads(t)
    print(type(v).__name__, repr(v))
"""
    got = run(prog, tmp_path)
    for t, line in zip(texts, got):
        kind, value = line.split(" ", 1)
        want = float(t) if any(c in t for c in ".eE") else int(t)
        assert kind == type(want).__name__, t
        if kind == "int":
            assert int(value) == want, t
        else:
            assert abs(word_bits(float(value)) - word_bits(want)) <= 8, (t, value)
    assert len(got) == len(texts)


SYNTAX = "ValueError syntax error in JSON"


def outside_strings(t):
    """Offsets of t (0 to len) that lie outside string literals."""
    inside, escaped, out = False, False, []
    for i, c in enumerate(t):
        if not inside:
            out.append(i)
        if escaped:
            escaped = False
        elif c == "\\":
            escaped = inside
        elif c == '"':
            inside = not inside
    return out + [len(t)]


def test_truncated_and_corrupt_texts(tmp_path):
    rnd = random.Random(14)
    bad = ["", " ", "[", "]", "}", "[1]]", "{}}", "1 2", "[1] x", '"abc', '["a\\"]', "tru", "nul", "flase", "True",
           "NULL", "nan", "[1, @]", "{'a': 1}", "[1.0e]", "--1", "1e", "+1", "[,"]
    while len(bad) < 300:
        t = json.dumps(document(rnd))
        if t[0] not in "[{":
            continue
        cut = rnd.randrange(len(t))
        bad.append(t[:cut])  # a container is still open
        at = rnd.choice(outside_strings(t))
        bad.append(t[:at] + rnd.choice("@#xZ'\x01=<") + t[at:])  # no value starts with these
        bad.append(t + rnd.choice(["]", "}", "x", '"', "1", "[]", "null"]))  # more than one value
    prog = f"""
import json
for t in {bad!r}:
    try:
        print("loaded", repr(json.loads(t)))
    except Exception as e:
        print(type(e).__name__, e)
"""
    got = run(prog, tmp_path)
    assert [(t, g) for t, g in zip(bad, got) if g != SYNTAX] == []
    assert len(got) == len(bad)


def test_lenient_reading_streams_and_refusals(tmp_path):
    prog = r"""
import io, json
def attempt(f):
    try:
        print(repr(f()))
    except Exception as e:
        print(type(e).__name__, e.args[:1])
class Later:
    def readinto(self, buf):
        return None
s = io.StringIO("1 2")
attempt(lambda: (json.load(s), s.read()))
for t in ('[1 2]', '{"a" 1}', '[1}', '{"a": 1]', '[1,,2]', '[::1]', ' \t\n\r[1] \n', '"\\u00e9\\/\\q\\b\\f"',
          '"\\u20ac"', b'[1]', bytearray(b'{"k": [true]}'), '"a\x01b"'):
    attempt(lambda: json.loads(t))
for f in (lambda: json.load(Later()), lambda: json.load(io.BytesIO(b'{"a": [1, 2]} tail')),
          lambda: json.loads(5), lambda: json.dumps(b"x"), lambda: json.dumps([1, {1, 2}]),
          lambda: json.dumps([1], separators=(",",)), lambda: json.dumps([1], separators=(1, 2))):
    attempt(f)
out = io.StringIO()
print(json.dump({"a": [1, (2,)], "b": "\x08\x0c\x7f"}, out, separators=(",", ":")), out.getvalue())
"""
    got = run(prog, tmp_path)
    assert got[:15] == [
        "(1, '2')", "[1, 2]", "{'a': 1}", "[1]", "{'a': 1}", "[1, 2]", "[1]", "[1]", "'é/q\\x08\\x0c'", "'€'",
        "[1]", "{'k': [True]}", "'a\\x01b'", "OSError (11,)", "{'a': [1, 2]}"]
    assert got[15].startswith("TypeError")
    assert got[16] == "TypeError (\"can't convert bytes to json\",)"
    assert got[17] == "TypeError (\"can't convert set to json\",)"
    assert all(line.split()[0] in ("TypeError", "ValueError") for line in got[18:20]), got[18:20]
    assert got[20:] == ['None {"a":[1,[2]],"b":"\\u0008\\u000c\x7f"}']


def test_load_through_readinto_in_pieces_of_any_size(tmp_path):
    # A source without the stream protocol is read in chunks; values span the chunk boundaries.
    rnd = random.Random(15)
    docs = [document(rnd) for _ in range(20)]
    texts = [json.dumps(d, ensure_ascii=rnd.random() < 0.5 and "😀" not in json.dumps(d, ensure_ascii=False))
             for d in docs]
    prog = f"""
import json
class Source:
    def __init__(self, data, step):
        self.data, self.step = data, step
    def readinto(self, buf):
        n = min(self.step, len(buf), len(self.data))
        buf[:n] = self.data[:n]
        self.data = self.data[n:]
        return n
for i, t in enumerate({texts!r}):
    print(json.dumps(json.load(Source(t.encode() + b" tail", (1, 3, 64, 100)[i % 4])), separators=(",", ":")))
"""
    assert [json.loads(g) for g in run(prog, tmp_path)] == [as_written(d) for d in docs]
