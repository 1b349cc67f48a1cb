"""The I2C test bench: a simulated board at its raw REPL, parts attached to
its pads through the control socket, and the wire judged by sigrok's I2C
decoder on the board's VCD trace."""
import os
import subprocess

import pytest

from sim_board import PROMPT, SimBoard
from test_board_console_limits import BoardRawRepl
from raw_repl_client import BANNER as RAW_BANNER

# The board's I2C pins (board.SCL, board.SDA) and a free pair for bitbangio.
SCL, SDA = "P0_11", "P0_12"
BB_SCL, BB_SDA = "P0_06", "P0_07"  # board.D11, board.D6


class I2cBench:
    def __init__(self, code=None):
        self.board = SimBoard()
        self.board.read_until(PROMPT)
        if code is not None:
            self.board.put_files({"code.py": code})
        self.code_output = self.board.read_until(PROMPT) if code is not None else b""
        self.board.write(b"\r")
        self.board.read_until(b">>> ")
        self.raw = BoardRawRepl(self.board)
        self.raw.write(b"\x01")
        self.raw.read_until(RAW_BANNER)
        self.ctl = self.board.ctl

    def run(self, program):
        """(output, error text) of a program run at the raw REPL, as str. Each
        program has an interpreter of its own: the raw REPL is left and entered
        again after it, which ends its interpreter and gives its pins back."""
        out, err = self.raw.exec_raw(program)
        self.raw.write(b"\x02")
        self.raw.read_until(b">>> ")
        self.raw.write(b"\x01")
        self.raw.read_until(RAW_BANNER)
        return out.decode().replace("\r\n", "\n"), err.decode().replace("\r\n", "\n")

    def ok(self, program):
        out, err = self.run(program)
        assert err == "", err
        return out

    def error(self, program):
        """The last line of the error a program ends with."""
        out, err = self.run(program)
        assert err, out
        return err.strip().splitlines()[-1]

    def attach(self, kind, scl=SCL, sda=SDA, **settings):
        return self.ctl.call("i2c_attach", kind=kind, scl=scl, sda=sda, **settings)["id"]

    def record(self, part):
        reply = self.ctl.call("i2c_log", id=part)
        return {"log": reply["log"], "violations": reply["violations"]}

    def close(self):
        self.board.close()


@pytest.fixture
def bench():
    b = I2cBench()
    yield b
    b.close()


def segment(address, read, data, end="stop", refused_at=None):
    s = {"address": address, "read": read, "data": list(data), "end": end}
    if refused_at is not None:
        s["refused_at"] = refused_at
    return s


def idle_tail(vcd):
    """The trace with the bus left idle a while after its last change: the
    decoder sees a stop only once a sample follows it."""
    with open(vcd) as f:
        text = f.read()
    last = max(int(line[1:]) for line in text.splitlines() if line.startswith("#"))
    tailed = vcd + ".tail.vcd"
    with open(tailed, "w") as f:
        f.write(text + "#%d\n" % (last + 100))
    return tailed


def decode_i2c(vcd, scl, sda):
    """sigrok's I2C decoder on a trace: one (class, value) per annotation, in
    wire order: start, repeat-start, stop, ack, nack, and the address and data
    bytes as ints."""
    out = subprocess.run(["sigrok-cli", "-I", "vcd", "-i", idle_tail(vcd), "-P", "i2c:scl=%s:sda=%s" % (scl, sda),
                          "-A", "i2c=addr-data"], check=True, capture_output=True, text=True).stdout
    events = []
    for line in out.splitlines():
        _, _, text = line.partition(": ")
        kind, _, value = text.partition(": ")
        if kind not in ("Read", "Write"):  # the direction again, apart from the address
            events.append((kind, int(value, 16)) if value else (kind,))
    return events


def expected_wire(*transactions):
    """The decoder's view of transactions written as
    [("w" or "r", address, [bytes], acked count or None for all), ...] per
    start, the last of each group ending with a stop."""
    events = []
    for group in transactions:
        for i, (rw, address, data, acked) in enumerate(group):
            events.append(("Start",) if i == 0 else ("Start repeat",))
            events.append(("Address write" if rw == "w" else "Address read", address))
            events.append(("ACK",) if acked is None or acked >= 0 else ("NACK",))
            for k, byte in enumerate(data):
                events.append(("Data write" if rw == "w" else "Data read", byte))
                if rw == "r":
                    events.append(("ACK",) if k + 1 < len(data) else ("NACK",))
                else:
                    events.append(("ACK",) if acked is None or k < acked else ("NACK",))
        events.append(("Stop",))
    return events


def vcd_path(bench, name):
    return os.path.join(bench.board.dir, name)
