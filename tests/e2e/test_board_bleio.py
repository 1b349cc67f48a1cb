"""_bleio on the simulated board as a program and the REPL use it: the
default name from the identity address, the name from settings.toml,
advertising and scanning from code.py, and what the end of the program
resets (advertising stopped, the scan results and connections forgotten)
while the adapter stays enabled for the REPL."""
import re

import pytest

from board_repl import enter_repl, repl
from sim_board import PROMPT, board_at_prompt

board = pytest.fixture(board_at_prompt, scope="module", name="board")

CODE = """import _bleio
a = _bleio.adapter
print(a.name, a.address)
a.start_advertising(b"\\x02\\x01\\x06\\x05\\x09tind", scan_response=b"\\x02\\x0a\\x00")
print(a.advertising, [e for e in a.start_scan(timeout=0.2, minimum_rssi=127)], a.connections)
"""


def test_default_name_and_the_program_end(board):
    board.put_files({"code.py": CODE}, remove=["settings.toml"])
    out = board.read_until(PROMPT).decode()
    name, address = re.search(r"output:\r\n(\S+) <Address ([0-9a-f:]{17})>\r\n", out).groups()
    octets = address.split(":")
    # The name ends with the address's byte 1 then byte 0 (printed last).
    assert name == "ZINNWORTH" + octets[4] + octets[5]
    assert "True [] ()\r\n" in out
    enter_repl(board, "import _bleio")
    assert repl(board, "a = _bleio.adapter; print(a.enabled, a.advertising, a.connections, a.name)") == \
        "True False () %s\r\n" % name
    assert repl(board, "a.start_advertising(b'\\x02\\x01\\x06'); print(a.advertising)") == "True\r\n"


def test_the_name_from_settings(board):
    board.put_files({"code.py": "import _bleio\nprint(repr(_bleio.adapter.name))\n",
                     "settings.toml": 'ZINNWORTH_BLE_NAME = "Plum pudding with a long name"\n'})
    out = board.read_until(PROMPT)
    assert b"output:\r\n'Plum pudding with a long nam'\r\n" in out
