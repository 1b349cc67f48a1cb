# One-character strs however they are made (indexing, iteration, slicing,
# chr, concatenation, split): equal to and, for ASCII, the same object as the
# literal, for every ASCII byte, the bytes just above it and wider characters.

ascii = "".join(chr(i) for i in range(128))
print(len(ascii), ascii[0] == "\x00", ascii[-1] == "\x7f", ascii[127] == "\x7f")

# Every ASCII character taken every way is the one object.
odd = []
for i, c in enumerate(ascii):
    ways = [ascii[i], ascii[i - 128], ascii[i:i + 1], chr(i), ("." + c)[1], (c + ".")[:1], c * 1, str(c)]
    if any(w is not c or w != c or len(w) != 1 for w in ways):
        odd.append(i)
print("odd", odd)
print(repr("".join([ascii[i] for i in range(128)])), [ord(c) for c in ascii] == list(range(128)))
print([c for c in ascii] == list(ascii), all(a is b for a, b in zip(ascii, list(ascii))))

# Literals and results compare by value and hash alike, so they are one key.
seen = {}
for c in "abcab" + "xyz"[1] + chr(97):
    seen[c] = seen.get(c, 0) + 1
print(sorted(seen.items()), seen["a"], "a" in seen, hash("a") == hash("xa"[1]))
print([w[0] == "a" or w[-1] == "a" for w in "alpha beta gamma é".split()])

# Characters of more than one byte, at the first, last and negative indices.
wide = "é€😀ÿ\x80a" + "\u07ff\u0800\uffff\U00010000"
print([wide[i] for i in range(len(wide))], [wide[-i] for i in range(1, len(wide) + 1)])
print([c for c in wide], [wide[i:i + 1] for i in range(len(wide))], [ord(c) for c in wide])
print([chr(ord(c)) == c for c in wide], wide[1] + wide[0], (wide[2] * 3)[1:2] == "😀")
print(repr(""[0:1]), repr("a"[1:]), repr("a"[-1]), repr("é"[-1]), "".join(list("añb")))

for bad in (lambda: ""[0], lambda: "a"[1], lambda: "a"[-2], lambda: "é€"[2], lambda: "é€"[-3]):
    try:
        bad()
    except IndexError as e:
        print("IndexError", e)

# Index values of every kind that stands for an int, at the small int's limits.
class I(int):
    pass

wide4 = "hé€x"
for k in (True, False, -0, I(2), I(-1), 3, -4, 4, -5, 2**30, -2**30, 2**31 - 1, -2**31 + 1):
    try:
        print(repr(k), wide4[k], "abc"[k])
    except IndexError as e:
        print(repr(k), "IndexError", e)
for k in (1.0, "1", None, slice):
    try:
        print(wide4[k])
    except TypeError as e:
        print("TypeError")

# A subclass of str indexes and slices to plain strs; one that overrides
# indexing is asked first.
class S(str):
    pass

class T(str):
    def __getitem__(self, i):
        return "<%s>" % i

s = S("hé!")
print(s[0], s[1], s[-1], type(s[0]).__name__, [type(c).__name__ for c in s], T("ab")[1], T("ab")[0:1])
print(s[1:], s[-1:], s[:-1], type(s[1:2]).__name__, s[0:0] == "", s[1:2] is s[1], s[2:3] is "!"[0])
