# Building text piece by piece, repeating, joining and converting.
parts = []
for i in range(300):
    parts.append(str(i) if i % 3 else chr(0x61 + i % 26) * (i % 5) + 'é')
s = ''.join(parts)
print(len(s), len(s.encode()), s[:30], s[-30:], s.count('é'), s.find('99'), s.rfind('é'))
t = ''
for p in parts[:100]:
    t += p
    t = t[-500:]
print(len(t), t[-20:], t == s[:len(t)] or t.endswith(parts[99]))
print(len('ab' * 1000), ('ab' * 1000).count('ba'), ('é' * 100)[50:53], '-'.join(['x'] * 5), ','.join(map(str, range(12))))
words = ('the quick brown fox jumps over the lazy dog ' * 20).split()
print(len(words), sorted(set(words)), ' '.join(reversed(words[:9])), max(words, key=len))
print(str(12345678901234567890), repr('a' * 3 + "'" + '"'), str([1.5 if False else 1, 'x', (None,)]))
b = b''
for i in range(256):
    b += bytes([i])
print(len(b), b[250:], b.hex()[:20], bytes(reversed(b))[:4], b.count(b'\x00'), b.find(b'\x7f\x80'))
ba = bytearray()
for i in range(1000):
    ba.append(i % 256)
    if i % 7 == 0:
        ba.extend(b'xy')
print(len(ba), ba[:10], ba.count(b'xy'), bytes(ba[-5:]))
