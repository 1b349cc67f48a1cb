#!/usr/bin/env python3
"""Client for the simulated board's control socket.

One JSON request per line, one JSON reply per line. The board restarts its
process on every reset, so the client reconnects whenever the socket closes.

As a library:
    board = Board("/path/to/control.sock")
    board.call("button", pressed=True)
    board.console_write(b"\\x03")
    text = board.console_read()

From a shell (tools/tindral_control.py --help for the whole list):
    tools/tindral_control.py status
    tools/tindral_control.py reset
    tools/tindral_control.py button down
    tools/tindral_control.py console      (type into the console, Ctrl-] leaves)
    tools/tindral_control.py led clear=true   (any control command: its reply as JSON)
    tools/tindral_control.py pads drive P1_02 low
    tools/tindral_control.py pads trace write trace.vcd
    tools/tindral_control.py attach button pad=P1_02
"""
import argparse
import base64
import json
import os
import socket
import sys
import time


class ControlError(Exception):
    pass


class NoBoardError(ConnectionError):
    """Nothing answers on the socket: no board runs there."""


class Board:
    def __init__(self, path, connect_timeout=10.0):
        self.path = path
        self.connect_timeout = connect_timeout
        self.sock = None
        self.pending = b""

    def _connect(self):
        deadline = time.monotonic() + self.connect_timeout
        while True:
            s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            try:
                s.connect(self.path)
                self.sock = s
                self.pending = b""
                return
            except OSError as e:
                s.close()
                if time.monotonic() > deadline:
                    raise NoBoardError("no board answers on %s (%s)" % (self.path, e.strerror or e)) from e
                time.sleep(0.02)

    def close(self):
        if self.sock is not None:
            self.sock.close()
            self.sock = None

    def _exchange(self, line):
        if self.sock is None:
            self._connect()
        self.sock.sendall(line)
        while b"\n" not in self.pending:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise ConnectionError("control socket closed")
            self.pending += chunk
        reply, self.pending = self.pending.split(b"\n", 1)
        return json.loads(reply)

    def call(self, cmd, **args):
        """Sends one command and returns its reply; raises ControlError for {"ok": false}."""
        line = (json.dumps(dict(args, cmd=cmd)) + "\n").encode()
        try:
            reply = self._exchange(line)
        except (ConnectionError, BrokenPipeError, OSError):
            # The board restarted under this connection: one more try on a new one.
            self.close()
            reply = self._exchange(line)
        if not reply.get("ok"):
            raise ControlError(reply.get("error", "failed"))
        return reply

    def restarting(self, cmd, **args):
        """Sends a command after which the board restarts, and waits for the new instance."""
        before = self.call("status")["pid"]
        starts = self.call("status")["starts"]
        self.call(cmd, **args)
        self.close()
        deadline = time.monotonic() + self.connect_timeout
        while time.monotonic() < deadline:
            try:
                st = self.call("status")
                if st["starts"] > starts:
                    return st
            except (ControlError, OSError):
                pass
            time.sleep(0.02)
        raise TimeoutError("the board did not restart (pid %d)" % before)

    def console_write(self, data):
        if isinstance(data, str):
            data = data.encode()
        self.call("console_write", data=base64.b64encode(data).decode())

    def console_read(self):
        return base64.b64decode(self.call("console_read")["data"])

    def led_frames(self, clear=False):
        return self.call("led", clear=clear)

    # ---- pads and parts: pads are "P0_00".."P1_15" or 0..47; drives are none, low,
    # high, open_drain_low, pull_down and pull_up

    def pads_drive(self, pad, drive, by="control"):
        """Drives a pad from outside, as the driver named `by` (drive "none" lets go)."""
        return self.call("pads_drive", pad=pad, drive=drive, by=by)

    def pads_read(self, pad=None):
        """One pad's level, the chip's drive and every driver of its net; or all levels."""
        return self.call("pads_read") if pad is None else self.call("pads_read", pad=pad)

    def pads_level(self, pad):
        return self.pads_read(pad)["level"]

    def pads_jumper(self, a, b, remove=False):
        return self.call("pads_jumper", a=a, b=b, remove=remove)

    def pads_faults(self, clear=False):
        return self.call("pads_faults", clear=clear)["faults"]

    def pads_trace(self, op, **args):
        """op: start (pads=[...] or all), stop, events, write (path=..., timescale_ns=...)."""
        return self.call("pads_trace", op=op, **args)

    def attach(self, part, **fields):
        """Attaches an outside part (a wiring file's row); its reply carries the part's id."""
        return self.call("attach", part=part, **fields)

    def part(self, part_id, **request):
        return self.call("part", id=part_id, **request)


