"""The friendly REPL as a person at a terminal sees it: exact bytes on a pseudo-terminal."""
import re
import signal
import termios

import pytest

from terminal import Terminal, banner

PROMPT = b">>> "


@pytest.fixture
def term():
    t = Terminal()
    t.start_friendly()
    yield t
    t.close()


def enter(term, line):
    """Types a line that the editor echoes unchanged, and Enter."""
    term.type(line + "\r")
    term.expect(line.encode() + b"\r\n")


@pytest.mark.parametrize("line, output", [
    ("1 + 2", b"3\r\n"),
    ("None", b""),
    ("print('a\\nb')", b"a\r\nb\r\n"),
    ("'é' * 2", "'éé'\r\n".encode()),
    ("1/0", b'Traceback (most recent call last):\r\n  File "<stdin>", line 1, in <module>\r\n'
            b"ZeroDivisionError: division by zero\r\n"),
    # A runtime property that raises keeps its name out of dir() instead of escaping.
    ("import supervisor; [n in dir(supervisor.runtime) for n in ('autoreload', 'safe_mode_reason')]",
     b"[True, False]\r\n"),
])
def test_expression_results(term, line, output):
    enter(term, line)
    term.expect(output + PROMPT)


def test_underscore_holds_the_last_value_but_not_none(term):
    for line, output in [("6 * 7", b"42\r\n"), ("None", b""), ("_", b"42\r\n")]:
        enter(term, line)
        term.expect(output + PROMPT)


def test_continuation_with_auto_indent_and_backspace_out_of_it(term):
    enter(term, "if 1:")
    term.expect(b"... " + b"    ")
    term.type("print('in')\r")
    term.expect(b"print('in')\r\n... " + b"    ")
    # One Backspace takes the whole indent back; an empty line ends the block.
    term.type("\x7f")
    term.expect(b"\b\b\b\b\x1b[K")
    term.type("\r")
    term.expect(b"\r\nin\r\n" + PROMPT)


def test_blank_lines_after_an_indented_line_end_the_block(term):
    enter(term, "for i in range(2):")
    term.expect(b"...     ")
    term.type("print(i)\r")
    term.expect(b"print(i)\r\n...     ")
    # A line of only the inserted indent keeps the level once, then stops indenting.
    term.type("\r")
    term.expect(b"\r\n...     ")
    term.type("\r")
    term.expect(b"\r\n... ")
    term.type("\r")
    term.expect(b"\r\n0\r\n1\r\n" + PROMPT)


def test_space_after_auto_indent_replaces_it_with_one_space(term):
    enter(term, "if 1:")
    term.expect(b"...     ")
    term.type(" ")
    term.expect(b"\b\b\b\x1b[K")
    term.type("pass\r")
    term.expect(b"pass\r\n... ")


def test_history_recall_with_the_arrow_keys(term):
    enter(term, "x = 41")
    term.expect(PROMPT)
    enter(term, "x + 1")
    term.expect(b"42\r\n" + PROMPT)
    term.type("\x1b[A")
    term.expect(b"x + 1")
    term.type("\x1b[A")
    term.expect(b"\x1b[5Dx = 41")
    term.type("\x1b[B")
    term.expect(b"\x1b[6D\x1b[Kx + 1")
    term.type("\x1b[B")
    term.expect(b"\x1b[5D\x1b[K")
    term.type("\x1b[A\x1b[A\r")
    term.expect(b"x + 1\x1b[5Dx = 41\r\n" + PROMPT)
    # Repeating the newest entry stored no second copy: one step up is still "x = 41",
    # the next is "x + 1".
    term.type("\x1b[A\x1b[A")
    term.expect(b"x = 41\x1b[6D\x1b[Kx + 1")


def test_editing_in_the_middle_of_a_line(term):
    term.type("print(13)")
    term.expect(b"print(13)")
    term.type("\x1b[D\x1b[D")
    term.expect(b"\b\b")
    term.type("2")
    term.expect(b"23)\b\b")
    # Home, delete under the cursor, then put the character back.
    term.type("\x01\x1b[3~")
    term.expect(b"\x1b[8D\x1b[Krint(123)\x1b[9D")
    term.type("p\x1b[F\r")
    term.expect(b"print(123)\x1b[9Drint(123)\r\n123\r\n" + PROMPT)


