# Widths and precisions count characters, not UTF-8 bytes.
TEXTS = ['é', 'éa', 'ñé', '日本', 'a\u00e9\u00e8z', '\U0001f600x', '']
for t in TEXTS:
    print([f % t for f in ('%5s|', '%-5s|', '%.1s|', '%3.2s|', '%-4.3s|', '%r')])
    print(['{:{}}|'.format(t, w) for w in (0, 1, 3, 6)], ['{:^6}|{:>4.1}|{:*<5.2}|'.format(t, t, t)])
    print([t.center(w) for w in (-1, 0, 1, 4, 7) if w < 1 or (w - len(t)) % 2 == 0], len(t), t[1:], t[:-1])
