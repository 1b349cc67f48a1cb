"""The air's control commands on a running board, as tools/tindral_ble.py
drives them: peers come and go, bad requests get clear errors, the wire log
and the settings file live in the state directory (outside the drive), and
the wire log reads in tshark. What the firmware does over the air is the
_bleio module's tests'."""
import os
import shutil
import subprocess

import pytest

from sim_board import board_at_prompt
from tindral_ble import Peer
from tindral_control import ControlError

board = pytest.fixture(board_at_prompt, name="board")


def test_peers_are_added_and_removed(board):
    phone = Peer.central(board.ctl, "phone", "C0:11:22:33:44:55", mtu=185)
    tag = Peer.peripheral(board.ctl, "tag", "C0:AA:BB:CC:DD:EE",
                          bonds=[{"address": "C1:02:03:04:05:06", "key": "00" * 16}])
    assert tag.bonds() == [{"address": "C1:02:03:04:05:06", "address_type": "random", "key": "00" * 16}]
    tag.advertise("0201060309414243")
    phone.scan()
    assert phone.link() is None
    board.ctl.call("ble_peer_remove", name="phone")
    with pytest.raises(ControlError, match="no such peer"):
        phone.scan()


@pytest.mark.parametrize("request_, error", [
    ({"name": "x", "role": "central", "address": "C0:11:22:33:44"}, "bad address"),
    ({"name": "x", "role": "observer", "address": "C0:11:22:33:44:55"}, "bad role"),
    ({"name": "x", "role": "central", "address": "C0:11:22:33:44:55", "pairing": "maybe"}, "bad pairing"),
    ({"name": "x", "role": "central", "address": "C0:11:22:33:44:55",
      "bonds": [{"address": "C0:11:22:33:44:56", "key": "0011"}]}, "bad key"),
    ({"name": "", "role": "central", "address": "C0:11:22:33:44:55"}, "not for this peer"),
])
def test_bad_peers_are_refused(board, request_, error):
    with pytest.raises(ControlError, match=error):
        board.ctl.call("ble_peer_add", **request_)


def test_what_a_peer_cannot_do_is_refused(board):
    phone = Peer.central(board.ctl, "phone", "C0:11:22:33:44:55")
    with pytest.raises(ControlError, match="a peer of that name exists"):
        Peer.central(board.ctl, "phone", "C0:11:22:33:44:56")
    with pytest.raises(ControlError, match="not for this peer"):
        phone.advertise("020106")  # a central does not advertise
    with pytest.raises(ControlError, match="the peer has no link"):
        phone.disconnect()
    with pytest.raises(ControlError, match="bad data"):
        board.ctl.call("ble_peer_advertise", name="phone", on=True, data="0g")


def test_the_wire_log_and_settings_live_in_the_state_directory(board):
    air = board.ctl.call("ble_air")
    assert air["links"] == 0 and air["board_pool_used"] == 0
    assert air["settings"] == os.path.join(board.state, "bt-settings.bin")
    assert air["btsnoop"] == os.path.join(board.state, "bt-air.btsnoop")
    if shutil.which("tshark") is None:
        pytest.skip("tshark is not installed (tools/install-deps)")
    out = subprocess.run(["tshark", "-r", air["btsnoop"]], capture_output=True, text=True, timeout=60)
    assert out.returncode == 0, out.stderr
