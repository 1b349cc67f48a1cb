"""The BLE workflow as a person meets it on tindral-sim: a press of the boot
button while the status LED blinks blue at start-up lets a phone find the
board (the public advertisement, byte for byte, and its scan response), the
guard characteristic makes the phone pair, and after a reset the bonded
phone finds the private advertisement and reconnects encrypted. A stranger
who pairs outside the window is refused and gets no bond. The status line's
BLE field follows it all. The setting, a button held from before boot, a
reset during the blink and a watchdog reset each change the decision."""
import os
import re
import shutil
import struct
import subprocess
import time

import pytest

from board_repl import enter_repl, repl
from sim_board import PROMPT, WAIT, blinks, board_at_prompt
from tindral_ble import Peer
from tindral_ble_gatt import GattError, PeerGatt

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# The window's blue 0x0000FF as the LED shows it at the default brightness 63.
BLUE = 0x00003F
GUARD_SERVICE = "b7d10004-9e37-52a1-c40b-68d2f1a07c35"
GUARD_CHARACTERISTIC = "b7d10005-9e37-52a1-c40b-68d2f1a07c35"
INSUFFICIENT_AUTHENTICATION = 0x05
PAIRING_NOT_SUPPORTED = 0x05
PRIVATE_ADVERTISEMENT = bytes([0x02, 0x01, 0x06, 0x02, 0x0A, 0x00])
PHONE = "C0:11:22:33:44:55"
NO_SAFE_MODE_WINDOW = {"settings.toml": "ZINNWORTH_SAFE_MODE_DELAY = 0\n"}


def build_setting(name):
    with open(os.path.join(ROOT, "board", "build_settings.h")) as f:
        return int(re.search(r"\b%s = (0x[0-9A-Fa-f]+);" % name, f.read()).group(1), 16)


def public_advertisement():
    """The public advertisement from its byte table and the board's build settings."""
    return (bytes([0x02, 0x01, 0x06, 0x02, 0x0A, 0xEC, 0x03, 0x02])
            + struct.pack("<H", build_setting("tn_board_ble_file_service_uuid16"))
            + bytes([0x0E, 0xFF]) + struct.pack("<H", build_setting("tn_board_ble_company_id"))
            + bytes([0x0A, 0x04, 0x00])
            + struct.pack("<II", build_setting("tn_board_usb_vid"), build_setting("tn_board_usb_pid"))
            + bytes([0x05, 0x08]) + b"ZINN")


board = pytest.fixture(board_at_prompt, name="board")


def put_files(board, files):
    """Puts files on the drive and waits for the boot they cause to settle at the prompt."""
    board.put_files(files)
    board.read_until(PROMPT)


def ble_field(title):
    return title[1:].split(" ")[0]


def wait_ble_field(board, want):
    """Waits for a status line whose BLE field matches the pattern `want`; the field."""
    deadline = time.monotonic() + WAIT
    seen = 0
    while time.monotonic() < deadline:
        for title in board.titles[seen:]:
            if re.fullmatch(want, ble_field(title)):
                return ble_field(title)
        seen = len(board.titles)
        if not board._collect():
            time.sleep(0.02)
    raise AssertionError("no status line with %s: %r" % (want, board.titles))


def boot(board, press=False):
    """Resets the board, pressing the button as a person does on seeing the blue blink."""
    if press:
        # The press planned with the control tool, as a person driving the board by hand does.
        subprocess.run([os.path.join(ROOT, "tools", "tindral_control.py"), "--socket", board.sock, "press"],
                       check=True, timeout=60, stdin=subprocess.DEVNULL)
    board.ctl.call("led", clear=True)
    board.reset()
    board.titles = []
    board.read_until(PROMPT)


# A blink lasts 51 ms, the solid window a second; the bounds leave room for a loaded host stretching either.
def solid_second(board):
    return any(length >= 900 for _, length in blinks(board.frames(), BLUE))


def only_blinks(board):
    flashes = blinks(board.frames(), BLUE)
    return flashes and all(length < 500 for _, length in flashes)


