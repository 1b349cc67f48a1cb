# Character indexing, slicing and len of str values, all-ASCII and not,
# interned and made at run time, at both ends and out of range.

texts = ["", "a", "hello", "x" * 300, "abc" + str(12345) * 20, "héllo", "naïve" * 30, "€uro", "z" + "ü" * 50]

for t in texts:
    n = len(t)
    picks = [0, 1, n // 2, n - 1, -1, -n, n, -n - 1, 5, -5]
    got = []
    for i in picks:
        try:
            got.append(t[i])
        except IndexError as e:
            got.append("IndexError")
    print(n, got)
    print(t[1:4], t[-3:], t[:-2][-3:], t[n:], t[-n - 5:2], t[3:1], t[-1:n + 10])
    print(t[::1][:3], len(t[2:]), t.find("l", 2), t[-2:][0] if n >= 2 else None)

# A character taken out of an ASCII text is a one-character str of its own.
s = "spam" * 10
print(s[7] + s[-8], len(s[3]), [s[i] for i in range(0, 40, 9)])