def _interactive(board):
    import termios
    import tty
    import select
    fd = sys.stdin.fileno()
    old = termios.tcgetattr(fd)
    tty.setraw(fd)
    try:
        while True:
            r, _, _ = select.select([fd], [], [], 0.05)
            if r:
                data = os.read(fd, 256)
                if b"\x1d" in data:
                    return
                board.console_write(data)
            out = board.console_read()
            if out:
                os.write(sys.stdout.fileno(), out)
    finally:
        termios.tcsetattr(fd, termios.TCSADRAIN, old)


def _value(text):
    try:
        return json.loads(text)
    except ValueError:
        return text


# ---- SPI: the spi_recorder and spi_loopback parts, and the controllers' spi command ----

def spi_attach_recorder(board, sck, mosi=None, miso=None, cs=None, mode=None, script=b"", cs_active="low"):
    """Attaches a recording SPI device (pads "P0_14" or 14; mode None takes any); answers its part id."""
    spec = {"part": "spi_recorder", "sck": sck, "cs_active": cs_active, "script": bytes(script).hex()}
    for key, value in (("mosi", mosi), ("miso", miso), ("cs", cs), ("mode", mode)):
        if value is not None:
            spec[key] = value
    return board.call("attach", **spec)["id"]


def spi_attach_loopback(board, mosi, miso):
    """Attaches a loopback plug from MOSI to MISO; answers its part id."""
    return board.call("attach", part="spi_loopback", mosi=mosi, miso=miso)["id"]


def spi_windows(board, part_id, clear=False):
    """A recorder's windows (mode, frequency, pins, and mosi/miso as bytes) and its violations."""
    reply = board.call("part", id=part_id, clear=clear)
    windows = [dict(w, mosi=bytes.fromhex(w["mosi"]), miso=bytes.fromhex(w["miso"])) for w in reply["windows"]]
    return windows, reply["violations"]


def spi_controller(board, instance, **knobs):
    """The spi command: knobs fail_calls, fail_transfers (RTOS codes, 0 clears), async; answers the counters."""
    return board.call("spi", instance=instance, **knobs)


def cmd_spi_log(board, a):
    windows, violations = spi_windows(board, a.id, clear=a.clear)
    for w in windows:
        print("mode %d %9d Hz %-4s mosi %s miso %s" % (w["mode"], w["frequency"], "pins" if w["pins"] else "",
                                                      w["mosi"].hex(), w["miso"].hex()))
    for v in violations:
        print("violation:", v)


# ---- pwm and adc: the PWM recorder and the ADC inputs ----
# From a shell through "send": pwm_attach pad=P1_08, pwm_read pad=P1_08,
# pwm_channels, adc_set pad=P0_02 volts=1.2, adc_channels (docs/pwm-and-adc.md).

def pwm_measure(board, pad, periods=3, timeout=60.0):
    """The PWM recorder's measurement on `pad` once it has seen `periods` equal periods
    after this call (a recorder is attached first when the pad has none)."""
    try:
        board.call("pwm_clear", pad=pad)
    except ControlError:
        board.call("pwm_attach", pad=pad)
    deadline = time.monotonic() + timeout
    while True:
        m = board.call("pwm_read", pad=pad)
        if m["stable"] >= periods:
            return m
        if time.monotonic() > deadline:
            raise TimeoutError("pad %s shows no steady waveform: %r" % (pad, m))
        time.sleep(0.01)


