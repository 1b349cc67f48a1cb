"""usb_hid through the simulated host: the report descriptor the host reads,
judged by a parser written from the HID item format; key presses as the
host's interrupt endpoint sees them, one per poll interval; the keyboard's
LED output report read back once; boot.py's device choices (a custom device
made there, the boot keyboard, no HID at all) and the boot protocol."""
import base64

import pytest

from hid_descriptor import report_lengths
from sim_board import PROMPT, board_at_prompt
from tindral_control import ControlError

KEYBOARD_LEN, MOUSE_LEN, CONSUMER_LEN = 67, 64, 25

# Waits for the host before sending: send_report gives up after 2 s.
WAIT_FOR_HOST = """
import supervisor, time, usb_hid
while not supervisor.runtime.usb_connected:
    time.sleep(0.01)
"""

# Waits for the keyboard's LED report; prints it and the second read.
READ_LEDS = """
def leds(device, report_id=None):
    while True:
        r = device.get_last_received_report(report_id)
        if r is not None:
            print("leds", r, device.get_last_received_report(report_id))
            return
        time.sleep(0.01)
"""


board = pytest.fixture(board_at_prompt, name="board")


def b64(data):
    return base64.b64encode(bytes(data)).decode()


def descriptor(board):
    return base64.b64decode(board.ctl.call("hid_report_descriptor")["data"])


def input_reports(board):
    return [(base64.b64decode(r["data"]), r["t_ms"]) for r in board.ctl.call("hid_input_reports")["reports"]]


def set_report(board, report_id, data, kind="output"):
    return board.ctl.call("hid_set_report", id=report_id, data=b64(data), type=kind)["result"]


def hid_interfaces(info):
    return [i for i in info["interfaces"] if i["class"] == 3]


def test_the_default_descriptor_gives_the_report_lengths_per_id(board):
    board.put_files({"code.py": "print('up')\n"})
    info = board.enumerate()
    d = descriptor(board)
    assert len(d) == KEYBOARD_LEN + MOUSE_LEN + CONSUMER_LEN == 156
    lengths = report_lengths(d)
    assert lengths["input"] == {1: 8, 2: 4, 3: 2}
    assert lengths["output"] == {1: 1}
    assert lengths["feature"] == {}
    assert lengths["applications"] == [(0x01, 0x06), (0x01, 0x02), (0x0C, 0x01)]
    # The HID class descriptor announces the same length.
    config = bytes.fromhex(info["configuration_descriptor"])
    at = config.index(bytes([9, 0x21]))
    assert config[at + 6] == 0x22 and int.from_bytes(config[at + 7:at + 9], "little") == 156
    assert len(hid_interfaces(info)) == 1


KEYS = WAIT_FOR_HOST + READ_LEDS + """
kbd = usb_hid.devices[0]
print("lengths", [(d.usage_page, d.usage) for d in usb_hid.devices])
for key in (4, 5, 0):
    kbd.send_report(bytes([0, 0, key, 0, 0, 0, 0, 0]))
usb_hid.devices[1].send_report(bytes([1, 0xFF, 2, 0]))
usb_hid.devices[2].send_report(bytes([0xE9, 0]))
print("sent")
leds(kbd)
for report in (bytes(7), bytes(9), bytes(256)):
    try:
        kbd.send_report(report)
    except ValueError as e:
        print(e)
"""


def test_key_presses_arrive_with_their_id_and_the_led_report_reads_back_once(board):
    board.put_files({"code.py": KEYS})
    board.enumerate()
    board.read_until(b"sent\r\n")
    reports = input_reports(board)
    assert [r for r, _ in reports] == [
        bytes([1, 0, 0, 4, 0, 0, 0, 0, 0]),
        bytes([1, 0, 0, 5, 0, 0, 0, 0, 0]),
        bytes([1, 0, 0, 0, 0, 0, 0, 0, 0]),
        bytes([2, 1, 0xFF, 2, 0]),
        bytes([3, 0xE9, 0]),
    ]
    # One report per poll of the 1 ms interrupt endpoint, in board time.
    times = [t for _, t in reports]
    assert all(b - a >= 1.0 for a, b in zip(times, times[1:])), times
    # The input report a host asks for: the id, then zeros (sending does not update it).
    assert base64.b64decode(board.ctl.call("hid_get_report", id=1, length=9)["data"]) == bytes([1]) + bytes(8)
    # Reports the keyboard has no room for are refused and never seen.
    assert set_report(board, 1, [1, 2, 3]) == -22
    assert set_report(board, 7, [7, 1]) == -22
    assert set_report(board, 1, [1, 0x02]) == 0
    out = board.read_until(PROMPT)
    assert b"leds b'\\x02' None\r\n" in out
    assert out.count(b"report length must be 8\r\n") == 3


