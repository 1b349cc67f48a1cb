# A table of patterns and subjects run through search, match, split and sub,
# with the answers compared to CPython's re.
import re

cases = [
    ("a", "bab"), ("a.c", "xxabcx"), ("^ab", "abab"), ("ab$", "abab"), ("a*", "aaab"),
    ("a*?b", "aaab"), ("a+", "baaa"), ("a+?", "aaa"), ("ab?c", "ac abc"), ("ab??", "ab"),
    ("[a-c]+", "xxcabz"), ("[^a-c]+", "abxyzc"), ("[a-]+", "-a-b"), (r"\d+", "ab 123 c"),
    (r"\D+", "12ab34"), (r"\s+", "a \t\nb"), (r"\S+", "  xy "), (r"\w+", "!! a_b9 !!"),
    (r"\W+", "ab!?cd"), (r"[\d\s]+", "a1 2 3b"), ("(a)(b)(c)", "xabcx"), ("(a|b)+", "cabbac"),
    ("(?:ab)+", "ababab"), ("x(a|bc|d)y", "xbcy"), ("(a)|(b)", "b"),
    (r"\.\*", "a.*b"), (r"\n", "a\nb"), (".", "é"), ("[0-9a-f]+", "0xdeadBEEF"),
    ("(ab|a)(c|bcd)", "abcd"), ("a|", "b"), ("", "abc"), ("((a)b)", "ab"),
]
for pat, subj in cases:
    r = re.compile(pat)
    m = r.search(subj)
    if m is None:
        print(pat, "search None", r.match(subj))
        continue
    print(pat, m.group(0), m.groups(), m.span(), m.start(), m.end(),
          [m.span(i) for i in range(len(m.groups()) + 1)], r.match(subj) is not None)
    b = re.search(pat.encode(), subj.encode())
    print(" bytes", b.group(0), b.span())

r = re.compile("b+")
print(r.search("abbcbb", 2).span(), r.search("abbcbb", 0, 2).span(), r.match("abb", 1).group(0))
print(r.search("abbcbb", 10), r.search("abbcbb", -5).span(), re.compile("^a").search("aa", 1))
print(re.compile("[,;] *").split("a, b;c,  d"), re.compile(",").split("a,b,c", 1), re.compile("x").split("abc"))
print(re.sub("a", "b", "banana"), re.sub("a", "b", "banana", 2), re.sub("(a)(n)", r"\2\1", "banana"))
print(re.sub("(n)", r"<\g<1>>", "banana"), re.sub("n", lambda m: m.group(0).upper(), "banana"))
print(re.sub(b"a", b"o", b"banana"), re.sub("z", "y", "abc"), re.sub("a", r"\\", "aa"))
m = re.match("(a)(x)?", "ab")
print(m.group(1), m.group(2), m.span(2), m.groups())
for bad in ["(", "*a", "[a", "a)", "+"]:
    try:
        re.compile(bad)
        print(bad, "compiled")
    except Exception:
        print(bad, "refused")
for fn in (lambda: m.group(3), lambda: m.span(-1), lambda: re.sub("(a)", r"\3", "a")):
    try:
        fn()
    except Exception:
        print("refused")
