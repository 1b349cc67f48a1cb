# A small ray tracer: vector objects, sphere intersection, diffuse shading and shadows over a 48x32 image.

class Vec:
    def __init__(self, x, y, z):
        self.x = x
        self.y = y
        self.z = z

    def __add__(self, o):
        return Vec(self.x + o.x, self.y + o.y, self.z + o.z)

    def __sub__(self, o):
        return Vec(self.x - o.x, self.y - o.y, self.z - o.z)

    def scale(self, k):
        return Vec(self.x * k, self.y * k, self.z * k)

    def dot(self, o):
        return self.x * o.x + self.y * o.y + self.z * o.z

    def norm(self):
        return self.scale(1.0 / (self.dot(self) ** 0.5))

class Sphere:
    def __init__(self, centre, radius, shade):
        self.centre = centre
        self.radius = radius
        self.shade = shade

    def hit(self, origin, direction):
        oc = origin - self.centre
        b = oc.dot(direction)
        c = oc.dot(oc) - self.radius * self.radius
        disc = b * b - c
        if disc < 0.0:
            return -1.0
        t = -b - disc ** 0.5
        return t if t > 1e-3 else -1.0

SCENE = [Sphere(Vec(0.0, -1000.0, 0.0), 999.0, 0.5), Sphere(Vec(0.0, 0.0, 4.0), 1.0, 0.9),
         Sphere(Vec(-1.8, -0.4, 5.0), 0.6, 0.7), Sphere(Vec(1.6, -0.2, 3.5), 0.8, 0.8)]
LIGHT = Vec(-4.0, 5.0, -2.0)

def nearest(origin, direction):
    best, best_t = None, 1e9
    for s in SCENE:
        t = s.hit(origin, direction)
        if 0.0 < t < best_t:
            best, best_t = s, t
    return best, best_t

def trace(origin, direction):
    s, t = nearest(origin, direction)
    if s is None:
        return 0.1
    p = origin + direction.scale(t)
    n = (p - s.centre).norm()
    to_light = (LIGHT - p).norm()
    lit = n.dot(to_light)
    if lit <= 0.0 or nearest(p, to_light)[0] is not None:
        return 0.05 * s.shade
    return s.shade * lit

W, H = 48, 32
eye = Vec(0.0, 0.0, 0.0)
rows = []
for j in range(H):
    row = []
    for i in range(W):
        d = Vec((i - W / 2) / W, (H / 2 - j) / W, 1.0).norm()
        row.append(" .:-=+*#%@"[min(9, int(trace(eye, d) * 10))])
    rows.append("".join(row))
print(sum(r.count("#") + r.count("@") for r in rows), rows[H // 2])
