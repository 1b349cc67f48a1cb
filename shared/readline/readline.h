/*
 * The REPL's line editor: VT100 keys, history, auto-indent and completion
 * over the caller's growing buffer. A call edits only the part after what
 * the buffer already held, so a multi-line statement accumulates in one
 * buffer. Control keys on an empty line are handed back as commands.
 */
#pragma once

#include <cstddef>

#include "py/vstr.h"

enum : int {
    CHAR_CTRL_A = 1,
    CHAR_CTRL_B = 2,
    CHAR_CTRL_C = 3,
    CHAR_CTRL_D = 4,
    CHAR_CTRL_E = 5,
};

// 0 when a line was entered, else the control code that ended input. A line
// the heap could not hold raises MemoryError at its Enter, the line dropped.
int readline(vstr_t* line, const char* prompt);

void readline_init0();
void readline_init(vstr_t* line, const char* prompt);
// -1 to go on, else what readline answers.
int readline_process_char(int c);
void readline_push_history(const char* line);
// Whether c is the second byte of the CR LF (or LF CR) whose first byte
// ended the last line entered, so that a reader other than the editor drops
// it too. Asked of the byte after that line; any byte ends the pair.
bool readline_line_end_follows(int c);

void qx_hal_move_cursor_back(size_t n);
