# The console's splash group and its geometry for several display sizes
# (numbers by hand: glyphs 6 x 12, sprite 12 x 12), a program's palette on
# it, the console's text, and a console too large to fit staying off.
import displayio, supervisor

g = displayio.TINDRAL_TERMINAL
scroll, sprite, status = g[0], g[1], g[2]
print(len(g), type(scroll).__name__, type(sprite).__name__, type(status).__name__)
print("sprite", sprite.x, sprite.y, sprite.width, sprite.height, sprite.tile_width, sprite.tile_height)
try:
    g.append(displayio.Group())
except RuntimeError as e:
    print("append:", e)
try:
    displayio.Group().append(scroll)
except ValueError as e:
    print("reuse:", e)

# width, height: scale, scroll area (x, y, columns, rows), status bar (x, y, cells)
for w, h in [(320, 240), (800, 480), (128, 32), (240, 135), (96, 64), (720, 720), (12, 12)]:
    supervisor.reset_terminal(w, h)
    print(w, h, "scale", g.scale, "scroll", scroll.x, scroll.y, scroll.width, scroll.height,
          "status", status.x, status.y, status.width)


def started():
    scroll[0, 0] = 5
    on = scroll[0, 0] == 5
    scroll[0, 0] = 0
    return on


def screen_rows():
    return ["".join(chr(32 + scroll[x, y]) for x in range(scroll.width)) for y in range(scroll.height)]


# A program's palette on a console layer lives while the layer holds it
# (the layers are static: the collector learns of it from the display hook).
import gc
p = displayio.Palette(2)
p[1] = 0x123456
scroll.pixel_shader = p
del p
junk = [bytearray(24) for i in range(200)]
gc.collect()
junk = [bytearray(24) for i in range(200)]
print("kept", hex(scroll.pixel_shader[1]))

# A console of 10 columns wraps the line at its width.
supervisor.reset_terminal(60, 48)
print("started", started(), scroll.width, scroll.height)
print("Code done running.")
print(screen_rows())
# 65,535 x 65,535 pixels would need more cells than the console can count: it stays off.
supervisor.reset_terminal(65535, 65535)
print("huge started", started())
supervisor.reset_terminal(320, 240)
print("started", started())
