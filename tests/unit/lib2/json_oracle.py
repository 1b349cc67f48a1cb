# Reads one JSON text a line and writes CPython's compact re-dump of it, or
# "ValueError" for a text it refuses.
import json, sys

out = []
for line in sys.stdin.buffer.read().decode().splitlines():
    try:
        out.append(json.dumps(json.loads(line), separators=(",", ":"), ensure_ascii=False))
    except ValueError:
        out.append("ValueError")
sys.stdout.buffer.write(("\n".join(out) + "\n").encode())
