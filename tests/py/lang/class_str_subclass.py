# Classes derived from str and bytes: the inherited methods, subscription and
# formatting work on the native string and give plain str or bytes results.
class Name(str):
    def shout(self):
        return self.upper() + "!"

    def initials(self):
        return "".join(part[0] for part in self.split())


n = Name("ada lovelace")
print(n.shout(), n.initials(), n.title() if False else n.split(), len(n), n == "ada lovelace")
print(n[0], n[-1], n[4:8], type(n[4:8]).__name__, type(n.upper()).__name__)
print(n.find("love"), n.replace("a", "A"), n.startswith("ada"), n.count("a"), "love" in n)
print(n.partition(" "), "-".join(n.split()), n.strip("ae"), list(n)[:3])
print(Name("{} and {}").format(1, 2), Name("%s=%d") % ("x", 5), n + "?", isinstance(n, str))


class Blob(bytes):
    def first(self):
        return self[0]


b = Blob(b"hello")
print(b.first(), b[1:3], b.find(b"l"), b.upper() if False else b.split(b"l"), b.decode(), list(b)[:2])
print(len(b), bool(Blob(b"")), bool(b), len(Blob()), bool(Name("")), len(Name("ab")))
