# Strings as normal code uses them: indexing, slicing, joining, formatting.
s = "Hello, World"
print(s[0], s[-1], s[7:], s[:5], s[-5:-1], s[3:100], len(s))
print(s.lower(), s.upper(), s.find("o"), s.count("l"), s.replace("l", "L", 2))
print(s.split(", "), "-".join(["a", "b", "c"]), "  pad  ".strip(), "[" + "x".center(5) + "]")
print(s.startswith("Hell"), s.endswith("x"), "World" in s, s.index("W"))
print("abc" + "def", "ab" * 3, "a" < "b", "apple" < "apricot", "Z" < "a")
print("%s is %d years, %.2f m" % ("ann", 30, 1.754), "%5s|%-5s|" % ("r", "l"), "%x %o %%" % (255, 8))
print("{} and {}".format(1, 2), "{1}{0}".format("a", "b"), "{:>6}".format("r"), "{:08.3f}".format(3.14159))
print(str(42), str(1.5), str(None), str([1, "a"]), repr("q'uote"), repr('d"q'))
print(ord("A"), chr(97), "".join(chr(ord(c) + 1) for c in "HAL"))
words = "the quick brown fox".split()
print(len(words), sorted(words), [w.upper() for w in words], " ".join(reversed(words)))
print("a,b,,c".split(","), "line1\nline2".splitlines(), "x".join("123"))
print("42".isdigit(), "ab".isalpha(), " ".isspace(), "Ab".isupper(), "tab\there")
t = ""
for ch in "abc":
    t = ch + t
print(t, t * 0 == "", "é", len("é"), "aé"[1])
