/*
 * The line editor.
 *
 * One static record describes the line being edited; the buffer belongs to
 * the caller and the editor never touches bytes before orig_line_len. The
 * screen is kept in step with the buffer by one redraw: after any edit it
 * writes from the cursor to the end and walks the terminal cursor back, so
 * the terminal's column always matches cursor_pos counted in characters.
 * History copies live in the collected heap, rooted in the interpreter
 * state, so they last for one VM. A line the heap cannot hold any longer
 * takes no more keys; its Enter drops it and raises the MemoryError, so
 * the rest of a long paste is never taken for a line of its own.
 */
#include "shared/readline/readline.h"

#include <cstring>

#include "py/misc.h"
#include "py/print.h"
#include "py/repl.h"
#include "py/state.h"
#include "supervisor/shared/serial.h"

namespace {

// Takes terminal bytes one at a time and turns them into edits, cursor moves or the end of the
// line. readline_init binds the caller's buffer to the static record, after which
// readline_process_char hands a byte to escape when a key sequence is open and to plain otherwise.
// Edits change the buffer first and then call redraw with the character count from before the
// edit. A result of -1 means more input is needed; zero or above ends the line. readline_init0
// must have cleared the history slots before the first line is edited.
enum : uint8_t {
    ESEQ_NONE,
    ESEQ_ESC,
    ESEQ_ESC_BRACKET,
    ESEQ_ESC_BRACKET_DIGIT,
    ESEQ_ESC_O,
};
// ENABLED is set by an init on an empty buffer and stays set for the continuation lines that
// follow. JUST_ADDED marks a fresh indent, and while it is set plain treats a space or tab
// specially.
enum : uint8_t {
    AUTO_INDENT_ENABLED = 0x01,
    AUTO_INDENT_JUST_ADDED = 0x02,
};
constexpr int hist_slots = static_cast<int>(QX_READLINE_HIST_SIZE);
constexpr size_t indent_width = 4;

// Offsets are bytes from the start of the buffer, not columns. hist_cur is -1 while the line is
// not taken from history, and utf8_cont_chars counts the continuation bytes already stored for a
// pending character.
struct readline_t {
    vstr_t* line;
    size_t orig_line_len;
    uint8_t escape_seq;
    int hist_cur;
    size_t cursor_pos;
    uint8_t utf8_cont_chars;
    bool utf8_pending;  // the byte at cursor_pos starts a character still being typed
    char escape_seq_buf;
    // The CR or LF that ended the last line, or 0. readline_init leaves it alone, because the LF
    // of a CR LF pair arrives when the next line is already being read.
    char last_nl;
    uint8_t auto_indent_state;
    const char* prompt;
    size_t overflow_wanted;  // the size the line failed to grow to; 0 while it fits
};

readline_t rl;

const char** history() {
    return QX_STATE_VM(readline_hist);
}

char* buf() {
    return vstr_str(rl.line);
}

size_t len() {
    return vstr_len(rl.line);
}

bool is_continuation(char c) {
    return (static_cast<uint8_t>(c) & 0xC0) == 0x80;
}

// Cursor steps go by whole characters, so the cursor never lands inside one.
size_t char_start(size_t pos) {
    // The caller ensures that pos lies past orig_line_len, since at 0 the subtraction would wrap.
    // With the bytes C3 A9 at offsets 0 and 1, pos 2 steps to 1, finds a continuation byte and
    // ends at 0.
    size_t start = pos - 1;
    while (start > rl.orig_line_len && is_continuation(buf()[start])) {
        start--;
    }
    return start;
}

size_t char_end(size_t pos) {
    size_t end = pos + 1;
    while (end < len() && is_continuation(buf()[end])) {
        end++;
    }
    return end;
}

size_t chars_in(size_t from, size_t to) {
    size_t n = 0;
    for (size_t i = from; i < to; i++) {
        n += is_continuation(buf()[i]) ? 0 : 1;
    }
    return n;
}

void write_bytes(const char* s, size_t n) {
    qx_hal_stdout_tx_strn(s, n);
}

// Expects the terminal's cursor to stand at cursor_pos; step is the number of bytes to move past
// afterwards. With "ac", the cursor at 1 and "b" just inserted, it writes "bc", goes back one
// column and leaves cursor_pos at 2.
void redraw(size_t chars_before, size_t step) {
    // When the line has lost characters the new tail does not cover the old one, so the rest of
    // the row is erased first.
    if (chars_in(0, len()) < chars_before) {
        qx_hal_stdout_tx_str("\x1b[K");
    }
    write_bytes(buf() + rl.cursor_pos, len() - rl.cursor_pos);
    qx_hal_move_cursor_back(chars_in(rl.cursor_pos + step, len()));
    rl.cursor_pos += step;
    rl.auto_indent_state &= ~AUTO_INDENT_JUST_ADDED;
}

// Room for n more bytes; false, and the line marked as overflowed, when the heap has none.
bool room(size_t n) {
    // After a first failure no growth is tried again, so the recorded size stays that of the
    // request that failed and no later byte is stored after a gap.
    if (rl.overflow_wanted == 0 && vstr_room_maybe(rl.line, n)) {
        return true;
    }
    if (rl.overflow_wanted == 0) {
        rl.overflow_wanted = len() + n;
    }
    return false;
}

bool insert(const char* s, size_t n) {
    if (!room(n)) {
        return false;
    }
    vstr_ins_blank_bytes(rl.line, rl.cursor_pos, n);
    // buf() is read again here because growing may have moved the bytes. Neither cursor_pos nor
    // the screen changes in this method; the caller passes n to redraw as the step.
    memcpy(buf() + rl.cursor_pos, s, n);
    return true;
}

void go_home() {
    qx_hal_move_cursor_back(chars_in(rl.orig_line_len, rl.cursor_pos));
    rl.cursor_pos = rl.orig_line_len;
}

void go_end() {
    write_bytes(buf() + rl.cursor_pos, len() - rl.cursor_pos);
    rl.cursor_pos = len();
}

// Deletes n bytes at the cursor and redraws.
void delete_at_cursor(size_t n, size_t chars_before) {
    vstr_cut_out_bytes(rl.line, rl.cursor_pos, n);
    redraw(chars_before, 0);
}

void delete_before_cursor(size_t n, size_t chars_before) {
    // The columns are counted before the cut, while the bytes are still there; a two-byte
    // character moves the terminal back by one.
    size_t columns = chars_in(rl.cursor_pos - n, rl.cursor_pos);
    rl.cursor_pos -= n;
    qx_hal_move_cursor_back(columns);
    delete_at_cursor(n, chars_before);
}

void replace_line(const char* text, size_t chars_before) {
    go_home();
    // The old text is cut before room is asked for, so its space can serve the new text. If that
    // still fails, nothing is redrawn and the line counts as overflowed.
    vstr_cut_tail_bytes(rl.line, len() - rl.orig_line_len);
    size_t n = strlen(text);
    if (!room(n)) {
        return;
    }
    vstr_add_strn(rl.line, text, n);
    redraw(chars_before, n);
}

bool only_spaces(size_t from, size_t to) {
    for (size_t i = from; i < to; i++) {
        if (buf()[i] != ' ') {
            return false;
        }
    }
    return true;
}

void backspace(size_t chars_before) {
    if (rl.cursor_pos <= rl.orig_line_len) {
        return;
    }
    // Removes a whole indent step when only spaces of this line precede the cursor. With six
    // spaces the first backspace leaves two, and the next ones remove one each.
    if (rl.cursor_pos - rl.orig_line_len >= indent_width && only_spaces(rl.orig_line_len, rl.cursor_pos)) {
        delete_before_cursor(indent_width, chars_before);
        return;
    }
    delete_before_cursor(rl.cursor_pos - char_start(rl.cursor_pos), chars_before);
}

void delete_under_cursor(size_t chars_before) {
    if (rl.cursor_pos >= len()) {
        return;
    }
    delete_at_cursor(char_end(rl.cursor_pos) - rl.cursor_pos, chars_before);
}

void tab(size_t chars_before) {
    // A tab after white space indents, elsewhere it completes a name. At the start of a
    // continuation line the byte before the cursor is the held LF, so a tab indents there too.
    if (len() > 0 && rl.cursor_pos > 0 && strchr(" \t\n\r", buf()[rl.cursor_pos - 1]) != nullptr) {
        if (insert("    ", indent_width)) {
            redraw(chars_before, indent_width);
        }
        return;
    }
    const char* completion = nullptr;
    size_t n = qx_repl_autocomplete(buf() + rl.orig_line_len, rl.cursor_pos - rl.orig_line_len, &qx_plat_print,
                                    &completion);
    if (n == 0) {
        return;
    }
    // The candidates have been printed over the input row, so the prompt and the text up to the
    // cursor are written afresh and redraw adds the rest.
    if (n == SIZE_MAX) {
        qx_hal_stdout_tx_str(rl.prompt);
        write_bytes(buf() + rl.orig_line_len, rl.cursor_pos - rl.orig_line_len);
        redraw(chars_before, 0);
        return;
    }
    if (insert(completion, n)) {
        redraw(chars_before, n);
    }
}

// The continuation bytes to expect: C3 gives 1, E2 gives 2, F0 gives 3. printable marks only C0 to
// F7 as leads, so lower values do not get here.
size_t utf8_continuations(uint8_t lead) {
    return lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
}

void printable(uint8_t c, size_t chars_before) {
    if (!room(1)) {
        return;
    }
    if (rl.utf8_pending && is_continuation(static_cast<char>(c))) {
        rl.utf8_cont_chars++;
        // The cursor rests on the lead byte until the character is complete, so it is moved just
        // for the insert and then put back. For C3 A9 the second byte goes in at offset 1 from the
        // lead, and redraw then shows both and steps by 2.
        size_t at = rl.cursor_pos;
        rl.cursor_pos += rl.utf8_cont_chars;
        insert(reinterpret_cast<const char*>(&c), 1);
        rl.cursor_pos = at;
        size_t wanted = utf8_continuations(static_cast<uint8_t>(buf()[at]));
        if (rl.utf8_cont_chars == wanted) {
            rl.utf8_pending = false;
            redraw(chars_before, wanted + 1);
        }
        return;
    }
    insert(reinterpret_cast<const char*>(&c), 1);
    if (c >= 0xC0 && c <= 0xF7) {
        rl.utf8_pending = true;
        rl.utf8_cont_chars = 0;
        return;
    }
    redraw(chars_before, 1);
}

// A character cut short by any other byte was never shown: it is dropped,
// so the line stays valid UTF-8 and the cursor where the screen has it.
void drop_pending_char() {
    vstr_cut_out_bytes(rl.line, rl.cursor_pos, rl.utf8_cont_chars + 1u);
    rl.utf8_pending = false;
}

[[noreturn]] void drop_overflowed_line() {
    // The size is saved before the mark is cleared. The tail is cut and the buffer shrunk before
    // raising, which gives memory back; what the buffer held before this line is kept.
    size_t wanted = rl.overflow_wanted;
    rl.overflow_wanted = 0;
    vstr_cut_tail_bytes(rl.line, len() - rl.orig_line_len);
    vstr_fit(rl.line);
    m_malloc_fail(wanted);
}

int enter(char c) {
    // For CR LF the CR enters the line, then the LF differs from last_nl, is swallowed and clears
    // it. Two CRs in a row are two Enters, because the bytes match.
    if (rl.last_nl != 0 && rl.last_nl != c) {
        rl.last_nl = 0;
        return -1;
    }
    rl.last_nl = c;
    qx_hal_stdout_tx_str("\r\n");
    // This byte is for the terminating NUL that the history call needs. An overflowed line fails
    // here too, since room keeps refusing once the mark is set.
    if (!room(1)) {
        drop_overflowed_line();
    }
    readline_push_history(vstr_null_terminated_str(rl.line) + rl.orig_line_len);
    return 0;
}

void clear_screen(size_t chars_before) {
    qx_hal_stdout_tx_str("\x1b[;H\x1b[2J");
    qx_hal_stdout_tx_str(rl.prompt);
    write_bytes(buf() + rl.orig_line_len, rl.cursor_pos - rl.orig_line_len);
    redraw(chars_before, 0);
}

// Ctrl-A..Ctrl-E with text on the line.
int control_with_text(int c) {
    switch (c) {
        case CHAR_CTRL_A:
            go_home();
            return -1;
        case CHAR_CTRL_C:
            return CHAR_CTRL_C;
        case CHAR_CTRL_E:
            go_end();
            return -1;
        default:
            return -1;
    }
}

int plain(int c, size_t chars_before) {
    if (c != '\r' && c != '\n') {
        rl.last_nl = 0;
    }
    if (c >= CHAR_CTRL_A && c <= CHAR_CTRL_E) {
        // An automatic indent counts as text, so Ctrl-D on a freshly indented line is ignored
        // until the indent is deleted.
        return len() == rl.orig_line_len ? c : control_with_text(c);
    }
    switch (c) {
        case 12:
            clear_screen(chars_before);
            return -1;
        case '\r':
        case '\n':
            return enter(static_cast<char>(c));
        case 27:
            rl.escape_seq = ESEQ_ESC;
            return -1;
        case 8:
        case 127:
            backspace(chars_before);
            return -1;
        default:
            break;
    }
    // Lets pasted code bring its own indent. With one level added, the first space cuts the four
    // to one, the redraw clears the mark and three more spaces make four again. A tab is dropped,
    // as the indent already stands in its place.
    if ((rl.auto_indent_state & AUTO_INDENT_JUST_ADDED) != 0 && (c == '\t' || c == ' ')) {
        if (c == ' ') {
            delete_before_cursor(indent_width - 1, chars_before);
        }
        return -1;
    }
    if (c == '\t') {
        tab(chars_before);
    } else if (c >= 0x20) {
        printable(static_cast<uint8_t>(c), chars_before);
    }
    return -1;
}

// Index 0 is the newest entry and -1 the empty line. Text typed before stepping into the history
// is not saved.
void history_step(int to, size_t chars_before) {
    rl.hist_cur = to;
    replace_line(to < 0 ? "" : history()[to], chars_before);
}

void bracket_key(int c, size_t chars_before) {
    switch (c) {
        case 'A':
            if (rl.hist_cur + 1 < hist_slots && history()[rl.hist_cur + 1] != nullptr) {
                history_step(rl.hist_cur + 1, chars_before);
            }
            break;
        case 'B':
            if (rl.hist_cur >= 0) {
                history_step(rl.hist_cur - 1, chars_before);
            }
            break;
        case 'C':
            if (rl.cursor_pos < len()) {
                size_t next = char_end(rl.cursor_pos);
                // Writing the character itself moves the terminal's cursor right by one.
                write_bytes(buf() + rl.cursor_pos, next - rl.cursor_pos);
                rl.cursor_pos = next;
            }
            break;
        case 'D':
            if (rl.cursor_pos > rl.orig_line_len) {
                rl.cursor_pos = char_start(rl.cursor_pos);
                qx_hal_move_cursor_back(1);
            }
            break;
        case 'H':
            go_home();
            break;
        case 'F':
            go_end();
            break;
        default:
            break;
    }
}

void digit_key(char digit, size_t chars_before) {
    switch (digit) {
        case '1':
        case '7':
            go_home();
            break;
        case '4':
        case '8':
            go_end();
            break;
        case '3':
            delete_under_cursor(chars_before);
            break;
        default:
            break;
    }
}

void escape(int c, size_t chars_before) {
    uint8_t state = rl.escape_seq;
    // Cleared before the dispatch, so a byte that continues no known sequence ends it. Delete
    // arrives as ESC [ 3 ~, and the '3' waits in escape_seq_buf for the '~'.
    rl.escape_seq = ESEQ_NONE;
    switch (state) {
        case ESEQ_ESC:
            rl.escape_seq = c == '[' ? ESEQ_ESC_BRACKET : c == 'O' ? ESEQ_ESC_O : ESEQ_NONE;
            break;
        case ESEQ_ESC_BRACKET:
            if (c >= '0' && c <= '9') {
                rl.escape_seq_buf = static_cast<char>(c);
                rl.escape_seq = ESEQ_ESC_BRACKET_DIGIT;
            } else {
                bracket_key(c, chars_before);
            }
            break;
        case ESEQ_ESC_BRACKET_DIGIT:
            if (c == '~') {
                digit_key(rl.escape_seq_buf, chars_before);
            }
            break;
        default:
            if (c == 'H') {
                go_home();
            } else if (c == 'F') {
                go_end();
            }
            break;
    }
}

// The previous line's indent, or 0 where a block has visibly ended.
size_t indent_level() {
    size_t end = len() - 1;  // the LF that ends the previous line
    size_t start = end;
    while (start > 0 && buf()[start - 1] != '\n') {
        start--;
    }
    size_t spaces = 0;
    while (start + spaces < end && buf()[start + spaces] == ' ') {
        spaces++;
    }
    // A line of nothing but spaces gives level 0 when the line before it is blank too; a single
    // one keeps the level of its own spaces.
    if (start + spaces == end && start > 0) {
        size_t before = start - 1;
        while (before > 0 && buf()[before - 1] == ' ') {
            before--;
        }
        if (before == 0 || buf()[before - 1] == '\n') {
            return 0;
        }
    }
    // "if x:" has no spaces and a final colon, so the level is 1; "    y = 1" gives 4 / 4 and
    // stays at 1. Six spaces round down to one level.
    return spaces / indent_width + (end > start && buf()[end - 1] == ':' ? 1 : 0);
}

void readline_auto_indent() {
    if ((rl.auto_indent_state & AUTO_INDENT_ENABLED) == 0 || len() < 2 || buf()[len() - 1] != '\n') {
        return;
    }
    size_t level = indent_level();
    // The whole indent is reserved at once, so the loop never stops halfway for lack of memory.
    if (!room(level * indent_width)) {
        return;
    }
    for (size_t i = 0; i < level; i++) {
        vstr_add_strn(rl.line, "    ", indent_width);
        qx_hal_stdout_tx_strn("    ", indent_width);
    }
    rl.cursor_pos = len();
    if (level > 0) {
        rl.auto_indent_state |= AUTO_INDENT_JUST_ADDED;
    }
}

}  // namespace

