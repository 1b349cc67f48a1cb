// The line editor driven by key bytes. Besides the buffer, every case checks
// the screen: a small VT100 line model replays what the editor wrote, and the
// line it shows must be the prompt and the buffer's text.
#include <string>
#include <vector>

#include "console_fixture.h"
#include "py/state.h"
#include "py/vstr.h"
#include "shared/readline/readline.h"

namespace {

// The part of a VT100 terminal the editor drives: one line of cells.
struct screen_t {
    // Each cell holds one whole UTF-8 character, so "\xc3\xa9" is two bytes in one cell and col
    // counts characters, not bytes.
    std::vector<std::string> cells;
    size_t col = 0;
    std::vector<std::string> done;  // lines ended by CR LF

    std::string line() const {
        std::string s;
        for (const auto& c : cells) {
            s += c;
        }
        return s;
    }
    void put(const std::string& cell) {
        // The cursor moves right only by writing, so col stays at or below cells.size(). When
        // equal, the cell is appended; when lower, it is overwritten in place, as on a terminal.
        if (col == cells.size()) {
            cells.push_back(cell);
        } else {
            cells[col] = cell;
        }
        col++;
    }
    void feed(const std::string& out) {
        for (size_t i = 0; i < out.size(); i++) {
            unsigned char c = static_cast<unsigned char>(out[i]);
            // A backspace moves the cursor and erases nothing. A deleted character leaves the
            // model only when the editor overwrites it or sends an erase.
            if (c == '\b') {
                ASSERT_GT(col, 0u) << "cursor moved left of column 0";
                col--;
            } else if (c == '\r') {
                // If the CR is the last byte, out[i + 1] is the string's terminating zero, so the
                // check fails without reading out of bounds.
                ASSERT_EQ(out[i + 1], '\n');
                done.push_back(line());
                cells.clear();
                col = 0;
                i++;
            } else if (c == 0x1b) {
                // escape returns the index of the sequence's final byte, and the loop's i++ then
                // steps past it. For "\x1b[5D" at index 0 it returns 3, and reading goes on at 4.
                i = escape(out, i + 1);
            } else if ((c & 0xC0) == 0x80) {
                // A continuation byte joins the cell just left of the cursor and leaves col alone,
                // so a multi-byte character advances the cursor once, on its lead byte.
                ASSERT_GT(col, 0u);
                cells[col - 1] += static_cast<char>(c);
            } else {
                put(std::string(1, static_cast<char>(c)));
            }
        }
    }
    // The checks in here are EXPECT because ASSERT needs a function returning void, and the caller
    // needs the index back.
    size_t escape(const std::string& out, size_t i) {
        EXPECT_EQ(out[i], '[');
        size_t j = i + 1;
        std::string arg;
        while (j < out.size() && (isdigit(static_cast<unsigned char>(out[j])) || out[j] == ';')) {
            arg += out[j++];
        }
        char final = out[j];
        if (final == 'D') {
            // A sequence without a count moves by one column.
            size_t n = arg.empty() ? 1 : std::stoul(arg);
            EXPECT_GE(col, n);
            col -= n;
        } else if (final == 'K') {
            // Erases from the cursor to the end of the line. Since col is at most the size, this
            // only shortens the vector.
            cells.resize(col);
        } else if (final == 'H' || final == 'J') {
            // With a single line modelled, homing and clearing the screen come to the same thing:
            // an empty line with the cursor at column 0. Lines in done stay.
            cells.clear();
            col = 0;
        } else {
            ADD_FAILURE() << "unexpected sequence ESC [" << arg << final;
        }
        return j;
    }
};

class ReadlineTest : public ConsoleTest {
protected:
    vstr_t line;
    fake_channel_t* usb = nullptr;
    screen_t screen;

