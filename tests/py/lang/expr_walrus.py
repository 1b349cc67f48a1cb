# Assignment expressions in conditions and loops.
data = [3, 8, 1, 9, 4]
if (n := len(data)) > 3:
    print("long list", n)
chunks = []
pos = 0
while (chunk := data[pos:pos + 2]):
    chunks.append(chunk)
    pos += 2
print(chunks)
print([y for v in data if (y := v * 2) > 6])
print(y)


def first_big(xs):
    for v in xs:
        if (sq := v * v) > 50:
            return v, sq
    return None


print(first_big(data), (z := 10) + z)
