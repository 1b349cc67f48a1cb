# Comparisons are asked of the left operand only: there is no reflected
# __lt__ for a > b, and == falls back to identity.
class Lt:
    def __init__(self, v):
        self.v = v

    def __lt__(self, o):
        return self.v < o.v


a, b = Lt(1), Lt(2)
print(a < b, b < a)
try:
    print(b > a)
except TypeError as e:
    print("TypeError:", e)
print(a == a, a == Lt(1), a != b)