    // Tests also call this themselves for each table row, so it has to renew everything a row
    // touches: the channel, the buffer and the screen.
    void SetUp() override {
        ConsoleTest::SetUp();
        usb = &attach(serial_slot_t::usb_console);
        vstr_init(&line, 32);
        screen = screen_t{};
    }
    // Feeds keys to one line; answers what the editor answered (-1: still editing).
    int type(const std::string& keys, const char* prompt = ">>> ") {
        // The buffer is not reset here. Text already in it counts as the earlier lines of the
        // statement, which the continuation test relies on.
        readline_init(&line, prompt);
        return keys_only(keys);
    }
    // Goes on with the line in progress, without a new prompt. Output is replayed once after the
    // last key and then cleared, so the next call feeds only what is new.
    int keys_only(const std::string& keys) {
        int r = -1;
        // Taking the bytes as unsigned char passes those from 0x80 up as 128 to 255 and not as
        // negative values.
        for (unsigned char c : keys) {
            EXPECT_EQ(r, -1) << "keys after the line ended";
            r = readline_process_char(c);
        }
        screen.feed(usb->out);
        usb->out.clear();
        return r;
    }
    std::string text() { return std::string(vstr_str(&line), vstr_len(&line)); }
    std::string enter_line(const std::string& keys) {
        vstr_reset(&line);
        EXPECT_EQ(type(keys + "\r"), 0);
        return text();
    }
};

}  // namespace

TEST_F(ReadlineTest, EditingKeysChangeTheBufferAndTheScreenAlike) {
    // In the first row two lefts take the cursor from 3 to 1, so X lands between a and b. In
    // "a\xe2\x82\xacz" two lefts and one delete remove all three bytes of the middle character.
    // Literals such as "a\xc3" "b" are split because b is a hex digit and would otherwise be read
    // as part of the escape.
    struct {
        const char *keys, *buffer;
    } cases[] = {
        {"abc\x1b[D\x1b[DX", "aXbc"},
        {"abc\x01Z", "Zabc"},
        {"abc\x1b[HZ", "Zabc"},
        {"abc\x1bOHZ", "Zabc"},
        {"abc\x1b[1~Z", "Zabc"},
        {"abc\x1b[7~Z", "Zabc"},
        {"abc\x01\x05Z", "abcZ"},
        {"abc\x01\x1b[FZ", "abcZ"},
        {"abc\x01\x1bOFZ", "abcZ"},
        {"abc\x01\x1b[4~Z", "abcZ"},
        {"abc\x01\x1b[8~Z", "abcZ"},
        {"abc\x01\x1b[CZ", "aZbc"},
        {"abc\x1b[D\x1b[D\x1b[3~", "ac"},
        {"abc\x1b[3~", "abc"},
        {"ab\x08", "a"},
        {"ab\x7f\x7f\x7f", ""},
        {"a\xc3\xa9\x08", "a"},
        {"a\xe2\x82\xacz\x1b[D\x1b[D\x1b[3~", "az"},
        {"x\xc3\xa9\x01\x1b[3~", "\xc3\xa9"},
        {"\xc3\xa9x\x01\x1b[CZ", "\xc3\xa9Zx"},
        {"ab\x04\x02", "ab"},
        {"a\x07\x0b" "b", "ab"},
        {"a\x1b[Eb\x1b[Gc\x1b[5~d\x1bxe", "abcde"},
        {"abcdefgh\x01\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C\x08\x08", "abcfgh"},
        {"\x1b[D\x1b[D\x08x", "x"},
        // A character cut short by another key was never shown and is dropped.
        {"ab\xf0\x9f\x98\x1bOFz", "abz"},
        {"a\xc3" "b", "ab"},
        {"a\xe2\x82\x1b[DZ", "Za"},
        {"1\xc3\x08", ""},
    };
    for (const auto& c : cases) {
        SetUp();
        EXPECT_EQ(type(c.keys), -1) << c.keys;
        EXPECT_EQ(text(), c.buffer) << c.keys;
        // line() returns all the cells, so characters left behind to the right after a deletion
        // fail the comparison too.
        EXPECT_EQ(screen.line(), std::string(">>> ") + c.buffer) << c.keys;
    }
}

