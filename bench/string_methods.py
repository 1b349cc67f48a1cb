# String methods on short lines: strip, split, partition, case, tests, find, replace, centre, encode.
lines = []
for i in range(200):
    lines.append("  Item-%d : value=%d ; tag=%s  " % (i, i * 37 % 1000, "abcdefgh"[i % 8] * (1 + i % 4)))
total = 0
for _ in range(25):
    for line in lines:
        s = line.strip()
        head, sep, tail = s.partition(":")
        fields = tail.split(";")
        key, _, value = fields[0].strip().partition("=")
        total += int(value) + len(fields[1].strip())
        total += s.lower().count("e") + s.upper().find("TAG") + s.rfind("=")
        total += s.startswith("Item") + s.endswith("h") + head.rstrip().isalpha() + value.isdigit()
        total += len(s.replace(" ", "")) + s.isupper() + key.islower() + len(s.lstrip("I"))
        total += len(s.rpartition("=")[2]) + len(key.center(9)) + len(s.splitlines())
        total += len(s.rsplit(";", 1)[0]) + len(s.encode()) + len("-".join(s.split("=")))
print(total)
