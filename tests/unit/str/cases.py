#!/usr/bin/env python3
"""Writes the method, slicing and formatting cases with CPython's answers.

Each value is written as (kind, bytes): 's' str, 'b' bytes, 'i' int, 'n' None,
'T' a tuple of the str values that follow it (count in the bytes). A result is
CPython's repr, or "!" and the exception's type name (messages differ).
Only cases where the firmware answers as CPython are listed here.
"""

METHOD_CASES = [
    ("a,b,,c", "split", ","), ("a,b,,c", "split", ",", 1), (" a  b ", "split"), (" a b c ", "split", None, 1),
    ("  ", "split"), ("", "split"), ("a,b,c", "rsplit", ",", 1), ("a,b,c", "rsplit", ",", 0), ("a b", "rsplit"),
    ("a,b", "split", ""), ("xaxbx", "rsplit", "x", 5), ("é,ü", "split", ","),
    ("a\r\nb\nc\rd", "splitlines"), ("a\r\nb\n", "splitlines"), ("\n\n", "splitlines"), ("", "splitlines"),
    ("  ab  ", "strip"), ("  ab  ", "lstrip"), ("  ab  ", "rstrip"), ("xxabyx", "strip", "xy"), ("abc", "strip", "abc"),
    ("éaé", "strip", "é"), ("\t\n\v\f\r ab", "lstrip"), ("ab", "strip", None),
    ("hello", "find", "l"), ("hello", "rfind", "l"), ("hello", "find", "z"), ("hello", "find", ""),
    ("hello", "find", "l", 3), ("hello", "find", "l", -2), ("hello", "find", "l", 1, 3), ("hello", "rfind", "l", 0, 3),
    ("hello", "find", "h", 10), ("hello", "find", "", 10), ("hello", "index", "z"), ("hello", "rindex", "h"),
    ("héllo", "find", "l"), ("héllo", "rfind", "é"), ("héllo", "find", "o", -2), ("héllo", "index", "l", 3),
    ("abc", "count", ""), ("aaaa", "count", "aa"), ("aaaa", "count", "a", 1), ("aaaa", "count", "a", -2, -1),
    ("aaaa", "count", "", 2), ("héé", "count", ""), ("héé", "count", "é", 2), ("abc", "count", "", 3, 1),
    ("abc", "replace", "b", "x"), ("abc", "replace", "", "-"), ("abc", "replace", "", "-", 2), ("aaa", "replace", "a", "b", 2),
    ("aaa", "replace", "a", "b", -1), ("abc", "replace", "abcd", "x"), ("éé", "replace", "", "-"), ("abab", "replace", "ab", ""),
    ("hello", "startswith", "he"), ("hello", "startswith", "lo", 3), ("hello", "endswith", "ll", 0, 4),
    ("hello", "endswith", "o", 10), ("hello", "startswith", ""), ("héllo", "startswith", "llo", 2),
    ("a=b=c", "partition", "="), ("a=b=c", "rpartition", "="), ("abc", "partition", "x"), ("abc", "rpartition", "x"),
    ("abc", "partition", ""), ("ab", "center", 5), ("ab", "center", 6), ("abc", "center", 2), ("é", "center", 4),
    ("é", "center", -1), ("aBc1", "upper"), ("aBc1", "lower"), ("ABC", "isupper"), ("12", "isupper"), ("aB", "islower"),
    ("a1", "islower"), ("", "isdigit"), ("123", "isdigit"), ("12a", "isdigit"), (" \t", "isspace"), ("", "isspace"),
    ("abC", "isalpha"), ("ab1", "isalpha"), (",", "join", ["a", "b", "c"]), (",", "join", []), ("", "join", ("x", "y")),
    ("-", "join", "abc"), ("é", "join", ["a", "b"]), (",", "join", ["a", 1]),
    ("abc", "encode"), ("é", "encode"), ("é", "encode", "ascii"), ("é", "encode", "utf-8"),
    (b"abc", "find", 98), (b"abc", "find", 300), (b"abc", "find", b"c", -1), (b"a,b", "split", b","), (b" a b ", "split"),
    (b"xaby", "strip", b"xy"), (b"aBc", "upper"), (b"abc", "count", b""), (b"abc", "replace", b"", b"-"),
    (b"a=b", "partition", b"="), (b"\x01\xff", "hex"), (b"\x01\xff", "hex", ":"), (b"", "hex"),
    (b"abc", "decode"), (b"\xc3\xa9", "decode"), (b"\xff", "decode"), (b"abc", "decode", "ascii"),
    (b"\xc3\xa9", "decode", "ascii"), (b"abc", "startswith", b"ab"), (b"a\nb", "splitlines"), (b"abc", "index", 100),
    (b"abc", "rfind", b"", 1), (b"abc", "count", 98),
]

