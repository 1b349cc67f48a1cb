# Recursive walks over nested dicts and lists, and a trie of nested objects.
def gen_like():
    results = []
    def visit(node, depth=0):
        if isinstance(node, dict):
            for k in sorted(node):
                results.append("  " * depth + str(k))
                visit(node[k], depth + 1)
        elif isinstance(node, list):
            for item in node:
                visit(item, depth)
        else:
            results.append("  " * depth + repr(node))
    visit({"a": [1, {"b": 2}], "c": {"d": [3, 4]}})
    return results
print("\n".join(gen_like()))
class Tree:
    def __init__(self):
        self.children = {}
        self.count = 0
    def insert(self, word):
        node = self
        for ch in word:
            node = node.children.setdefault(ch, Tree())
        node.count += 1
    def words(self, prefix=""):
        out = [prefix] * self.count
        for ch in sorted(self.children):
            out += self.children[ch].words(prefix + ch)
        return out
t = Tree()
for w in "the then there this that the".split():
    t.insert(w)
print(t.words())