# ---- addressable LEDs ----

def strip_attach(board, pad, count=1, order="GRB", power=None, reset_us=50):
    """A WS2812B-class strip on `pad` (powered from `power` when given); its part id."""
    fields = {"pad": pad, "count": count, "order": order, "reset_us": reset_us}
    if power is not None:
        fields["power"] = power
    return board.attach("glintra_strip", **fields)["id"]


def strip_report(board, part_id, clear=False):
    """The strip's latched frames (bytes in hex, pulse timing), each LED's colour and its violations."""
    return board.part(part_id, clear=clear)


def leds_violations(board, clear=False):
    """What broke the rules on the status LED's wire and in the PWM register blocks."""
    return board.call("leds_violations", clear=clear)


def leds_core_stall(board, us, after_pulses=0):
    """A bit-banged pulse (after `after_pulses` others) is stretched by `us` microseconds, as by an interrupt."""
    return board.call("leds_core_stall", us=us, after_pulses=after_pulses)


def cmd_strip(board, a):
    print_reply(strip_report(board, a.id, a.clear))


def adc_set(board, pad, volts):
    """Holds `pad` at `volts`, as a voltage source wired to it would."""
    return board.call("adc_set", pad=pad, volts=volts)


# ---- Bluetooth LE GATT of the scripted peers (the ble_gatt command; tools/tindral_ble_gatt.py) ----

def ble_gatt(board, peer, op, **args):
    """One GATT operation of the scripted peer `peer` (see sim/host/control_ble_gatt.cpp)."""
    return board.call("ble_gatt", peer=peer, op=op, **args)


# ---- the command line ----

EXIT_FAILED, EXIT_USAGE, EXIT_NO_BOARD = 1, 2, 3


class UsageError(Exception):
    pass


def default_socket():
    """The socket of the board `./dev board` starts: in $TINDRAL_STATE, else ~/.tindral/board."""
    state = os.environ.get("TINDRAL_STATE") or os.path.join(os.path.expanduser("~"), ".tindral", "board")
    return os.path.join(state, "control.sock")


def add_socket_option(parser):
    parser.add_argument("-s", "--socket", default=None,
                        help="the board's control socket (default: %s)" % default_socket())


def split_socket(argv, commands):
    """The old form put the socket first: a first word that names an existing path, or
    looks like one, and is no command, is taken as --socket."""
    if argv and argv[0] not in commands and not argv[0].startswith("-") and (
            os.path.exists(argv[0]) or "/" in argv[0] or argv[0].endswith(".sock")):
        return ["--socket", argv[0]] + argv[1:]
    return argv


def first_word(argv):
    """The index of the first word that is neither an option nor --socket's value (None: none)."""
    i = 0
    while i < len(argv):
        if argv[i] in ("-s", "--socket"):
            i += 2
        elif argv[i].startswith("-"):
            i += 1
        else:
            return i
    return None


def connect(path, timeout=1.0):
    """A Board whose socket answers now; NoBoardError with the way out otherwise."""
    path = path or default_socket()
    if not os.path.exists(path):
        raise NoBoardError("no board runs on %s (start one with ./dev board, or give --socket)" % path)
    board = Board(path, connect_timeout=timeout)
    try:
        board._connect()
    except NoBoardError:
        raise NoBoardError("no board answers on %s: it has stopped (start it again with ./dev board)" % path)
    board.connect_timeout = 10.0
    return board


def key_values(words):
    args = {}
    for word in words:
        key, sep, value = word.partition("=")
        if not sep or not key:
            raise UsageError("%r is not KEY=VALUE" % word)
        args[key] = _value(value)
    return args


def print_reply(reply):
    print(json.dumps(reply, indent=1, sort_keys=True))


def cmd_status(board, a):
    print_reply(board.call("status"))


def cmd_reset(board, a):
    status = board.restarting("reset")
    print("the board restarted (start %d)" % status["starts"])


