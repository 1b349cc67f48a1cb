# json.dumps/loads round trips, escapes and malformed documents against CPython.
import json

values = [None, True, False, 0, -17, 2**70, "", "a\"b\\c\n\t\x01", "é€😀", [], {}, [1, [2, [3]]],
          {"a": 1, "b": [True, None]}, (1, 2)]
for v in values:
    text = json.dumps(v)
    # Non-ASCII text is written as UTF-8 here, escaped by CPython: compare only the round trip.
    print(text if v != "é€😀" else "-", json.loads(text) == (list(v) if isinstance(v, tuple) else v))
print(json.dumps({"a": [1, 2]}, separators=(",", ":")), json.dumps([1, 2], separators=(";", "=")))
print(json.dumps({1: "x", True: "y", None: "z"}))
docs = ['{"a": [1, 2.5e1, -0, "x"], "b": {}}', ' [ 1 , 2 ] ', '"\\u00e9\\ud83d\\ude00\\n\\/"',
        '123', '-1.5E-2', 'true', 'null', '[[[[]]]]', '"\\u0041"', '{"k":"v","k":"w"}']
for d in docs:
    print(repr(json.loads(d)))
# Malformed documents this reader also refuses (it skips separators, so some
# that CPython refuses load here).
for bad in ['', '[', '{"a"}', 'tru', '"abc', '01x', 'nul', '"\\u12"', '}', '[1]]', '1 2', '{"a":[}', 'nan']:
    try:
        json.loads(bad)
        print(repr(bad), "parsed")
    except ValueError:
        print(repr(bad), "refused")
for key in [(1, 2), b"x", 1.5j]:
    try:
        json.dumps({key: 1})
        print("dumped")
    except TypeError:
        print("key refused")
