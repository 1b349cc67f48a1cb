# Text whose multi-byte characters sit after ASCII runs of every length up to
# two words, so that word-at-a-time scans meet them at each alignment.
for k in range(10):
    for tail in ['', 'b', 'bcde']:
        t = 'a' * k + 'é' + tail + '日' + 'z' * (k % 3)
        print(len(t), t.find('é'), t.rfind('日'), t.count('a'), t.index('日'), len(t.encode()),
              t.strip('aé'), t.lstrip('a'), t.rstrip('z日'), t.split('é'), t.partition('日'), 'é' + tail in t)
        raw = t.encode()
        for cut in (k, k + 1, len(raw) - 1):
            try:
                print(cut, raw[:cut].decode() == t[:len(raw[:cut].decode())])
            except UnicodeError:
                print(cut, 'invalid')
        bad = b'x' * k + b'\x80' + b'yyyy'
        for data in (bad, b'x' * k + b'\xe6\x97', bad[:k] + b'\xc3\xa9'):
            try:
                print(len(data.decode()))
            except UnicodeError:
                print('invalid')
