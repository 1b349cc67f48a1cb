# A one-way constraint solver in the manner of the classic incremental
# planner: chains and projections of equality and scale constraints, planned
# by strength and re-planned on every edit. Classes, inheritance, method calls
# and attribute traffic.

REQUIRED, STRONG, MEDIUM, WEAK = 0, 1, 2, 3


class Variable:
    def __init__(self, name, value=0):
        self.name = name
        self.value = value
        self.constraints = []
        self.determined_by = None
        self.walk_strength = WEAK
        self.stay = True
        self.mark = 0


class Constraint:
    def __init__(self, strength):
        self.strength = strength

    def add(self, planner):
        for v in self.inputs() + [self.output()]:
            v.constraints.append(self)
        self.order = len(planner.constraints)
        planner.constraints.append(self)

    def satisfiable(self):
        out = self.output()
        return self.strength < out.walk_strength or out.determined_by is None

    def inputs_known(self, mark):
        for v in self.inputs():
            if not (v.mark == mark or v.stay or v.determined_by is None):
                return False
        return True


class Stay(Constraint):
    def __init__(self, v, strength):
        Constraint.__init__(self, strength)
        self.v = v

    def inputs(self):
        return []

    def output(self):
        return self.v

    def execute(self):
        pass


class Equal(Constraint):
    def __init__(self, a, b, strength):
        Constraint.__init__(self, strength)
        self.a = a
        self.b = b

    def inputs(self):
        return [self.a]

    def output(self):
        return self.b

    def execute(self):
        self.b.value = self.a.value


class Scale(Constraint):
    def __init__(self, src, scale, offset, dest, strength):
        Constraint.__init__(self, strength)
        self.src = src
        self.scale = scale
        self.offset = offset
        self.dest = dest

    def inputs(self):
        return [self.src, self.scale, self.offset]

    def output(self):
        return self.dest

    def execute(self):
        self.dest.value = self.src.value * self.scale.value + self.offset.value


class Planner:
    def __init__(self):
        self.constraints = []
        self.mark = 0

    def plan(self):
        self.mark += 1
        mark = self.mark
        for c in self.constraints:
            out = c.output()
            out.determined_by = None
            out.walk_strength = WEAK
            out.stay = True
        # The order of additions breaks ties: sorting need not be stable.
        ordered = sorted(self.constraints, key=lambda c: (c.strength, c.order))
        plan = []
        changed = True
        while changed:
            changed = False
            for c in ordered:
                out = c.output()
                if out.mark != mark and c.inputs_known(mark) and c.satisfiable():
                    out.determined_by = c
                    out.walk_strength = c.strength
                    out.stay = not c.inputs()
                    out.mark = mark
                    plan.append(c)
                    changed = True
        return plan

    def run(self, plan):
        for c in plan:
            c.execute()


def chain(n):
    planner = Planner()
    vs = [Variable("v" + str(i)) for i in range(n)]
    for i in range(n - 1):
        Equal(vs[i], vs[i + 1], REQUIRED).add(planner)
    Stay(vs[0], STRONG).add(planner)
    plan = planner.plan()
    total = 0
    for value in range(40):
        vs[0].value = value
        planner.run(plan)
        total += vs[-1].value
    return total, len(plan)


def projection(n):
    planner = Planner()
    scale = Variable("scale", 10)
    offset = Variable("offset", 1000)
    Stay(scale, REQUIRED).add(planner)
    Stay(offset, REQUIRED).add(planner)
    dests = []
    for i in range(n):
        src = Variable("src" + str(i), i)
        dst = Variable("dst" + str(i), i)
        Stay(src, MEDIUM).add(planner)
        Scale(src, scale, offset, dst, REQUIRED).add(planner)
        dests.append(dst)
    total = 0
    for k in range(5):
        scale.value = k + 2
        planner.run(planner.plan())
        total += sum(d.value for d in dests)
    return total


print(chain(120), projection(120))
