# Repeats of something that can match nothing ((a*)*, (?:a?)+?, (a|)*):
# every one ends, and with CPython's answers. A quantifier on a quantifier
# (a?+?, a**) has nothing to repeat and is refused, as CPython refuses it.
import re

patterns = [
    r"(a*)*b", r"(a?)+b", r"(?:a?)+?b", r"a?b", r"(a*)+$", r"(a|)*b", r"(|a)*b", r"(a*)*?c",
    r"((a*)*)*b", r"(?:a*)*", r"(a*|b)*c", r"(?:a?)*?x", r"(a*)+", r"(?:(?:a*)*)*?$",
    r"(?:a|b?)+c", r"(?:^)*a", r"(?:$)+", r"(?:a*?)+b", r"(a??)+?c", r"x(?:y?)*z",
    r"(?:\d*)*\d", r"(?:[ab]*)*c", r"(a*)(b*)*c", r"(?:a*)+?a",
]
subjects = ["", "b", "ab", "aab", "aac", "aaaac", "c", "xz", "xyyz", "ba", "abababc", "123"]
for p in patterns:
    r = re.compile(p)
    for s in subjects:
        found = []
        for m in (r.match(s), r.search(s)):
            found.append(None if m is None else (m.group(0), m.span()))
        print(p, repr(s), found)

for p in ("a?+?b", "a**", "a+*", "a??*", "(a)*?+", "(?:a?)+?*"):
    try:
        re.compile(p)
        print(p, "compiled")
    except Exception:
        print(p, "refused")
