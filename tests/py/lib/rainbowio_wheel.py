# The colour wheel at its corners, wrap-around and between.
from rainbowio import colorwheel

for pos in (0, 1, 42, 84, 85, 100, 169, 170, 200, 255, 256, -1, 511, 127.5, -300):
    print(pos, "%06x" % colorwheel(pos))