def test_ctrl_c_at_the_prompt_abandons_the_line(term):
    term.type("\x03")
    term.expect(b"\r\n" + PROMPT)
    term.type("abc\x03")
    term.expect(b"abc\r\n" + PROMPT)
    enter(term, "if 1:")
    term.expect(b"...     ")
    term.type("\x03")
    term.expect(b"\r\n" + PROMPT)


def test_ctrl_c_stops_a_running_loop(term):
    term.type("n = 0\r")
    term.expect(b"n = 0\r\n" + PROMPT)
    term.type("while True:\r")
    term.expect(b"while True:\r\n...     ")
    term.type("if n == 0: print('running')\r")
    term.expect(b"if n == 0: print('running')\r\n...     ")
    term.type("n += 1\r\x7f\r")
    term.expect(b"n += 1\r\n...     \b\b\b\b\x1b[K\r\n")
    term.expect(b"running\r\n")
    term.type("\x03")
    out = term.read_until(PROMPT)
    assert re.fullmatch(rb'Traceback \(most recent call last\):\r\n  File "<stdin>", line [23], in <module>\r\n'
                        rb"KeyboardInterrupt: \r\n>>> ", out), out
    enter(term, "n > 0")
    term.expect(b"True\r\n" + PROMPT)


def test_ctrl_d_on_an_empty_line_ends_the_process_and_restores_the_terminal(term):
    term.type("x\x04")
    term.expect(b"x")  # ignored with text on the line
    term.type("\x7f")
    term.expect(b"\b\x1b[K")
    assert term.settings() != term.cooked, "the terminal is in raw mode while the REPL runs"
    term.type("\x04")
    term.expect(b"\r\n")
    assert term.wait() == 0
    assert term.settings() == term.cooked


def test_sigterm_restores_the_terminal(term):
    assert term.settings() != term.cooked
    term.proc.send_signal(signal.SIGTERM)
    assert term.wait() == -signal.SIGTERM
    assert term.settings() == term.cooked


def test_sys_exit_ends_the_process_with_its_status(term):
    enter(term, "import sys; sys.exit(3)")
    assert term.wait() == 3
    assert term.settings() == term.cooked


def test_paste_mode(term):
    term.type("\x05")
    term.expect(b"\r\npaste mode; Ctrl-C to cancel, Ctrl-D to finish\r\n=== ")
    term.type("def f():\r    return 7\r\rprint(f())\r")
    term.expect(b"def f():\r\n===     return 7\r\n=== \r\n=== print(f())\r\n=== ")
    term.type("\x04")
    term.expect(b"\r\n7\r\n" + PROMPT)
    # Ctrl-C drops the paste unrun.
    term.type("\x05")
    term.expect(b"\r\npaste mode; Ctrl-C to cancel, Ctrl-D to finish\r\n=== ")
    term.type("print('never')\x03")
    term.expect(b"print('never')\r\n" + PROMPT)


def test_ctrl_b_shows_the_banner_again(term):
    term.type("\x02")
    term.expect(b"\r\n\r\n" + banner() + b"\r\n" + PROMPT)


def test_ctrl_a_enters_the_raw_repl_and_ctrl_b_leaves_it(term):
    term.type("\x01")
    term.expect(b"\r\nraw REPL; CTRL-B to exit\r\n>")
    term.type("print(5)\x04")
    term.expect(b"OK5\r\n\x04\x04>")
    term.type("\x02")
    term.expect(b"\r\n\r\n" + banner() + b"\r\n" + PROMPT)


def test_help_text(term):
    enter(term, "help()")
    term.expect(b"Welcome to Brindlex Tindral 11.0.0-beta.0!\r\n\r\n"
                b"Visit https://brindlex.org/tindral to learn more.\r\n\r\n"
                b'To list built-in modules type `help("modules")`.\r\n' + PROMPT)


def test_input_reads_a_line_with_the_editor(term):
    enter(term, "s = input('name? ')")
    term.expect(b"name? ")
    term.type("Ada\x1b[DX\r")
    term.expect(b"Ada\bXa\b\r\n")
    term.expect(PROMPT)
    enter(term, "s")
    term.expect(b"'AdXa'\r\n" + PROMPT)
    # Ctrl-D on the empty line is EOFError, Ctrl-C a KeyboardInterrupt.
    enter(term, "input()")
    term.type("\x04")
    assert term.read_until(PROMPT).endswith(b"EOFError: \r\n" + PROMPT)
    enter(term, "input()")
    term.type("\x03")
    assert term.read_until(PROMPT).endswith(b"KeyboardInterrupt: \r\n" + PROMPT)


