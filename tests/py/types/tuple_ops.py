# tuple indexing, slicing, operators, comparisons, methods and hashing.
from _check import table
T = (0, 1, 2, 3, 4)
table([lambda: T[0], lambda: T[-1], lambda: T[5], lambda: T[-6], lambda: T[1:3], lambda: T[3:1], lambda: T[-2:],
       lambda: T[:100], lambda: () + (), lambda: (1,) + (2,), lambda: (1,) + [2], lambda: (1, 2) * 2, lambda: (1,) * 0,
       lambda: (1,) * -1, lambda: 3 * (0,), lambda: (1, 2) < (1, 2, 3), lambda: (1, 3) > (1, 2, 9), lambda: () < (0,),
       lambda: (1, 2) == (1, 2), lambda: (1, 2) == [1, 2], lambda: (1, 'a') < (1, 'b'), lambda: (1, 'a') < (1, 2),
       lambda: (1, 2, 1).count(1), lambda: (1, 2).index(2), lambda: (1, 2).index(3), lambda: (1, 2, 3).index(3, 0, 2),
       lambda: tuple(), lambda: tuple([1, 2]), lambda: tuple('ab'), lambda: tuple(range(3)), lambda: tuple(x * 2 for x in (1, 2)),
       lambda: tuple(T) is T, lambda: len(()), lambda: bool(()), lambda: bool((0,)), lambda: hash((1, 2)) == hash((1, 2)),
       lambda: hash(()) == hash(()), lambda: hash(([],)), lambda: 2 in T, lambda: 9 in T, lambda: (1,), lambda: ((),),
       lambda: (1, (2, (3,))), lambda: str((1, 'a', None)), lambda: T['a'], lambda: tuple(1), lambda: max((3, 9, 2)),
       lambda: min(()), lambda: sum((1, 2, 3)), lambda: (1, 2, 3)[True]])
def assign(t):
    t[0] = 1
table([lambda: assign((0,))])
a, *b = (1, 2, 3)
print(a, b)
t = (1, 2)
t += (3,)
t *= 2
print(t)
