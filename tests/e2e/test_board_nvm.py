"""microcontroller.nvm on the simulated board: bytes a program writes are
read back by the next program after a soft reboot, a reset and a power
cycle, and they sit in the internal flash file at the nvm partition's
address, where the chip keeps them."""
import os

from board_repl import enter_repl, repl
from sim_board import PROMPT, SimBoard

CODE = ("import microcontroller\n"
        "nvm = microcontroller.nvm\n"
        "print('nvm', bytes(nvm[0:6]), nvm[4095], nvm[4096], nvm[-1])\n")
NVM_OFFSET = 0xF6000


def code_output(out):
    return [line for line in out.decode().split("\r\n") if line.startswith("nvm ")]


def test_nvm_values_survive_soft_reboot_reset_and_power_cycle():
    board = SimBoard()
    try:
        board.read_until(PROMPT)
        board.put_files({"code.py": CODE})
        # A fresh partition is erased flash.
        assert code_output(board.read_until(PROMPT)) == ["nvm b'\\xff\\xff\\xff\\xff\\xff\\xff' 255 255 255"]
        enter_repl(board, "import microcontroller")
        repl(board, "microcontroller.nvm[0:6] = b'tindra'; microcontroller.nvm[4095:4097] = b'\\x01\\x02'; "
                    "microcontroller.nvm[-1] = 7")
        expected = ["nvm b'tindra' 1 2 7"]

        board.write(b"\x04")
        assert code_output(board.read_until(PROMPT)) == expected, "soft reboot"
        board.reset()
        assert code_output(board.read_until(PROMPT)) == expected, "reset"
        board.power(False)
        with open(os.path.join(board.state, "internal-flash.bin"), "rb") as f:
            f.seek(NVM_OFFSET)
            flash = f.read(8192)
        assert flash[0:6] == b"tindra" and flash[4095:4097] == b"\x01\x02" and flash[-1] == 7
        board.power(True)
        assert code_output(board.read_until(PROMPT)) == expected, "power cycle"
    finally:
        board.close()