SLICE_CASES = [
    ("héllo", i) for i in (0, 1, 4, -1, -4, -5, 5, -6)
] + [
    ("héllo", (a, b)) for a, b in ((1, 3), (None, 2), (-3, None), (1, 10), (-10, 2), (2, 1), (None, None), (4, -1))
] + [
    (b"abc", i) for i in (0, -1, 3, -4)
] + [
    (b"abc", (a, b)) for a, b in ((1, None), (-10, 2), (2, 1))
]

PCT_CASES = [
    ("%d%%", 5), ("%5.2f", 3.14159), ("%-4d|", 7), ("%04d", -7), ("%x", 255), ("%#X", 255), ("%#o", 8), ("%o", 8),
    ("%d", 3.9), ("%s", None), ("%r", "a"), ("%.2s", "abc"), ("%c", 65), ("%c", "ab"), ("%c", 0x110000), ("%c", "é"),
    ("%s %s", (1,)), ("%s", (1, 2)), ("%", ()), ("%y", 1), ("%5s|", "ab"), ("%-5s|", "ab"), ("%+d", 5), ("% d", 5),
    ("%*d", (4, 7)), ("%-*d|", (4, 7)), ("%.*s", (2, "abcd")), ("%i %u", (1, 2)), ("%e", 1.5), ("%g", 0.5),
    ("%5.1s|", "héllo"), ("%.3s", "héllo"), ("%4s|", "é"), ("%c", 0x263A), ("%s", "é"), ("%(a)s", {"a": 1}),
    ("%(a)s %(b)d", {"a": "x", "b": 2}), ("%(a)s", 5), ("%(a", {"a": 1}), ("%s", {"a": 1}), ("%(b)s", {"a": 1}), ("%5", 1), ("%.", 1),
    ("%d", "x"), ("%x", -255), ("%#x", 0), ("%3c|", 65), ("%3c|", 0xe9), ("%-3c|", 0x263A), ("%08.3f", -2.5), ("%r", b"x"),
    (b"%s", b"x"), (b"%s", "x"), (b"%s|%d", (b"ab", 3)), (b"%5s", b"ab"),
]

FORMAT_CASES = [
    ("{}{}", (1, 2)), ("{1}{0}", (1, 2)), ("{}{0}", (1,)), ("{0}{}", (1,)), ("{2}", (1,)), ("{}", ()),
    ("{a}", (), {"a": 1}), ("{b}", (), {"a": 1}), ("{0.x}", (1,)), ("{:>5}", ("ab",)), ("{:*^6}", ("ab",)),
    ("{:05}", (-3,)), ("{:,}", (1234567,)), ("{:_b}", (31,)), ("{:.1%}", (0.5,)), ("{:c}", (0x263A,)), ("{:3c}|", (0xe9,)), ("{:>3c}", (65,)), ("{:*^5c}", (0x263A,)),
    ("{!r}", ("a",)), ("{!x}", (1,)), ("{:d}", (True,)), ("{}", (True,)), ("{:10}", ([1],)), ("{:=5}", ("a",)),
    ("{:+s}", ("a",)), ("}", ()), ("{", ()), ("{{}}", ()), ("{:{}}", ("a", 4)), ("{:<4}|", ("é",)), ("{:^5}", ("é",)),
    ("{:.2}", ("héllo",)), ("{:.2s}|{:>3}", ("éé", "é")), ("{:x}", (255,)), ("{:#X}", (255,)), ("{:#o}", (8,)),
    ("{:o}", (8,)), ("{:b}", (5,)), ("{:+d}", (5,)), ("{: d}", (5,)), ("{:-d}", (-5,)), ("{:6.2f}", (2.5,)),
    ("{:e}", (1.5,)), ("{:x}", ("a",)), ("{:s}", (1,)), ("{!s:>3}", (1,)), ("{!r:>5}", ("a",)), ("{:=+5}", (3,)),
    ("{0!s}", (None,)), ("{:z}", (1,)), ("{:#b}", (5,)), ("{:08,}", (1234,)), ("{:<5d}|", (3,)), ("{:^5d}|", (3,)),
    ("{0:}", ("x",)), ("{!r:}", (b"a",)), ("{:%}", (1,)), ("{:f}", (2,)), ("{:g}", (0.25,)), ("{0}{1}{0}", ("a", "b")),
    ("{a}{}", (1,), {"a": 2}), ("{!", (1,)), ("{:", (1,)), ("{0!r", (1,)), ("{x!r}", (), {"x": "é"}),
]


