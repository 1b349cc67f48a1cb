# Reads "op<TAB>pattern<TAB>subject" lines and writes what CPython's re gives,
# in the plain form the firmware test prints: groups joined by "|" ("~" for a
# group that took no part), then the spans.
import re, sys

def show(m):
    if m is None:
        return "None"
    n = len(m.groups()) + 1
    groups = "|".join("~" if m.group(i) is None else m.group(i) for i in range(n))
    spans = " ".join("%d,%d" % m.span(i) for i in range(n))
    return groups + " " + spans

out = []
for line in sys.stdin.buffer.read().decode().splitlines():
    op, pat, subj = line.split("\t")
    try:
        if op == "search":
            r = show(re.search(pat, subj))
        elif op == "match":
            r = show(re.match(pat, subj))
        elif op == "split":
            r = "|".join(re.split(pat, subj))
        else:
            r = re.sub(pat, op[4:], subj)
    except re.error:
        r = "ValueError"
    out.append(r)
sys.stdout.buffer.write(("\n".join(out) + "\n").encode())
