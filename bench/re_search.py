# re: searches, matches and substitutions over 10 KB of log text.
import re

lines = []
for i in range(220):
    level = ("INFO", "WARN", "ERROR")[i % 3]
    lines.append("%s t=%d node=n%d msg=reading %d ok\n" % (level, 1000 + i * 7, i % 13, i * 31 % 997))
text = "".join(lines)
stamp = re.compile(r"t=(\d+) node=(n\d+)")
error = re.compile(r"ERROR[^\n]*msg=(\w+) (\d+)")
total = 0
for _ in range(4):
    pos = 0
    while True:
        m = stamp.search(text[pos:pos + 200])
        if m is None:
            break
        total += int(m.group(1)) + len(m.group(2))
        pos += m.end()
    for line in lines:
        m = error.match(line)
        if m:
            total += int(m.group(2))
    total += len(re.sub(r"\d+", "#", text[:2000]))
print(len(text), total)