def heard(phone, what):
    return bytes.fromhex(phone.wait(what)["data"])


def guard_handle(gatt):
    service = [s for s in gatt.services() if s["uuid"] == GUARD_SERVICE]
    assert len(service) == 1, gatt.services()
    chars = gatt.characteristics(service[0]["handle"], service[0]["end"])
    assert [c["uuid"] for c in chars] == [GUARD_CHARACTERISTIC]
    return chars[0]["value_handle"]


def tshark_lines(board):
    if shutil.which("tshark") is None:
        pytest.skip("tshark is not installed (tools/install-deps)")
    log = os.path.join(board.state, "bt-air.btsnoop")
    out = subprocess.run(["tshark", "-r", log, "-V", "-Y", "bthci_cmd.opcode == 0x2008"],
                         capture_output=True, text=True, timeout=120, check=True).stdout
    return out


def discover_and_pair(board):
    """The first meeting: discovery mode, the public advertisement, pairing; the phone's keys."""
    boot(board, press=True)
    # The press turned the blink into a solid blue second.
    assert solid_second(board), board.frames()
    name = wait_ble_field(board, r"BLE:ZINNWORTH[0-9a-f]{4}")[len("BLE:"):]
    phone = Peer.central(board.ctl, "phone", PHONE)
    phone.scan()
    assert heard(phone, "adv") == public_advertisement()
    # A 13-byte name: 0x0E, complete local name, the name.
    assert heard(phone, "scan_rsp") == bytes([len(name) + 1, 0x09]) + name.encode()
    phone.scan(on=False)
    phone.connect()
    phone.wait("connected")
    wait_ble_field(board, "BLE:Ok")
    gatt = PeerGatt(board.ctl, "phone")
    guard = guard_handle(gatt)
    with pytest.raises(GattError) as refused:
        gatt.read(guard)
    assert refused.value.status == INSUFFICIENT_AUTHENTICATION
    phone.pair()
    assert phone.wait("paired")["code"] == 1
    assert gatt.read(guard) == b""
    keys = phone.bonds()
    assert len(keys) == 1
    return phone, gatt, keys, name


def test_discovery_then_a_bonded_reconnect(board):
    phone, _, keys, _ = discover_and_pair(board)
    decoded = tshark_lines(board)
    for field in ("BR/EDR Not Supported: true", "LE General Discoverable Mode: true", "Power Level (dBm): -20",
                  "16-bit Service Class UUIDs (incomplete)", "Company ID: For use in internal and interoperability tests",
                  "Device Name (shortened): ZINN"):
        assert field in decoded, decoded
    # Bonded now: after the phone leaves the board advertises privately at once.
    phone.scan()
    phone.disconnect()
    wait_ble_field(board, "BLE:Reconnecting")
    assert heard(phone, "adv") == PRIVATE_ADVERTISEMENT
    phone.scan(on=False)

    boot(board)
    assert only_blinks(board)
    wait_ble_field(board, "BLE:Reconnecting")
    phone = Peer.central(board.ctl, "phone", PHONE, bonds=keys)
    phone.scan()
    assert heard(phone, "adv") == PRIVATE_ADVERTISEMENT
    phone.scan(on=False)
    phone.connect()
    phone.wait("connected")
    phone.encrypt()
    phone.wait("encrypted")
    gatt = PeerGatt(board.ctl, "phone")
    assert gatt.read(guard_handle(gatt)) == b""
    assert not [e for e in phone.events() if e["what"] in ("paired", "pair_failed")]


def test_a_stranger_cannot_pair_outside_the_window(board):
    phone, _, _, _ = discover_and_pair(board)
    phone.disconnect()
    boot(board)
    wait_ble_field(board, "BLE:Reconnecting")
    stranger = Peer.central(board.ctl, "stranger", "C0:66:66:66:66:66")
    stranger.connect()
    stranger.wait("connected")
    stranger.pair()
    assert stranger.wait("pair_failed")["code"] == PAIRING_NOT_SUPPORTED
    assert stranger.bonds() == []
    gatt = PeerGatt(board.ctl, "stranger")
    with pytest.raises(GattError) as refused:
        gatt.read(guard_handle(gatt))
    assert refused.value.status == INSUFFICIENT_AUTHENTICATION