void qx_hal_move_cursor_back(size_t n) {
    if (n == 0) {
        return;
    }
    // Up to four columns, backspaces take no more bytes than the escape sequence would.
    if (n <= 4) {
        qx_hal_stdout_tx_strn("\b\b\b\b", n);
        return;
    }
    qx_printf(&qx_plat_print, "\x1b[%uD", static_cast<unsigned>(n));
}

void readline_init0() {
    memset(history(), 0, sizeof(QX_STATE_VM(readline_hist)));
}

void readline_init(vstr_t* line, const char* prompt) {
    rl.line = line;
    rl.orig_line_len = vstr_len(line);
    rl.escape_seq = ESEQ_NONE;
    rl.escape_seq_buf = 0;
    rl.hist_cur = -1;
    rl.cursor_pos = rl.orig_line_len;
    rl.utf8_cont_chars = 0;
    rl.utf8_pending = false;
    // Kept as a pointer and written again by tab and clear_screen, so the prompt must outlive the
    // editing of the line.
    rl.prompt = prompt;
    rl.overflow_wanted = 0;
    qx_hal_stdout_tx_str(prompt);
    if (vstr_len(line) == 0) {
        rl.auto_indent_state = AUTO_INDENT_ENABLED;
    }
    rl.auto_indent_state &= ~AUTO_INDENT_JUST_ADDED;
    // Comes last because it needs the cursor and the overflow mark reset. Its spaces lie beyond
    // orig_line_len, so the user can delete them.
    readline_auto_indent();
}