TEST_F(ReadlineTest, ControlKeysOnAnEmptyLineAreCommands) {
    // The editor returns the key's own code and ends the line. With text in the buffer, Ctrl-B and
    // Ctrl-D do not end it, as the row "ab\x04\x02" above shows.
    for (int code : {CHAR_CTRL_A, CHAR_CTRL_B, CHAR_CTRL_C, CHAR_CTRL_D, CHAR_CTRL_E}) {
        SetUp();
        EXPECT_EQ(type(std::string(1, static_cast<char>(code))), code);
    }
    SetUp();
    EXPECT_EQ(type("ab\x03"), CHAR_CTRL_C) << "Ctrl-C with text abandons the entry";
}

TEST_F(ReadlineTest, CrLfAndLfCrPairsEndOneLine) {
    struct {
        const char* keys;
        std::vector<std::string> lines;
    } cases[] = {
        {"ab\r\ncd\r", {"ab", "cd"}},
        {"ab\n\rcd\n", {"ab", "cd"}},
        {"ab\r\rcd\r", {"ab", "", "cd"}},
        {"ab\r\n\ncd\r", {"ab", "", "cd"}},
    };
    for (const auto& c : cases) {
        SetUp();
        std::vector<std::string> got;
        std::string keys = c.keys;
        size_t i = 0;
        while (i < keys.size()) {
            // The second byte of a pair arrives after this new start, so the editor has to
            // remember the last line end across readline_init. In "ab\r\n\ncd\r" the first \n is
            // swallowed and the second ends an empty line.
            vstr_reset(&line);
            readline_init(&line, ">>> ");
            int r = -1;
            while (r < 0 && i < keys.size()) {
                r = readline_process_char(static_cast<unsigned char>(keys[i++]));
            }
            // Running out of keys leaves r at -1, and such an unfinished line is not recorded.
            if (r == 0) {
                got.push_back(text());
            }
        }
        EXPECT_EQ(got, c.lines) << c.keys;
    }
}

// A reader after the editor (the raw REPL after input()) asks whether each
// next byte completes the Enter the editor took: only the other line-end
// byte, and only directly after it.
TEST_F(ReadlineTest, TheOtherHalfOfAnEnterIsKnownToTheNextReader) {
    struct {
        const char* ended_by;
        const char* next;
        std::vector<bool> dropped;
    } cases[] = {
        {"\r", "\nx", {true, false}},
        {"\n", "\r\n", {true, false}},
        {"\r", "\r\n", {false, false}},
        {"\r", "x\n", {false, false}},
    };
    for (const auto& c : cases) {
        SetUp();
        ASSERT_EQ(type(std::string("ab") + c.ended_by), 0);
        std::vector<bool> dropped;
        for (const char* p = c.next; *p != 0; p++) {
            // Asking also uses up the memory of the Enter: after "\r", the bytes "x\n" give false
            // twice, because x came between the two halves.
            dropped.push_back(readline_line_end_follows(*p));
        }
        EXPECT_EQ(dropped, c.dropped) << c.ended_by << c.next;
    }
}

TEST_F(ReadlineTest, HistoryRecallsNewestFirstAndKeepsEight) {
    // The repeated 9 and the empty line are not stored, so the eight entries are 9 down to 2. An
    // eighth Up reaches "2" and a ninth stays there.
    for (const char* l : {"1", "2", "3", "4", "5", "6", "7", "8", "9", "9", ""}) {
        enter_line(l);
    }
    struct {
        const char *keys, *buffer;
    } cases[] = {
        {"\x1b[A", "9"},
        {"\x1b[A\x1b[A", "8"},
        {"\x1b[A\x1b[A\x1b[B", "9"},
        {"\x1b[A\x1b[B", ""},
        {"\x1b[B", ""},
        {"\x1b[A\x1b[A\x1b[A\x1b[A\x1b[A\x1b[A\x1b[A\x1b[A", "2"},
        {"\x1b[A\x1b[A\x1b[A\x1b[A\x1b[A\x1b[A\x1b[A\x1b[A\x1b[A", "2"},
        {"abcdef\x1b[A", "9"},
    };
    for (const auto& c : cases) {
        // Only the buffer and screen are renewed, so that all rows share the history entered
        // above.
        vstr_reset(&line);
        screen = screen_t{};
        EXPECT_EQ(type(c.keys), -1);
        EXPECT_EQ(text(), c.buffer) << c.keys;
        EXPECT_EQ(screen.line(), std::string(">>> ") + c.buffer) << c.keys;
    }
    // Index 0 is the newest entry and 7 the oldest. The std::string makes this compare text, not
    // pointers.
    EXPECT_EQ(QX_STATE_VM(readline_hist)[7], std::string("2"));
    readline_init0();
    vstr_reset(&line);
    type("\x1b[A");
    EXPECT_EQ(text(), "");
}