def cmd_button(board, a):
    board.call("button", pressed=a.state == "down")


# ---- the BLE workflow's start-up window: a press as a person makes it on seeing the LED


def cmd_press(board, a):
    board.call("button", when_led=int(a.when_led, 0), after_ms=a.after_ms, hold_ms=a.hold_ms)


def press_arguments(p):
    p.add_argument("--when-led", default="0x00003F",
                   help="the colour as the LED shows it (default: the BLE window's blue at the default brightness)")
    p.add_argument("--after-ms", type=int, default=200, help="how long after the colour shows (default 200)")
    p.add_argument("--hold-ms", type=int, default=100, help="how long it is held (default 100)")


def cmd_power(board, a):
    if a.state == "on":
        reply = board.call("status")
        if reply["powered"]:
            return
        board.restarting("power", on=True)
    elif board.call("power", on=False)["changed"]:
        board.close()


def cmd_touch(board, a, wait=10.0):
    """What a flashing tool does: the console port at 1200 baud, then DTR dropped; the
    board restarts into its bootloader, perhaps before it answers the last request."""
    starts = board.call("status")["starts"]
    deadline = time.monotonic() + wait
    while True:  # a board that just started may not offer its port yet
        try:
            board.call("cdc_line_coding", port=0)
            break
        except ControlError:
            if time.monotonic() > deadline:
                raise ControlError("the board offers no console port to touch")
            time.sleep(0.05)
    board.call("cdc_control_lines", port=0, dtr=True, rts=True)
    board.call("cdc_line_coding", port=0, baud=1200)
    try:
        board.call("cdc_control_lines", port=0, dtr=False, rts=False)
    except (ControlError, OSError):
        pass
    deadline = time.monotonic() + wait
    while board.call("status")["starts"] == starts:
        if time.monotonic() > deadline:
            raise ControlError("the board did not restart after the touch")
        time.sleep(0.05)
    print("the board restarted into its bootloader")


def cmd_console(board, a):
    if not sys.stdin.isatty():
        raise UsageError("console needs a terminal")
    _interactive(board)


def cmd_quit(board, a):
    board.call("quit")


def cmd_pads(board, a):
    op, rest = a.op, a.args
    if op == "read":
        print_reply(board.pads_read(rest[0] if rest else None))
    elif op == "drive" and len(rest) in (2, 3):
        print_reply(board.pads_drive(rest[0], rest[1], *rest[2:]))
    elif op == "jumper" and len(rest) == 2:
        board.pads_jumper(rest[0], rest[1])
    elif op == "unjumper" and len(rest) == 2:
        board.pads_jumper(rest[0], rest[1], remove=True)
    elif op == "faults":
        print_reply(board.pads_faults(clear="clear" in rest))
    elif op == "trace" and rest and rest[0] in ("start", "stop", "events"):
        args = {"pads": rest[1:]} if rest[0] == "start" and rest[1:] else {}
        print_reply(board.pads_trace(rest[0], **args))
    elif op == "trace" and len(rest) == 2 and rest[0] == "write":
        print_reply(board.pads_trace("write", path=os.path.abspath(rest[1])))
    else:
        raise UsageError("pads: read [PAD] | drive PAD DRIVE [BY] | jumper A B | unjumper A B | faults [clear]"
                         " | trace start [PAD...] | trace stop | trace events | trace write FILE")


def cmd_attach(board, a):
    print_reply(board.attach(a.kind, **key_values(a.args)))


def cmd_send(board, a):
    print_reply(board.call(a.name, **key_values(a.args)))


# ---- I2C parts on the pads (the i2c_* commands) ----

def i2c_attach(board, kind, scl, sda, **settings):
    """Puts a part of that kind on pads scl and sda (numbers or names such as "P0_11"); its id."""
    return board.call("i2c_attach", kind=kind, scl=scl, sda=sda, **settings)["id"]


def i2c_record(board, part_id):
    """What the part saw: {"log": [segments], "violations": [texts]}."""
    reply = board.call("i2c_log", id=part_id)
    return {"log": reply["log"], "violations": reply["violations"]}


