# Forward searches jump between places the needle's first byte stands: texts
# where that byte stands often, where a match starts at the last place that
# fits, where only a cut-off match stands at the end, and non-ASCII needles,
# through every method and operator that searches forward.
TEXTS = ["abababac", "aaaaaaab", "xyzab", "xyza", "abcabd", "ab" * 40 + "abc", "héhéhé€", "€€€€x", "a\x00b\x00c"]
NEEDLES = ["ab", "abc", "ac", "aab", "b", "zab", "za", "éh", "hé€", "€x", "€€€€€", "\x00c", "a\x00b"]
for t in TEXTS:
    found = []
    for n in NEEDLES:
        found.append((t.find(n), t.count(n), n in t, t.index(n) if n in t else None))
    print(t, found)
    print([t.replace(n, "<>") for n in NEEDLES[:6]], [t.split(n) for n in NEEDLES[6:]])
    print([t.partition(n) for n in ("ab", "€", "\x00")], t.find("ab", 3), t.find("ab", 2, 5), t.count("a", 1, -1))
for t in TEXTS:
    b = t.encode()
    print([(b.find(n.encode()), b.count(n.encode()), n.encode() in b) for n in NEEDLES], b.replace(b"ab", b"."))
    print(bytearray(b).find(b"ab"), bytearray(b).count(b"a"), b.split(b"\x00"))
