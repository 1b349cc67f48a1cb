# Float loops: a Mandelbrot set count and a numeric integration.
def mandel(w, h, limit):
    inside = 0
    for py in range(h):
        ci = py * 2.0 / h - 1.0
        for px in range(w):
            cr = px * 3.0 / w - 2.0
            zr = zi = 0.0
            n = 0
            while n < limit and zr * zr + zi * zi < 4.0:
                zr, zi = zr * zr - zi * zi + cr, 2.0 * zr * zi + ci
                n += 1
            inside += n == limit
    return inside


def integrate(f, a, b, steps):
    dx = (b - a) / steps
    s = 0.0
    for i in range(steps):
        x = a + (i + 0.5) * dx
        s += f(x) * dx
    return s


area = integrate(lambda x: x * x, 0.0, 3.0, 100000)
print(mandel(60, 40, 60), round(area))