def cmd_i2c(board, a):
    if a.action == "attach":
        if len(a.args) < 3:
            raise UsageError("i2c attach KIND SCL SDA [KEY=VALUE...]")
        kind, scl, sda = a.args[:3]
        print(i2c_attach(board, kind, _value(scl), _value(sda), **key_values(a.args[3:])))
    elif a.action == "log":
        if len(a.args) != 1:
            raise UsageError("i2c log ID")
        print_reply(i2c_record(board, int(a.args[0])))
    elif a.args == ["all"]:
        board.call("i2c_detach", all=True)
    elif len(a.args) == 1:
        board.call("i2c_detach", id=int(a.args[0]))
    else:
        raise UsageError("i2c detach ID|all")


def i2c_arguments(p):
    p.add_argument("action", choices=["attach", "detach", "log"])
    p.add_argument("args", nargs="*", metavar="ARG",
                   help="attach: KIND SCL SDA [KEY=VALUE...] (KIND: i2c_eeprom, i2c_nack_after, i2c_sensor, "
                        "i2c_stretcher or i2c_stuck); log or detach: ID (detach: or all)")


# ---- UART peers (the uart_* commands; docs/uart.md)

def uart_attach(board, peer, tx, rx, **options):
    """Attaches a peer (jumper, scripted or pty) between the board's TX and RX pads; its reply."""
    return board.call("uart_attach", peer=peer, tx=tx, rx=rx, **options)


def uart_send(board, peer, data):
    """Bytes the peer sends to the board."""
    if isinstance(data, str):
        data = data.encode()
    board.call("uart_send", id=peer, data=base64.b64encode(data).decode())


def uart_read(board, peer, max=None):
    """The bytes the peer has taken from the board since the last read."""
    args = {} if max is None else {"max": max}
    return base64.b64decode(board.call("uart_read", id=peer, **args)["data"])


def cmd_uart_pty(board, a):
    reply = uart_attach(board, "pty", a.tx, a.rx, line=a.line)
    baud = a.line.split()[0]
    print("the board's UART (tx %s, rx %s) is on %s (peer %d); open it with: picocom -b %s %s"
          % (a.tx, a.rx, reply["path"], reply["id"], baud, reply["path"]))


def cmd_uart_peers(board, a):
    print_reply(board.call("uart_peers"))


def add_uart_arguments(parsers):
    p = parsers["uart-pty"]
    p.add_argument("--tx", default="P0_25", help="the pad the board's TX is routed to (default P0_25, board.TX)")
    p.add_argument("--rx", default="P0_24", help="the pad the board's RX listens on (default P0_24, board.RX)")
    p.add_argument("--line", default="9600 8N1", help="the terminal's first settings (default 9600 8N1)")

# ---- sd: the board's SD card socket ----

def sd_insert(board, image, kind="sdhc", **knobs):
    """Puts a card made from `image` in the socket ("sdhc", "sdsc" or "sdsc_v1"); answers the socket's status."""
    return board.call("sd", insert=os.path.abspath(image), kind=kind, **knobs)


def sd_remove(board):
    return board.call("sd", remove=True)


def sd_status(board, clear=False, **knobs):
    """The socket's card, command log and violations; knobs stuck_idle, crc_error, write_protect, pull_after."""
    return board.call("sd", clear=clear, **knobs)


def cmd_sd(board, a):
    if a.op == "insert":
        if not a.args:
            raise UsageError("sd insert IMAGE [KEY=VALUE...]")
        reply = sd_insert(board, a.args[0], kind=a.kind, **key_values(a.args[1:]))
    elif a.op == "remove":
        reply = sd_remove(board)
    else:
        reply = sd_status(board, clear=a.clear, **key_values(a.args))
    print_reply(reply)