def test_tab_completes_names(term):
    term.type("imp\t")
    term.expect(b"import ")
    term.type("sy\t")
    term.expect(b"sys")
    term.type("\r")
    term.expect(b"\r\n" + PROMPT)
    term.type("sys.imp\t\r")
    term.expect(b"sys.implementation\r\n")
    assert term.read_until(PROMPT).startswith(b"(name='tindral'")


def test_help_modules_lists_importable_modules_and_ends_its_line(term):
    enter(term, 'help("modules")')
    out = term.read_until(b"Plus any modules on the filesystem\r\n")
    # The prompt starts a fresh line on a raw terminal.
    term.expect(PROMPT)
    rows = out.split(b"\r\n")[:-2]
    names = [n.decode() for row in rows for n in row.split()]
    columns = [[row.split()[c] for row in rows if len(row.split()) > c] for c in range(4)]
    assert [n.decode() for col in columns for n in col] == sorted(names)
    for name in names:
        enter(term, f"import {name}")
        term.expect(PROMPT)


def test_help_of_an_object_names_its_type_and_members(term):
    enter(term, "import sys")
    term.expect(PROMPT)
    enter(term, "help(sys)")
    out = term.read_until(PROMPT)
    lines = out.split(b"\r\n")
    assert lines[0] == b"object <module 'sys'> is of type module"
    assert b"  platform -- Zephyr" in lines and b"  __name__ -- sys" in lines
    enter(term, "help([])")
    lines = term.read_until(PROMPT).split(b"\r\n")
    assert lines[0] == b"object [] is of type list"
    members = {line.split(b" -- ")[0].strip() for line in lines[1:-1]}
    assert {b"append", b"pop", b"sort"} <= members


@pytest.mark.parametrize("keys, screen", [
    # CR LF (and LF CR) ends one line, not two; a bare LF is Enter too.
    ("1\r\n", b"1\r\n1\r\n" + PROMPT),
    ("2\n\r", b"2\r\n2\r\n" + PROMPT),
    ("3\n", b"3\r\n3\r\n" + PROMPT),
    # A two-byte character shows only once complete; Backspace removes both bytes.
    ("'\xc3", b"'"),
    ("'\xc3\xa9\x7f'\r", "'é\b\x1b[K'\r\n''\r\n".encode() + PROMPT),
    # Tab after white space indents by four.
    ("x = \t5\r", b"x =     5\r\n" + PROMPT),
    # Ctrl-L clears the screen and redraws the prompt and the line.
    ("ab\x0c", b"ab\x1b[;H\x1b[2J>>> ab"),
])
def test_keys_on_the_line(term, keys, screen):
    term.type(keys.encode("latin-1"))
    term.expect(screen)


def test_history_keeps_the_eight_newest_lines(term):
    for i in range(9):
        enter(term, f"{i}")
        term.expect(f"{i}\r\n".encode() + PROMPT)
    term.type("\x1b[A" * 9)
    seen = term.read_until(b"1")
    assert seen.endswith(b"\b1") and b"0" not in seen
    term.type("\r")
    term.expect(b"\r\n1\r\n" + PROMPT)


def test_tab_lists_candidates_and_redraws_the_line(term):
    enter(term, "import sys")
    term.expect(PROMPT)
    term.type("sys.ex\t")
    term.expect(b"sys.exit")
    term.type("\x7f" * 4)
    term.expect(b"\b\x1b[K" * 4)
    term.type("\t")
    out = term.read_until(b">>> sys.")
    assert b"platform" in out and b"version" in out


def test_ctrl_d_on_a_continuation_line_runs_what_was_typed(term):
    enter(term, "x = [1,")
    term.expect(b"... ")
    enter(term, "2")
    term.expect(b"... ")
    term.type("]\r")
    term.expect(b"]\r\n" + PROMPT)
    enter(term, "print(x,")
    term.expect(b"... ")
    term.type("\x04")
    assert term.read_until(PROMPT).endswith(b"SyntaxError: invalid syntax\r\n" + PROMPT)
    enter(term, "for i in range(2): print(i)")
    term.expect(b"... ")
    term.type("\x04")
    term.expect(b"0\r\n1\r\n" + PROMPT)