def test_a_program_still_bonds_on_its_own_advertising(board):
    enter_repl(board, "import _bleio", "a = _bleio.adapter")
    repl(board, "a.start_advertising(b'\\x02\\x01\\x06')")
    phone = Peer.central(board.ctl, "phone", PHONE)
    phone.connect()
    phone.wait("connected")
    phone.pair()
    assert phone.wait("paired")["code"] == 1
    assert len(phone.bonds()) == 1


def test_the_setting_turns_the_workflow_off(board):
    put_files(board, {"settings.toml": "ZINNWORTH_BLE_WORKFLOW = false\n"})
    board.ctl.call("button", when_led=BLUE, after_ms=200, hold_ms=100)
    boot(board)
    assert not blinks(board.frames(), BLUE)
    assert wait_ble_field(board, "BLE:.*") == "BLE:Off"
    enter_repl(board, "import _bleio, supervisor")
    assert repl(board, "supervisor.runtime.ble_workflow = True; print(supervisor.runtime.ble_workflow)") == \
        "False\r\n"
    assert repl(board, "print(_bleio.adapter.advertising)") == "False\r\n"


def test_a_button_held_from_before_boot_does_not_ask_for_discovery(board):
    put_files(board, NO_SAFE_MODE_WINDOW)
    board.button(True)
    boot(board)
    board.button(False)
    assert only_blinks(board), board.frames()
    assert wait_ble_field(board, "BLE:.*") == "BLE:Off"


# The longest name the adapter keeps (28 bytes) still goes whole into the scan response.
LONG_NAME = "the board on the workbench 1"


def test_a_reset_during_the_blink_asks_for_discovery(board):
    put_files(board, {"settings.toml": NO_SAFE_MODE_WINDOW["settings.toml"] + 'ZINNWORTH_BLE_NAME = "%s"\n' % LONG_NAME})
    board.ctl.call("led", clear=True)
    board.reset()
    board.wait_for_frame(BLUE)
    board.ctl.call("led", clear=True)
    boot(board)
    # The whole window solid blue, and the public advertisement.
    assert solid_second(board), board.frames()
    wait_ble_field(board, "BLE:the")
    assert "\U0001F40DBLE:%s Done 11.0.0-beta.0" % LONG_NAME in board.titles
    phone = Peer.central(board.ctl, "phone", PHONE)
    phone.scan()
    assert heard(phone, "adv") == public_advertisement()
    assert heard(phone, "scan_rsp") == bytes([29, 0x09]) + LONG_NAME.encode()
    # The request was used up: the next boot without a press has no workflow.
    boot(board)
    assert wait_ble_field(board, "BLE:.*") == "BLE:Off"


# Lets the watchdog reset the board once; after that reset it says what the workflow is.
WATCHDOG_RESET = """import microcontroller, supervisor, watchdog
if microcontroller.cpu.reset_reason != microcontroller.ResetReason.WATCHDOG:
    w = microcontroller.watchdog
    w.timeout = 1
    w.mode = watchdog.WatchDogMode.RESET
    while True:
        pass
print("after the watchdog", supervisor.runtime.ble_workflow)
"""


def test_no_workflow_after_a_watchdog_reset(board):
    put_files(board, NO_SAFE_MODE_WINDOW)
    phone, _, _, _ = discover_and_pair(board)
    phone.disconnect()
    wait_ble_field(board, "BLE:Reconnecting")
    board.put_files({"code.py": WATCHDOG_RESET})
    board.read_until(b"after the watchdog False\r\n")
    board.read_until(PROMPT)
    assert ble_field(board.titles[-1]) == "BLE:Off", board.titles
    # Bonded, yet neither window nor advertising that boot.
    assert not blinks(board.frames(), BLUE)
