"""What the display tests share: a board at the raw REPL with an SPI
recorder that also logs the data/command line (chip select D10, D/C D9), an
I2C part that acknowledges every byte at 0x3C, and a PWM recorder on D5;
the recorded bus traffic in readable form; and a small model of a MIPI-DCS
controller's RAM (CASET 0x2A, RASET 0x2B, RAMWR 0x2C, 16-bit pixels) that
the SPI log is replayed into, independent of the firmware's own code.
"""
from sim_board import PROMPT, SimBoard
from test_bus_spi import Raw

SCK, MOSI, MISO, CS, DC = "P0_14", "P0_13", "P0_15", "P0_27", "P0_26"
BACKLIGHT_PAD = 40  # D5
I2C_ADDRESS = 0x3C

PRELUDE = """
import board, busio, fourwire, i2cdisplaybus, busdisplay, displayio
spi = busio.SPI(board.SCK, board.MOSI, board.MISO)
i2c = busio.I2C(board.SCL, board.SDA)
def attempt(f):
    try:
        f()
        print('ok')
    except Exception as e:
        print(type(e).__name__, e)
def solid(w, h, colour, x=0, y=0):
    p = displayio.Palette(1)
    p[0] = colour
    return displayio.TileGrid(displayio.Bitmap(w, h, 1), pixel_shader=p, x=x, y=y)
def put_on(d, layer, **group):
    g = displayio.Group(**group)
    g.append(layer)
    d.root_group = g
def picture(d, w, h, colours, pixels):
    bm = displayio.Bitmap(w, h, len(colours))
    p = displayio.Palette(len(colours))
    for i, c in enumerate(colours):
        p[i] = c
    for (x, y), i in pixels.items():
        bm[x, y] = i
    put_on(d, displayio.TileGrid(bm, pixel_shader=p))
    return bm
"""


def start_board():
    b = SimBoard()
    b.read_until(PROMPT)
    b.spi_id = b.ctl.call("attach", part="spi_recorder", sck=SCK, mosi=MOSI, miso=MISO, cs=CS, dc=DC,
                          mode=0)["id"]
    b.i2c_id = b.ctl.call("i2c_attach", kind="i2c_nack_after", scl="P0_11", sda="P0_12", address=I2C_ADDRESS,
                          count=65536)["id"]
    b.raw = Raw(b)
    b.raw.ok(PRELUDE)
    return b


def spi_log(board):
    """The recorder's windows since the last call; its violations must be none."""
    reply = board.ctl.call("part", id=board.spi_id, clear=True)
    assert reply["violations"] == [], reply["violations"]
    return reply["windows"]


def transfers(windows):
    """Each window's bytes grouped by the D/C level: ("c" | "d", hex) in wire order."""
    out = []
    for w in windows:
        data = bytes.fromhex(w["mosi"])
        start = 0
        for i in range(1, len(data) + 1):
            if i == len(data) or w["dc"][i] != w["dc"][start]:
                out.append(("d" if w["dc"][start] == "1" else "c", data[start:i].hex()))
                start = i
    return out


def i2c_log(board):
    """Write segments to the display address since the last call, as hex."""
    reply = board.ctl.call("i2c_log", id=board.i2c_id)
    assert reply["violations"] == [], reply["violations"]
    seen = board.seen_i2c if hasattr(board, "seen_i2c") else 0
    board.seen_i2c = len(reply["log"])
    return [bytes(s["data"]).hex() for s in reply["log"][seen:]]


def rgb565(colour):
    r, g, b = colour >> 16, colour >> 8 & 0xFF, colour & 0xFF
    return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3


class DcsPanel:
    """Controller RAM of width x height 16-bit pixels, high byte first on the wire."""

    def __init__(self, width, height):
        self.width, self.height = width, height
        self.ram = [[None] * width for _ in range(height)]
        self.x = self.y = 0
        self.window = (0, width - 1, 0, height - 1)

    def replay(self, windows):
        command, params = None, bytearray()
        for w in windows:
            for byte, dc in zip(bytes.fromhex(w["mosi"]), w["dc"]):
                if dc == "0":
                    command, params = byte, bytearray()
                    if command == 0x2C:
                        self.x, self.y = self.window[0], self.window[2]
                    continue
                params.append(byte)
                if command in (0x2A, 0x2B) and len(params) == 4:
                    start, end = params[0] << 8 | params[1], params[2] << 8 | params[3]
                    x0, x1, y0, y1 = self.window
                    self.window = (start, end, y0, y1) if command == 0x2A else (x0, x1, start, end)
                elif command == 0x2C and len(params) == 2:
                    self.put(params[0] << 8 | params[1])
                    params = bytearray()

    def put(self, pixel):
        x0, x1, y0, y1 = self.window
        assert 0 <= self.x < self.width and 0 <= self.y < self.height, (self.x, self.y)
        self.ram[self.y][self.x] = pixel
        self.x += 1
        if self.x > x1:
            self.x = x0
            self.y = self.y + 1 if self.y < y1 else y0

    def pixels_of(self, value):
        return {(x, y) for y in range(self.height) for x in range(self.width) if self.ram[y][x] == value}
