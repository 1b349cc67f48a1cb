# Expression trees: a class per node kind, evaluated, differentiated and
# simplified through polymorphic method calls, a visitor that dispatches by
# method name, properties, super() and class attributes.


class Node:
    precedence = 0

    def __init__(self, *children):
        self.children = children

    @property
    def arity(self):
        return len(self.children)

    def accept(self, visitor):
        return getattr(visitor, "visit_" + self.kind)(self)


class Leaf(Node):
    precedence = 3

    def __init__(self, datum):
        super().__init__()
        self.datum = datum

    def simplify(self):
        return self


class Num(Leaf):
    kind = "num"

    @property
    def value(self):
        return self.datum

    def eval(self, env):
        return self.datum

    def derive(self, var):
        return ZERO


class Var(Leaf):
    kind = "var"

    def eval(self, env):
        return env[self.datum]

    def derive(self, var):
        return ONE if var == self.datum else ZERO


class Binary(Node):
    def __init__(self, left, right):
        super().__init__(left, right)
        self.left = left
        self.right = right

    def simplify(self):
        left = self.left.simplify()
        right = self.right.simplify()
        if isinstance(left, Num) and isinstance(right, Num):
            return Num(self.combine(left.value, right.value))
        return self.rebuilt(left, right)


class Add(Binary):
    kind = "add"
    precedence = 1

    def eval(self, env):
        return self.left.eval(env) + self.right.eval(env)

    def combine(self, a, b):
        return a + b

    def derive(self, var):
        return Add(self.left.derive(var), self.right.derive(var))

    def rebuilt(self, left, right):
        if isinstance(left, Num) and left.value == 0:
            return right
        if isinstance(right, Num) and right.value == 0:
            return left
        return Add(left, right)


class Mul(Binary):
    kind = "mul"
    precedence = 2

    def eval(self, env):
        return self.left.eval(env) * self.right.eval(env)

    def combine(self, a, b):
        return a * b

    def derive(self, var):
        return Add(Mul(self.left.derive(var), self.right), Mul(self.left, self.right.derive(var)))

    def rebuilt(self, left, right):
        for a, b in ((left, right), (right, left)):
            if isinstance(a, Num):
                if a.value == 0:
                    return ZERO
                if a.value == 1:
                    return b
        return Mul(left, right)


ZERO = Num(0)
ONE = Num(1)


class Printer:
    def visit_num(self, node):
        return str(node.value)

    def visit_var(self, node):
        return node.datum

    def binary(self, node, sign):
        parts = []
        for child in node.children:
            text = child.accept(self)
            parts.append("(" + text + ")" if child.precedence < node.precedence else text)
        return sign.join(parts)

    def visit_add(self, node):
        return self.binary(node, " + ")

    def visit_mul(self, node):
        return self.binary(node, "*")


class Counter:
    def __init__(self):
        self.counts = {}

    def visit(self, node):
        self.counts[node.kind] = self.counts.get(node.kind, 0) + 1
        for child in node.children:
            child.accept(self)

    visit_num = visit_var = visit_add = visit_mul = visit


class Random:
    def __init__(self, seed):
        self.state = seed

    def below(self, n):
        self.state = (self.state * 75 + 74) % 65537
        return self.state % n


def polynomial(rng, depth):
    if depth == 0 or rng.below(8) == 0:
        return Var("xyz"[rng.below(3)]) if rng.below(3) else Num(rng.below(5))
    left = polynomial(rng, depth - 1)
    right = polynomial(rng, depth - 1)
    return Mul(left, right) if rng.below(2) else Add(left, right)


def main():
    printer = Printer()
    total = 0
    texts = 0
    counter = Counter()
    rng = Random(7)
    for _ in range(1200):
        tree = polynomial(rng, 4)
        d = tree.derive("x").simplify()
        for x in range(-6, 7):
            env = {"x": x, "y": x + 1, "z": 2 - x}
            total += tree.eval(env) + d.eval(env)
        texts += len(d.accept(printer))
        d.accept(counter)
        total += tree.arity + d.arity
    print(total, texts, sorted(counter.counts.items()))


main()