def sd_arguments(p):
    p.add_argument("op", choices=["insert", "remove", "status"])
    p.add_argument("args", nargs="*", metavar="ARG", help="insert: IMAGE then knobs; status: knobs as KEY=VALUE")
    p.add_argument("--kind", default="sdhc", choices=["sdhc", "sdsc", "sdsc_v1"], help="the card's kind (insert)")
    p.add_argument("--clear", action="store_true", help="empty the command log after reading (status)")


# ---- USB HID as the host sees it, and the chip's watchdog (docs/usb-hid.md, docs/watchdog.md)

def hid_descriptor(board):
    """The HID report descriptor the host read, as bytes."""
    return base64.b64decode(board.call("hid_report_descriptor")["data"])


def hid_reports(board):
    """The input reports the host has taken since the last call: [(bytes, board ms)]."""
    return [(base64.b64decode(r["data"]), r["t_ms"]) for r in board.call("hid_input_reports")["reports"]]


def hid_set_report(board, report_id, data, kind="output"):
    """A SET_REPORT of an output or feature report; the device's answer (0, or -22 refused)."""
    return board.call("hid_set_report", id=report_id, data=base64.b64encode(bytes(data)).decode(), type=kind)["result"]


def wdt_status(board, clear=False):
    """The watchdog: running, its timeout, reloads, refused stops and the event log."""
    return board.call("wdt", clear=clear)


def cmd_hid(board, a):
    op, rest = a.op, a.args
    if op == "descriptor":
        print(hid_descriptor(board).hex(" "))
    elif op == "reports":
        for data, t_ms in hid_reports(board):
            print("%10.3f ms  %s" % (t_ms, data.hex(" ")))
    elif op in ("output", "feature") and len(rest) == 2:
        print(hid_set_report(board, int(rest[0], 0), bytes.fromhex(rest[1]), op))
    elif op == "protocol" and rest in (["boot"], ["report"]):
        board.call("hid_set_protocol", protocol=0 if rest[0] == "boot" else 1)
    else:
        raise UsageError("hid: descriptor | reports | output ID HEX | feature ID HEX | protocol boot|report")


def cmd_wdt(board, a):
    print_reply(wdt_status(board, clear=a.clear))


def add_hid_wdt_arguments(parsers):
    parsers["hid"].add_argument("op", choices=["descriptor", "reports", "output", "feature", "protocol"])
    parsers["hid"].add_argument("args", nargs="*", metavar="ARG")
    parsers["wdt"].add_argument("--clear", action="store_true", help="empty its event log after reading")


# ---- panels: the simulated display panels (docs/panels.md) ----

def panel_attach(board, kind, **fields):
    """Attaches a panel ("tft", "oled", "epaper", "sharp") with its description; answers its id."""
    return board.call("panel", kind=kind, **fields)["id"]


def panel_read(board, part_id, op=None, **fields):
    """A panel's "log", "violations", "ram", "png" (path=...) or "clear"; both lists without op."""
    return board.call("panel", id=part_id, **({"op": op} if op else {}), **fields)


def panel_png(board, part_id, path):
    """Writes the panel's glass to path; answers (width, height)."""
    reply = panel_read(board, part_id, "png", path=os.path.abspath(path))
    return reply["width"], reply["height"]


def panel_screen_dump(board, folder):
    """Every panel's frames as numbered PNGs in folder ("" stops)."""
    return board.call("panel", op="screen_dump", dir=os.path.abspath(folder) if folder else "")


def cmd_panel(board, a):
    rest = a.args
    if a.op == "attach" and rest:
        print_reply({"id": panel_attach(board, rest[0], **key_values(rest[1:]))})
    elif a.op == "png" and len(rest) == 2:
        print_reply(dict(zip(("width", "height"), panel_png(board, int(rest[0]), rest[1]))))
    elif a.op in ("log", "violations", "ram", "clear") and len(rest) == 1:
        print_reply(panel_read(board, int(rest[0]), a.op))
    elif a.op == "screen-dump" and len(rest) == 1:
        print_reply(panel_screen_dump(board, rest[0]))
    elif a.op == "standard" and not rest:
        print_reply(board.call("panel", op="standard", kind="tft"))
    else:
        raise UsageError("panel: attach KIND [KEY=VALUE...] | png ID FILE | log ID | violations ID | ram ID |"
                         " clear ID | screen-dump DIR | standard")