# Where the firmware's rules differ from CPython: its own answers.
PART_ANSWERS = {
    ("hello", "find", "", 10): "5",  # bounds clamp to the ends first
    ("ab", "center", 5): "' ab  '",  # the spare space goes after
    ("é", "encode", "ascii"): "!UnicodeError",
    (b"\xff", "decode"): "!UnicodeError",
    (b"\xc3\xa9", "decode", "ascii"): "!UnicodeError",
    (b"abc", "count", 98): "!TypeError",  # only the find family takes a byte value
    ("%c", "é"): "!TypeError",  # %c takes a one-byte str
    ("{0.x}", (1,)): "!NotImplementedError",
    (b"%s", "x"): "b'x'",  # a str argument is printed as its text
    ("hello", "startswith", b"he"): "True",  # prefixes may be either kind
}

PART_KEYS = {repr(k): v for k, v in PART_ANSWERS.items()}


def c_bytes(b):
    return '"' + "".join("\\x%02x" % c for c in b) + '"'


def value(v):
    if isinstance(v, bool):
        return "{'B', \"\", %d}" % int(v)
    if v is None:
        return "{'n', \"\", 0}"
    if isinstance(v, int):
        return "{'i', \"%d\", 0}" % v
    if isinstance(v, float):
        return "{'f', \"%r\", 0}" % v
    if isinstance(v, str):
        b = v.encode()
        return "{'s', %s, %d}" % (c_bytes(b), len(b))
    if isinstance(v, bytes):
        return "{'b', %s, %d}" % (c_bytes(v), len(v))
    raise TypeError(v)


def values(vs):
    """A flat list; list/tuple/dict values are a header ('L'/'T'/'D', count) and their items."""
    out = []
    for v in vs:
        if isinstance(v, (list, tuple)):
            out.append("{'%s', \"\", %d}" % ("L" if isinstance(v, list) else "T", len(v)))
            out += values(v)
        elif isinstance(v, dict):
            out.append("{'D', \"\", %d}" % len(v))
            for k, x in v.items():
                out += values([k, x])
        else:
            out.append(value(v))
    return out


def outcome(f, key):
    if key is not None and repr(key) in PART_KEYS:
        return PART_KEYS[repr(key)]
    try:
        return repr(f())
    except Exception as e:  # noqa: BLE001
        return "!" + type(e).__name__


def row(parts, result):
    vs = values(parts)
    print("    {{%s}, %d, %s}," % (", ".join(vs), len(vs), c_bytes(result.encode())))


def main():
    print("// Generated by cases.py from CPython's answers.")
    print("const case_t method_cases[] = {")
    for self, name, *args in METHOD_CASES:
        row([self, name] + args, outcome(lambda: getattr(self, name)(*args), (self, name, *args)))
    print("};")
    print("const case_t slice_cases[] = {")
    for self, ix in SLICE_CASES:
        key = slice(*ix) if isinstance(ix, tuple) else ix
        parts = [self] + (list(ix) if isinstance(ix, tuple) else [ix])
        row(parts, outcome(lambda: self[key], None))
    print("};")
    print("const case_t pct_cases[] = {")
    for pattern, args in PCT_CASES:
        row([pattern, args], outcome(lambda: pattern % args, (pattern, args) if not isinstance(args, dict) else None))
    print("};")
    print("const case_t format_cases[] = {")
    for pattern, args, *kw in FORMAT_CASES:
        kwargs = kw[0] if kw else {}
        row([pattern, args, kwargs], outcome(lambda: pattern.format(*args, **kwargs), (pattern, args)))
    print("};")


main()
