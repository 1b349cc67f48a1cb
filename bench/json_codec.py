# json: a 20 KB document of nested records dumped to text and loaded back, several rounds
# (few, text-heavy records: the board's heap holds the document, its text and the copy read back).
import json

records = []
for i in range(40):
    records.append({"id": i, "name": "sensor-%d" % i, "ok": i % 3 != 0, "gain": i * 0.25,
                    "tags": ["t%d" % (i % 7), "zone%d" % (i % 4)], "last": None,
                    "note": "calibrated at the bench, reading steady; " * 10})
doc = {"version": 2, "records": records}
total = 0
for _ in range(8):
    text = json.dumps(doc)
    back = json.loads(text)
    total += len(text) + len(back["records"]) + back["records"][-1]["id"]
print(total, len(text))
