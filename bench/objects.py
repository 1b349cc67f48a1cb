# Attribute- and method-heavy object code: small classes, properties, inheritance.
class Vec:
    def __init__(self, x, y):
        self.x = x
        self.y = y

    def add(self, other):
        return Vec(self.x + other.x, self.y + other.y)

    def dot(self, other):
        return self.x * other.x + self.y * other.y


class Particle:
    def __init__(self, pos, vel):
        self.pos = pos
        self.vel = vel

    @property
    def energy(self):
        return self.vel.dot(self.vel)

    def step(self):
        self.pos = self.pos.add(self.vel)


class Heavy(Particle):
    def step(self):
        super().step()
        self.vel = Vec(self.vel.x - 1, self.vel.y)


ps = [Particle(Vec(i, i), Vec(1, 2)) if i % 3 else Heavy(Vec(i, 0), Vec(5, 1)) for i in range(60)]
energy = 0
for _ in range(1200):
    for p in ps:
        p.step()
        energy += p.energy
print(energy, ps[0].pos.x, ps[1].pos.y)