TEST_F(ReadlineTest, ContinuationLinesAreIndentedAfterTheStatementSoFar) {
    // The indent repeats that of the line before, with four more spaces after a colon, and stops
    // after two blank lines. As first key, backspace removes the whole indent, a space replaces it
    // with one space, and a tab leaves it at four.
    struct {
        const char *before, *keys, *buffer;
    } cases[] = {
        {"if 1:\n", "", "if 1:\n    "},
        {"if 1:\n", "\x08", "if 1:\n"},
        {"if 1:\n", " ", "if 1:\n "},
        {"if 1:\n", "\t", "if 1:\n    "},
        {"if 1:\n", "x", "if 1:\n    x"},
        {"if 1:\n    x = 1\n", "", "if 1:\n    x = 1\n    "},
        {"if 1:\n    if 2:\n", "", "if 1:\n    if 2:\n        "},
        {"if 1:\n    x\n    \n", "", "if 1:\n    x\n    \n    "},
        {"if 1:\n    x\n    \n    \n", "", "if 1:\n    x\n    \n    \n"},
        {"x = (1,\n", "", "x = (1,\n"},
    };
    for (const auto& c : cases) {
        SetUp();
        type("");  // the statement starts on an empty buffer
        vstr_add_str(&line, c.before);
        // The first type call already put a prompt on the screen, so the model starts afresh for
        // the continuation prompt.
        screen = screen_t{};
        EXPECT_EQ(type(c.keys, "... "), -1);
        EXPECT_EQ(text(), c.buffer) << c.before << "+" << c.keys;
        std::string shown = c.buffer;
        // The buffer holds the whole statement, but the editor draws only the part after the last
        // line feed.
        shown = shown.substr(shown.rfind('\n') + 1);
        EXPECT_EQ(screen.line(), "... " + shown) << c.before << "+" << c.keys;
    }
}

TEST_F(ReadlineTest, TabIndentsAfterSpaceElseCompletes) {
    // A completion of 5 goes with the five characters "port " added after "im". In the last row
    // they go in at the cursor, and the x behind them is redrawn.
    struct {
        size_t completion;
        const char *keys, *buffer;
    } cases[] = {
        {0, "x \t", "x     "},
        {0, "im\t", "im"},
        {5, "im\t", "import "},
        {5, "imx\x1b[D\t", "import x"},
    };
    for (const auto& c : cases) {
        SetUp();
        tn_test_completion = c.completion;
        EXPECT_EQ(type(c.keys), -1);
        EXPECT_EQ(text(), c.buffer) << c.keys;
        EXPECT_EQ(screen.line(), std::string(">>> ") + c.buffer) << c.keys;
    }
}

TEST_F(ReadlineTest, ScreenDetails) {
    type("a\xc3");
    EXPECT_EQ(screen.line(), ">>> a") << "half a character is not shown";
    keys_only("\xa9");
    EXPECT_EQ(screen.line(), ">>> a\xc3\xa9");

    SetUp();
    // The keys go in directly because type would clear usb->out, and this case looks at the raw
    // bytes.
    readline_init(&line, ">>> ");
    for (char c : std::string("abcd\x01")) {
        readline_process_char(c);
    }
    EXPECT_EQ(usb->out.substr(usb->out.size() - 4), "\b\b\b\b");
    usb->out.clear();
    for (char c : std::string("\x05" "e\x01")) {
        readline_process_char(c);
    }
    // Four columns left are sent as four backspaces. For five, the escape sequence is shorter, at
    // four bytes against five.
    EXPECT_EQ(usb->out.substr(usb->out.size() - 4), "\x1b[5D");

    SetUp();
    type("ab\x0c");
    EXPECT_EQ(screen.line(), ">>> ab") << "Ctrl-L redraws prompt and line on a cleared screen";
}