CUSTOM_BOOT = """
import usb_hid
# A vendor-page device with two reports: id 4 (3 bytes in, 2 out) and id 5 (1 in).
desc = bytes([0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01,
              0x85, 0x04, 0x75, 0x08, 0x95, 0x03, 0x09, 0x02, 0x81, 0x02,
              0x95, 0x02, 0x09, 0x03, 0x91, 0x02,
              0x85, 0x05, 0x95, 0x01, 0x09, 0x04, 0x81, 0x02, 0xC0])
gadget = usb_hid.Device(report_descriptor=desc, usage_page=0xFF00, usage=1, report_ids=(4, 5),
                        in_report_lengths=(3, 1), out_report_lengths=(2, 0))
usb_hid.enable((usb_hid.Device.KEYBOARD, gadget))
del gadget, desc
junk = [bytearray(b"\\xAA" * 100) for _ in range(50)]  # boot.py's heap, reused
"""

CUSTOM_CODE = WAIT_FOR_HOST + READ_LEDS + """
gadget = usb_hid.devices[1]
print("gadget", gadget.usage_page, gadget.usage)
gadget.send_report(b"abc", 4)
gadget.send_report(b"z", 5)
print("sent")
leds(gadget, 4)
"""


def test_a_device_made_in_boot_py_reaches_the_host(board):
    board.put_files({"boot.py": CUSTOM_BOOT, "code.py": CUSTOM_CODE})
    board.enumerate()
    d = descriptor(board)
    assert len(d) == KEYBOARD_LEN + 32
    lengths = report_lengths(d)
    assert lengths["input"] == {1: 8, 4: 3, 5: 1}
    assert lengths["output"] == {1: 1, 4: 2}
    assert lengths["applications"] == [(0x01, 0x06), (0xFF00, 0x01)]
    board.read_until(b"sent\r\n")
    assert [r for r, _ in input_reports(board)] == [b"\x04abc", b"\x05z"]
    assert set_report(board, 4, [4, 9, 8], kind="feature") == 0
    assert b"leds b'\\t\\x08' None\r\n" in board.read_until(PROMPT)


BOOT_KEYBOARD = "import usb_hid\nusb_hid.enable((usb_hid.Device.KEYBOARD,), boot_device=1)\n"

BOOT_CODE = WAIT_FOR_HOST + READ_LEDS + """
d = usb_hid.devices[0]
print("boot", usb_hid.get_boot_device(), len(usb_hid.devices), d.usage_page, d.usage)
d.send_report(bytes([0, 0, 9, 0, 0, 0, 0, 0]))
print("sent")
if usb_hid.get_boot_device():
    leds(d)
"""


def test_the_boot_protocol_gives_the_next_program_the_boot_keyboard(board):
    board.put_files({"boot.py": BOOT_KEYBOARD, "code.py": BOOT_CODE})
    board.enumerate()
    assert len(descriptor(board)) == KEYBOARD_LEN
    assert b"boot 0 1 1 6\r\nsent\r\n" in board.read_until(PROMPT)
    assert [r for r, _ in input_reports(board)] == [bytes([1, 0, 0, 9, 0, 0, 0, 0, 0])]
    board.ctl.call("hid_set_protocol", protocol=0)
    board.write(b"\x04")  # reload: the next program sees the host's choice
    assert b"boot 1 1 1 6\r\nsent\r\n" in board.read_until(b"sent\r\n")
    # Boot reports carry no id byte, and the host's one-byte LED report is report 0.
    assert [r for r, _ in input_reports(board)] == [bytes([0, 0, 9, 0, 0, 0, 0, 0])]
    assert set_report(board, 0, [0x03]) == 0
    assert b"leds b'\\x03' None\r\n" in board.read_until(PROMPT)


def test_disable_in_boot_py_leaves_no_hid_interface(board):
    board.put_files({"boot.py": "import usb_hid\nusb_hid.disable()\n",
                     "code.py": "import usb_hid\nprint('devices', usb_hid.devices)\n"})
    info = board.enumerate()
    assert hid_interfaces(info) == []
    with pytest.raises(ControlError):
        board.ctl.call("hid_report_descriptor")
    assert b"devices ()\r\n" in board.read_until(PROMPT)


def test_devices_cannot_change_once_usb_runs(board):
    board.put_files({"code.py": "import usb_hid\ntry:\n    usb_hid.disable()\nexcept RuntimeError as e:\n"
                                "    print(e)\nprint(len(usb_hid.devices))\n"})
    assert b"Cannot change USB devices now\r\n3\r\n" in board.read_until(PROMPT)