def panel_arguments(p):
    p.add_argument("op", choices=["attach", "png", "log", "violations", "ram", "clear", "screen-dump", "standard"])
    p.add_argument("args", nargs="*", metavar="ARG")


# ---- keys, encoders and touch pads (parts attached with attach; docs/keys.md) ----

def key_set(board, part_id, key, pressed, bounce=0, bounce_us=200):
    """Closes or opens a key of a button, key_matrix, demux_matrix ([row, column]) or
    shift_register_keys (its number) part, bouncing `bounce` extra times first."""
    request = {"pressed": pressed, "bounce": bounce, "bounce_us": bounce_us}
    if key is not None:
        request["key"] = key
    return board.part(part_id, **request)


def encoder_turn(board, part_id, steps, bounce=0, bounce_us=200):
    """Turns a rotary_encoder part by Gray steps (four to a detent; negative turns back)."""
    return board.part(part_id, steps=steps, bounce=bounce, bounce_us=bounce_us)


def cmd_keys(board, a):
    rest = a.args
    if a.op in ("press", "release") and len(rest) in (1, 2):
        key = json.loads(rest[1]) if len(rest) == 2 else None
        print_reply(key_set(board, int(rest[0]), key, a.op == "press"))
    elif a.op == "turn" and len(rest) == 2:
        print_reply(encoder_turn(board, int(rest[0]), int(rest[1])))
    elif a.op == "touch" and len(rest) == 2 and rest[1] in ("on", "off"):
        print_reply(board.part(int(rest[0]), touched=rest[1] == "on"))
    else:
        raise UsageError("keys: press ID [KEY] | release ID [KEY] | turn ID STEPS | touch ID on|off"
                         " (KEY: N, or [ROW,COLUMN] for a matrix)")


# ---- Bluetooth LE: the air and its scripted peers (tools/tindral_ble.py; docs/bluetooth.md) ----

def cmd_ble(board, a):
    if a.name:
        print_reply(board.call("ble_peer_events", name=a.name, clear=a.clear))
    else:
        print_reply(board.call("ble_air"))


COMMANDS = {
    "status": (cmd_status, "the board's state as JSON"),
    "reset": (cmd_reset, "press the reset pin and wait for the restart"),
    "button": (cmd_button, "hold the boot button down, or let it go up"),
    "press": (cmd_press, "plan a press of the boot button for when the status LED shows a colour; it carries "
                         "over resets until then (reset next: the press opens the BLE workflow's discovery mode)"),
    "power": (cmd_power, "switch the board's power"),
    "touch": (cmd_touch, "the 1200-baud touch: the board restarts into its bootloader"),
    "console": (cmd_console, "a small terminal over the socket (Ctrl-] leaves)"),
    "quit": (cmd_quit, "end the simulator"),
    "spi-log": (cmd_spi_log, "an SPI recorder's windows (attach one with: attach part=spi_recorder sck=P0_14 ...)"),
    "pads": (cmd_pads, "the pads: read, drive from outside, jumpers, contention faults, traces as VCD"),
    "attach": (cmd_attach, "attach an outside part (button, led, drive, jumper...) with KEY=VALUE fields"),
    "i2c": (cmd_i2c, "I2C parts on the pads: attach, log, detach"),
    "uart-pty": (cmd_uart_pty, "a pseudo-terminal on the board's UART pads, for picocom"),
    "uart-peers": (cmd_uart_peers, "the peers on the board's UART pads"),
    "hid": (cmd_hid, "USB HID as the host: the report descriptor, input reports, output and feature reports, "
                     "the protocol"),
    "wdt": (cmd_wdt, "the chip's watchdog: timeout, reloads, refused stops, events"),
    "sd": (cmd_sd, "the SD card socket: insert IMAGE, remove, status (knobs as KEY=VALUE)"),
    "keys": (cmd_keys, "press and release keys, turn an encoder, touch a touch pad (parts attached with attach)"),
    "strip": (cmd_strip, "an LED strip's frames, colours and violations"),
    "ble": (cmd_ble, "the air (links, the transmit pool, the wire log), or a Bluetooth peer's events and link"),
    "panel": (cmd_panel, "display panels: attach, the glass as PNG, logs, violations, RAM, screen dumps"),
    "send": (cmd_send, "any control command (see docs/board.md and docs/usb.md), its reply as JSON; "
                       "'send' may be left out"),
}


