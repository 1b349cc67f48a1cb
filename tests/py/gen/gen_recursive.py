# Recursive generators: tree walks, permutations and a deep delegation chain.
tree = (1, (2, (4, None, None), None), (3, None, (5, None, None)))


def inorder(node):
    if node is None:
        return
    value, left, right = node
    yield from inorder(left)
    yield value
    yield from inorder(right)


print(list(inorder(tree)))


def perms(items):
    if len(items) <= 1:
        yield list(items)
        return
    for i in range(len(items)):
        for rest in perms(items[:i] + items[i + 1:]):
            yield [items[i]] + rest


print(["".join(p) for p in perms("abc")])


def chain(depth):
    if depth == 0:
        yield "bottom"
        return "up"
    r = yield from chain(depth - 1)
    yield r
    return r + "!"


out = list(chain(20))
print(len(out), out[0], out[1], out[-1])


def flatten(x):
    if isinstance(x, list):
        for y in x:
            yield from flatten(y)
    else:
        yield x


print(list(flatten([1, [2, [3, [4, []]], 5], [[6]]])))
