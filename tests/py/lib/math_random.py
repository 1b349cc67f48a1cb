# math results rounded to what single precision carries, its domain errors,
# and random's ranges and errors, against CPython.
import math
import random

for name, args in [("sqrt", (2,)), ("pow", (2, 0.5)), ("exp", (1.5,)), ("log", (10,)), ("log", (8, 2)),
                   ("cos", (1,)), ("sin", (1,)), ("tan", (0.5,)), ("acos", (0.3,)), ("asin", (0.3,)),
                   ("atan", (2,)), ("atan2", (1, -2)), ("fabs", (-3.25,)), ("fmod", (7.5, 2)),
                   ("copysign", (3, -0.0)), ("ldexp", (0.75, 4)), ("degrees", (1,)), ("radians", (90,))]:
    print(name, args, "%.4f" % getattr(math, name)(*args))
print("%.5f %.5f" % (math.e, math.pi), math.frexp(12.0), math.modf(2.5), math.modf(-2.5))
print(math.ceil(1.2), math.floor(-1.2), math.trunc(-1.7), math.ceil(-0.5), type(math.floor(2.0)).__name__)
inf, nan = float("inf"), float("nan")
print(math.isfinite(1e30), math.isinf(inf), math.isinf(-inf), math.isfinite(nan), math.isinf(nan), math.isnan(nan))
print(math.exp(inf), math.isnan(math.fmod(nan, 1)), math.sqrt(inf))
for name, args in [("sqrt", (-1,)), ("log", (0,)), ("log", (-1,)), ("log", (2, -1)),
                   ("pow", (0, -1)), ("acos", (2,)), ("asin", (-2,))]:
    try:
        getattr(math, name)(*args)
        print(name, args, "computed")
    except ValueError as e:
        print(name, args, e)
for fn in (lambda: math.log(5, 1), lambda: math.floor(inf), lambda: math.ceil(nan)):
    try:
        fn()
    except (ZeroDivisionError, OverflowError, ValueError) as e:
        print(type(e).__name__)

random.seed(7)
draws = [random.randrange(10) for _ in range(200)]
print(min(draws) >= 0, max(draws) < 10, len(set(draws)) == 10)
print(all(3 <= random.randint(3, 5) <= 5 for _ in range(100)), all(random.randrange(1, 20, 3) % 3 == 1 for _ in range(50)))
print(all(-10 < random.randrange(0, -10, -2) <= 0 for _ in range(50)), all(0 <= random.random() < 1 for _ in range(100)))
print(all(2 <= random.uniform(2, 3) <= 3 for _ in range(50)), random.choice("z"), random.getrandbits(0))
print(all(0 <= random.getrandbits(32) < 2**32 for _ in range(50)), random.choice([4, 4, 4]))
for fn in (lambda: random.randrange(5, 5), lambda: random.randrange(0, 10, -1), lambda: random.randrange(0, 10, 0),
           lambda: random.randint(3, 2), lambda: random.getrandbits(-1)):
    try:
        fn()
        print("drawn")
    except ValueError:
        print("ValueError")
try:
    random.choice([])
except IndexError:
    print("IndexError")