def command_parser(prog, description, refused, commands):
    """A parser with --socket and one subcommand per entry of {name: (function, help)}; and those."""
    ap = argparse.ArgumentParser(
        prog=prog, description=description,
        epilog="exit status: 0 done, 1 %s refused, 2 usage, 3 no board runs on the socket" % refused)
    add_socket_option(ap)
    sub = ap.add_subparsers(dest="command", metavar="COMMAND", required=True)
    return ap, {name: sub.add_parser(name, help=text, description=text) for name, (_, text) in commands.items()}


def parser():
    ap, parsers = command_parser("tindral_control.py", "Acts on the running simulated board over its control socket.",
                                 "the board", COMMANDS)
    parsers["button"].add_argument("state", choices=["down", "up"])
    press_arguments(parsers["press"])
    parsers["power"].add_argument("state", choices=["on", "off"])
    parsers["spi-log"].add_argument("id", type=int, help="the recorder's part id")
    parsers["spi-log"].add_argument("--clear", action="store_true", help="empty its log after reading")
    parsers["pads"].add_argument("op", choices=["read", "drive", "jumper", "unjumper", "faults", "trace"])
    parsers["pads"].add_argument("args", nargs="*", metavar="ARG")
    parsers["attach"].add_argument("kind", metavar="KIND", help="the part's kind, e.g. button")
    parsers["attach"].add_argument("args", nargs="*", metavar="KEY=VALUE", help="its fields; VALUE is JSON or text")
    parsers["strip"].add_argument("id", type=int, help="the strip's part id")
    parsers["strip"].add_argument("--clear", action="store_true", help="empty its logs after reading")
    i2c_arguments(parsers["i2c"])
    add_uart_arguments(parsers)
    add_hid_wdt_arguments(parsers)
    sd_arguments(parsers["sd"])
    panel_arguments(parsers["panel"])
    parsers["keys"].add_argument("op", choices=["press", "release", "turn", "touch"])
    parsers["keys"].add_argument("args", nargs="*", metavar="ARG")
    parsers["ble"].add_argument("name", nargs="?", help="a peer's name (ble_peer_add adds one)")
    parsers["ble"].add_argument("--clear", action="store_true", help="take the peer's events")
    parsers["send"].add_argument("name", metavar="CMD", help="the command's name, e.g. led")
    parsers["send"].add_argument("args", nargs="*", metavar="KEY=VALUE", help="its arguments; VALUE is JSON or text")
    return ap


def run_cli(prog, fn):
    """Runs fn() for a command-line tool: its failures as one line on stderr and an exit status."""
    try:
        return fn() or 0
    except UsageError as e:
        print("%s: %s" % (prog, e), file=sys.stderr)
        return EXIT_USAGE
    except NoBoardError as e:
        print("%s: %s" % (prog, e), file=sys.stderr)
        return EXIT_NO_BOARD
    except (ControlError, OSError, TimeoutError) as e:
        print("%s: %s" % (prog, e), file=sys.stderr)
        return EXIT_FAILED
    except KeyboardInterrupt:
        return 130


def main(argv):
    words = split_socket(argv[1:], COMMANDS)
    at = first_word(words)
    if at is not None and words[at] not in COMMANDS:
        words.insert(at, "send")  # any other name is a control command of its own
    args = parser().parse_args(words)

    def run():
        COMMANDS[args.command][0](connect(args.socket), args)
    return run_cli("tindral_control", run)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
