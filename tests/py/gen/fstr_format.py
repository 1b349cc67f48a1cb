# Format options and conversions inside f-strings.
v, s, f = 42, "ab", 2.5
w, c = 6, "-"
for text in (
    f"[{v:5}] [{v:<5}] [{v:^5}] [{v:*>6}] [{v:+}] [{-v:05}]",
    f"[{v:x}] [{v:X}] [{v:o}] [{v:b}] [{v:#x}] [{v:#b}] [{255:08b}]",
    f"[{s:5}] [{s:>5}] [{s:^6}] [{s:.1}] [{s!r}] [{s!s}] [{s!r:>6}]",
    f"[{f:.1f}] [{f:8.3f}] [{f:e}] [{f:g}] [{0.5:%}] [{f:+.2f}]",
    f"[{1234567:,}] [{v:c}] [{True}] [{None!r}]",
    f"[{[1, 'x']!r}] [{'q'!r}] [{v!r:^8}]",
    f"[{v:{w}}] [{s:{c}^{w}}] [{f:{w}.{2}f}]",
):
    print(text)
