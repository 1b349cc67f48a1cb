"""os.getenv against Python's tomllib: quoted values (escapes, raw UTF-8,
"#" inside quotes, comments after them, CRLF line ends) decode to what
tomllib decodes, and unquoted values come back as their raw text."""
import random
import tomllib

from drive_support import run_ok

ESCAPES = ["\\b", "\\t", "\\n", "\\f", "\\r", '\\"', "\\\\", "\\u00e9", "\\u20AC", "\\U0001F600", "\\u0041"]
PLAIN = ["a", "Z", "0", " ", "#", "=", "[", "'", "é", "€", "日本", "😀", "\t"]


def quoted_values(rng, n):
    values = []
    for _ in range(n):
        parts = [rng.choice(ESCAPES if rng.random() < 0.4 else PLAIN) for _ in range(rng.randrange(0, 12))]
        values.append('"' + "".join(parts) + '"')
    return values


def settings_text(rng):
    lines, keys = ["# generated"], []
    for i, value in enumerate(quoted_values(rng, 60)):
        key = f"KEY_{i}"
        sep = rng.choice(["=", " = ", "\t=  ", "= "])
        tail = rng.choice(["", "  # note", " #", "\t"])
        lines.append(key + sep + value + tail)
        keys.append(key)
    for key, text in [("INT", "0x4000"), ("UNDERSCORED", "16_384"), ("NEG", "-17"), ("FLOAT", "1.5e3"),
                      ("BOOL", "true"), ("WORD_LIKE", "+12")]:
        lines.append(f"{key} = {text}   # comment")
        keys.append(key)
    return "\r\n".join(lines) + "\r\n", keys


def test_getenv_agrees_with_tomllib(tmp_path):
    rng = random.Random(5)
    text, keys = settings_text(rng)
    want = tomllib.loads(text)
    code = (f"TEXT = {text.encode()!r}\nKEYS = {keys!r}\n"
            "with open('/settings.toml', 'wb') as f:\n    f.write(TEXT)\n"
            "import os\nfor k in KEYS:\n    print(repr(os.getenv(k)))\n")
    got = run_ok(tmp_path / "state", code, tmp_path).splitlines()
    assert len(got) == len(keys)
    for key, line in zip(keys, got):
        value = eval(line)
        expected = want[key]
        if isinstance(expected, str):
            assert value == expected, key
        else:
            # Unquoted values come back as text; tomllib reads that text as the same value.
            assert tomllib.loads(f"v = {value}")["v"] == expected, key