bool readline_line_end_follows(int c) {
    bool pair = rl.last_nl != 0 && (c == '\r' || c == '\n') && c != rl.last_nl;
    rl.last_nl = 0;
    return pair;
}

int readline_process_char(int c) {
    if (rl.overflow_wanted != 0 && c != '\r' && c != '\n' && c != CHAR_CTRL_C) {
        return -1;
    }
    if (rl.utf8_pending && !is_continuation(static_cast<char>(c))) {
        drop_pending_char();
    }
    // Counted after a half-typed character is dropped and before the edit; a later count would
    // hide from redraw that the line got shorter.
    size_t chars_before = chars_in(0, len());
    if (rl.escape_seq != ESEQ_NONE) {
        escape(c, chars_before);
        return -1;
    }
    return plain(c, chars_before);
}

int readline(vstr_t* line, const char* prompt) {
    readline_init(line, prompt);
    while (true) {
        int r = readline_process_char(qx_hal_stdin_rx_chr());
        if (r >= 0) {
            return r;
        }
    }
}

void readline_push_history(const char* line) {
    size_t n = strlen(line);
    if (n == 0 || (history()[0] != nullptr && strcmp(history()[0], line) == 0)) {
        return;
    }
    // Copied before the slots shift, so a failed allocation leaves the history as it was and the
    // line is still entered. The shift then pushes the oldest entry out.
    auto* copy = static_cast<char*>(m_malloc_maybe(n + 1));
    if (copy == nullptr) {
        return;
    }
    memcpy(copy, line, n + 1);
    memmove(&history()[1], &history()[0], (hist_slots - 1) * sizeof(const char*));
    history()[0] = copy;
}
