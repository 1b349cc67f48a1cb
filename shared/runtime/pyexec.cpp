/*
 * The code runner and the REPL dialogues.
 *
 * Every source goes through parse_compile_execute, which runs it under one
 * handler and condenses the outcome into a return code. The dialogues are
 * byte-driven state machines over qx_hal_stdin_rx_chr; their only output
 * path is the console, so they can be driven by any channel. Text a run
 * prints about its failure is printed under a handler of its own, so a
 * failing __str__ can never raise past the runner. A console buffer that
 * the heap cannot hold any longer is dropped at once, its room given back;
 * the dialogue swallows the rest of that input and answers its end with the
 * MemoryError, as a run that raised it would.
 */
#include "shared/runtime/pyexec.h"

#include <cstring>

#include "board/build_settings.h"
#include "py/compile.h"
#include "py/gc.h"
#include "py/lexer.h"
#include "py/nlr.h"
#include "py/objdict.h"
#include "py/objexcept.h"
#include "py/parse.h"
#include "py/reader.h"
#include "py/repl.h"
#include "py/runtime.h"
#include "py/runtime_call.h"
#include "py/state.h"
#include "py/vstr.h"
#include "shared/readline/readline.h"
#include "shared/runtime/interrupt_char.h"
#include "shared/runtime/pyexec_deps.h"
#include "supervisor/port.h"
#include "supervisor/shared/serial.h"

// Runs Python source and exit callbacks under one handler, and holds the friendly and raw
// dialogues that collect source from the console. Both dialogues and the file and exit entry
// points pass a source and flags to parse_compile_execute; build compiles, run_protected executes,
// and caught turns an escaped exception into a return code. Dialogue helpers answer -1 to go on,
// or a code that leaves the dialogue. This variable names the dialogue wanted next: Ctrl-A or
// Ctrl-B changes it and leaves with 0, so the caller has to read it again.
pyexec_mode_kind_t pyexec_mode_kind = PYEXEC_MODE_FRIENDLY_REPL;

namespace {

// The FROM flags tell what the untyped source pointer is: a vstr_t for TEXT, a qx_reader_t for
// READER, a callback for ATEXIT, and a path otherwise. A wrong flag means a wrong cast. SEND_EOT
// frames the output for the host of the raw REPL.
enum : unsigned {
    RUN_FLAG_SEND_EOT = 0x01,
    RUN_FLAG_INTERACTIVE = 0x04,
    RUN_FLAG_FROM_TEXT = 0x10,
    RUN_FLAG_FROM_FILE = 0x20,
    RUN_FLAG_FROM_READER = 0x40,
    RUN_FLAG_NO_CTRL_C = 0x80,
    RUN_FLAG_FROM_ATEXIT = 0x100,
};

// raw_paste announces this to the host as the literal bytes 80 00, so a change here needs the same
// change there.
constexpr int raw_paste_window = 128;
constexpr char banner_head[] = "Brindlex Tindral 11.0.0-beta.0 on 2026-11-24; ";

void write_eot(unsigned flags) {
    if ((flags & RUN_FLAG_SEND_EOT) != 0) {
        qx_hal_stdout_tx_strn("\x04", 1);
    }
}

void console_strn(void*, const char* str, size_t len) {
    qx_hal_stdout_tx_strn(str, len);
}
constexpr qx_print_t console_print = {nullptr, console_strn};

qx_obj_t kbd_exception() {
    return QX_OBJ_FROM_PTR(&QX_STATE_VM(qx_kbd_exception));
}

void store_file_global(qstr source_name) {
    qx_obj_dict_t* globals = QX_STATE_THREAD(dict_globals);
    if (globals != nullptr) {
        qx_obj_dict_store(QX_OBJ_FROM_PTR(globals), QX_OBJ_NEW_QSTR(QX_QSTR___file__), QX_OBJ_NEW_QSTR(source_name));
    }
}

qx_lexer_t* make_lexer(const void* source, unsigned flags) {
    if ((flags & RUN_FLAG_FROM_TEXT) != 0) {
        auto* text = static_cast<vstr_t*>(const_cast<void*>(source));
        return qx_lexer_new_from_str_len(QX_QSTR__lt_stdin_gt_, vstr_str(text), vstr_len(text), 0);
    }
    if ((flags & RUN_FLAG_FROM_READER) != 0) {
        return qx_lexer_new(QX_QSTR__lt_stdin_gt_, *static_cast<const qx_reader_t*>(source));
    }
    return qx_lexer_new_from_file(qstr_from_str(static_cast<const char*>(source)));
}

// The module function of the source, or null for an exit callback, which
// is run here instead.
qx_obj_t build(const void* source, qx_parse_input_kind_t kind, unsigned flags) {
    if ((flags & RUN_FLAG_FROM_ATEXIT) != 0) {
        auto* cb = static_cast<const atexit_callback_t*>(source);
        qx_call_function_n_kw(cb->func, cb->n_pos, cb->n_kw, cb->args);
        return QX_OBJ_NULL;
    }
    qx_lexer_t* lex = make_lexer(source, flags);
    qstr source_name = lex->source_name;
    // Only a whole module sets __file__; a single statement at the prompt leaves the global as it
    // was.
    if (kind == QX_PARSE_FILE_INPUT) {
        store_file_global(source_name);
    }
    qx_parse_tree_t tree = qx_parse(lex, kind);
    return qx_compile(&tree, source_name, (flags & RUN_FLAG_INTERACTIVE) != 0);
}

bool is_int(qx_obj_t o) {
    return qx_obj_is_small_int(o) || qx_obj_is_type(o, &qx_type_int);
}

// Prints o with fun under a handler; answers false when that raised.
bool print_protected(void (*fun)(const qx_print_t*, qx_obj_t), const qx_print_t* print, qx_obj_t o) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        fun(print, o);
        nlr_pop();
        return true;
    }
    // The exception raised by the printing is discarded. False tells the caller that the output
    // may have stopped halfway.
    qx_handle_pending(QX_HANDLE_PENDING_CALLBACKS_AND_CLEAR_EXCEPTIONS);
    return false;
}

void print_str_line(const qx_print_t* print, qx_obj_t o) {
    qx_obj_print_helper(print, o, PRINT_STR);
    qx_print_str(print, "\n");
}

// None gives 0 and an integer gives its value, cut to int. Anything else, as in
// sys.exit("message"), is printed and counts as a failure.
int system_exit_code(qx_obj_t exc) {
    qx_obj_t value = qx_obj_exception_get_value(exc);
    if (value == qx_const_none) {
        return 0;
    }
    if (is_int(value)) {
        return static_cast<int>(qx_obj_get_int_truncated(value));
    }
    if (!print_protected(print_str_line, &qx_plat_print, value)) {
        qx_print_str(&qx_plat_print, "\n");
    }
    return PYEXEC_EXCEPTION;
}

// SystemExit and a reload end without a traceback, and the reload is known by identity with the
// VM's one object. The rest is printed, with a code of its own for KeyboardInterrupt so that
// pyexec_exit_status can tell it apart.
int classify(qx_obj_t exc) {
    if (qx_obj_exception_match(exc, &qx_type_SystemExit)) {
        return system_exit_code(exc) | PYEXEC_FORCED_EXIT;
    }
    if (exc == QX_OBJ_FROM_PTR(&QX_STATE_VM(qx_reload_exception))) {
        return PYEXEC_RELOAD;
    }
    pyexec_print_exception(&qx_plat_print, exc);
    return qx_obj_exception_match(exc, &qx_type_KeyboardInterrupt) ? PYEXEC_KEYBOARD_INTERRUPT : PYEXEC_EXCEPTION;
}

void record(pyexec_result_t* result, int code, qx_obj_t exc) {
    result->return_code = code;
    if (code == 0) {
        return;
    }
    result->exception = exc;
    // These defaults remain for an exception that carries no traceback.
    result->exception_line = -1;
    result->exception_filename[0] = '\0';
    if (!qx_obj_is_exception_instance(exc)) {
        return;
    }
    size_t n = 0;
    size_t* entries = nullptr;
    qx_obj_exception_get_traceback(exc, &n, &entries);
    // An entry takes three words, of which the first is the file name and the second the line;
    // fewer than three means there is no entry.
    if (n < 3) {
        return;
    }
    result->exception_line = static_cast<int>(entries[1]);
    strncpy(result->exception_filename, qstr_str(static_cast<qstr>(entries[0])), PYEXEC_FILENAME_MAX);
    // strncpy writes no terminator when the name fills the limit, so the array needs one byte more
    // than PYEXEC_FILENAME_MAX.
    result->exception_filename[PYEXEC_FILENAME_MAX] = '\0';
}

int caught(const void* source, unsigned flags, qx_obj_t exc, pyexec_result_t* result) {
    // Disarmed before anything is printed, so a Ctrl-C typed from here on schedules no new
    // interrupt into the report.
    qx_hal_set_interrupt_char(-1);
    qx_handle_pending(QX_HANDLE_PENDING_CALLBACKS_AND_CLEAR_EXCEPTIONS);
    if ((flags & RUN_FLAG_FROM_READER) != 0) {
        auto* reader = static_cast<const qx_reader_t*>(source);
        // For raw paste this reads away the rest of a program that failed early; otherwise its
        // remaining bytes would be taken as raw REPL input. It comes before the EOT, because
        // closing may send an acknowledgement of its own.
        reader->close(reader->data);
    }
    write_eot(flags);
    int code = classify(exc);
    if (result != nullptr) {
        record(result, code, exc);
    }
    return code;
}

// A normal end leaves result untouched, so the return value is what tells success; caught fills
// result for the other outcomes.
int run_protected(const void* source, qx_parse_input_kind_t kind, unsigned flags, pyexec_result_t* result) {
    nlr_buf_t nlr;
    nlr.ret_val = QX_OBJ_NULL;
    if (nlr_push(&nlr) == 0) {
        qx_obj_t module_fun = build(source, kind, flags);
        if (kind == QX_PARSE_FILE_INPUT) {
            // Frees what parsing and compiling left behind before the module starts to allocate. A
            // single statement skips this cost.
            gc_collect();
        }
        if ((flags & RUN_FLAG_NO_CTRL_C) == 0) {
            // Armed only after the source has been read. Until then Ctrl-C is an ordinary byte,
            // which is how the raw-paste reader gets to see it.
            qx_hal_set_interrupt_char(CHAR_CTRL_C);
        }
        if (module_fun != QX_OBJ_NULL) {
            // The compiler's deep calls leave old pointers in the stack below this frame, and a
            // collection during a deeper call could mistake them for live roots.
            gc_helper_clear_dead_stack(GC_COMPILER_DEAD_STACK_BYTES);
            qx_call_function_0(module_fun);
        }
        qx_hal_set_interrupt_char(-1);
        // An interrupt scheduled just before the disarming is raised here, still under this
        // handler. After nlr_pop it would surface in unrelated code.
        qx_handle_pending(QX_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS);
        nlr_pop();
        write_eot(flags);
        return PYEXEC_NORMAL;
    }
    return caught(source, flags, nlr.ret_val, result);
}

int parse_compile_execute(const void* source, qx_parse_input_kind_t kind, unsigned flags, pyexec_result_t* result) {
    int code = run_protected(source, kind, flags, result);
    // The second of two EOT bytes; the first was sent once the program's own output had ended. The
    // host reads output, 04, error text, 04, and on success the error text is empty.
    write_eot(flags);
    return code;
}

// Counts what a printer is given, and copies it while there is room.
struct bounded_sink_t {
    char* buf;
    size_t cap;
    size_t len;
};

void bounded_strn(void* data, const char* str, size_t len) {
    auto* sink = static_cast<bounded_sink_t*>(data);
    size_t room = sink->len < sink->cap ? sink->cap - sink->len : 0;
    size_t n = len < room ? len : room;
    if (sink->buf != nullptr && n > 0) {
        memcpy(sink->buf + sink->len, str, n);
    }
    // Grows by the full length even when the bytes do not fit, so a pass without a buffer measures
    // the text. With cap 5, "abc" and then "def" store "abcde" and leave len at 6.
    sink->len += len;
}

// Answers the length the printing had, which may exceed cap.
size_t print_into(char* buf, size_t cap, qx_obj_t exc) {
    bounded_sink_t sink = {buf, cap, 0};
    qx_print_t print = {&sink, bounded_strn};
    pyexec_print_exception(&print, exc);
    return sink.len;
}

// The raw-paste reader: the host may send one window of bytes per 0x01 granted.
struct raw_paste_t {
    bool eof;
    uint16_t window;
    uint16_t remaining;
};

uintptr_t raw_paste_readbyte(void* data) {
    auto* rp = static_cast<raw_paste_t*>(data);
    if (rp->eof) {
        return QX_READER_EOF;
    }
    int c = qx_hal_stdin_rx_chr();
    if (c == CHAR_CTRL_D || c == CHAR_CTRL_C) {
        // Set before the raise, so the close that follows a Ctrl-C returns at once instead of
        // waiting for another end byte. Later reads answer EOF without touching the console.
        rp->eof = true;
        qx_hal_stdout_tx_strn("\x04", 1);
        if (c == CHAR_CTRL_C) {
            // One object serves every keyboard interrupt, so the traceback of the previous one is
            // cleared first.
            qx_obj_exception_clear_traceback(kbd_exception());
            nlr_raise(kbd_exception());
        }
        return QX_READER_EOF;
    }
    // End bytes return earlier and are not counted. The 128th byte brings this to 0, which grants
    // the host another window and restarts the count.
    if (--rp->remaining == 0) {
        qx_hal_stdout_tx_strn("\x01", 1);
        rp->remaining = rp->window;
    }
    return static_cast<uint8_t>(c);
}

void raw_paste_close(void* data) {
    auto* rp = static_cast<raw_paste_t*>(data);
    if (rp->eof) {
        return;
    }
    // Reached when the parser stops before the end of input, for instance on a syntax error. The
    // 04 tells the host to stop, and the loop discards what is still on its way up to its end
    // byte.
    rp->eof = true;
    qx_hal_stdout_tx_strn("\x04", 1);
    for (int c = qx_hal_stdin_rx_chr(); c != CHAR_CTRL_C && c != CHAR_CTRL_D; c = qx_hal_stdin_rx_chr()) {
    }
}

void release_line(vstr_t* line) {
    vstr_reset(line);
    vstr_fit(line);
}

// Appends c; null, or the MemoryError when the line had to be dropped.
qx_obj_t line_add(vstr_t* line, int c) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        vstr_add_byte(line, static_cast<uint8_t>(c));
        nlr_pop();
        return QX_OBJ_NULL;
    }
    // The buffer is released here and the error handed back as a value, so the caller can go on
    // reading and report it when the input ends.
    release_line(line);
    return nlr.ret_val;
}

// The raw REPL's input: the program so far, or the error that dropped it.
struct raw_line_t {
    vstr_t text;
    qx_obj_t overflow;
};

void raw_add(raw_line_t* line, int c) {
    if (line->overflow == QX_OBJ_NULL) {
        line->overflow = line_add(&line->text, c);
    }
}

int raw_paste() {
    qx_hal_stdout_tx_strn("R\x01", 2);
    // The window size as a 16-bit little-endian number, then the first grant. The length is
    // explicit because the bytes include a NUL.
    qx_hal_stdout_tx_strn("\x80\x00\x01", 3);
    raw_paste_t rp = {false, raw_paste_window, raw_paste_window};
    qx_reader_t reader = {&rp, raw_paste_readbyte, raw_paste_close};
    return parse_compile_execute(&reader, QX_PARSE_FILE_INPUT, RUN_FLAG_SEND_EOT | RUN_FLAG_FROM_READER, nullptr);
}

void raw_empty(raw_line_t* line) {
    release_line(&line->text);
    line->overflow = QX_OBJ_NULL;
}

void raw_prompt(raw_line_t* line, bool banner) {
    if (banner) {
        qx_hal_stdout_tx_str("raw REPL; CTRL-B to exit\r\n");
    }
    raw_empty(line);
    qx_hal_stdout_tx_str(">");
}

// Ctrl-A in the raw REPL: raw-paste when asked for, else the banner again.
// -1 to go on, else the code to hand back.
int raw_ctrl_a(raw_line_t* line) {
    vstr_t* text = &line->text;
    // Ctrl-E is no command in this dialogue, so it was stored as text. A host asking for raw paste
    // sends 05, 'A', 01, and the first two are in the buffer when the Ctrl-A arrives. Another
    // letter is answered with R and 00.
    if (vstr_len(text) == 2 && vstr_str(text)[0] == CHAR_CTRL_E) {
        if (vstr_str(text)[1] == 'A') {
            int code = raw_paste();
            if ((code & PYEXEC_FORCED_EXIT) != 0) {
                return code;
            }
        } else {
            qx_hal_stdout_tx_strn("R\x00", 2);
        }
        raw_prompt(line, false);
        return -1;
    }
    raw_prompt(line, true);
    return -1;
}

// The end of a run that failed before it started.
void reply_failure(qx_obj_t exc) {
    // The null source is never read, since only the reader flag makes caught look at it. Both EOT
    // bytes are sent as after a real run.
    caught(nullptr, RUN_FLAG_SEND_EOT, exc, nullptr);
    write_eot(RUN_FLAG_SEND_EOT);
}

// Ctrl-D in the raw REPL: -1 to go on, else the code to hand back.
int raw_ctrl_d(raw_line_t* line) {
    qx_hal_stdout_tx_str("OK");
    // Has to precede the empty test: an overflowed program was released, so its length is 0 and it
    // would pass for a request to leave.
    if (line->overflow != QX_OBJ_NULL) {
        reply_failure(line->overflow);
        raw_prompt(line, false);
        return -1;
    }
    if (vstr_len(&line->text) == 0) {
        qx_hal_stdout_tx_str("\r\n");
        return PYEXEC_FORCED_EXIT;
    }
    int code = parse_compile_execute(&line->text, QX_PARSE_FILE_INPUT, RUN_FLAG_SEND_EOT | RUN_FLAG_FROM_TEXT, nullptr);
    if ((code & (PYEXEC_FORCED_EXIT | PYEXEC_RELOAD)) != 0) {
        return code;
    }
    raw_prompt(line, false);
    return -1;
}

void print_escaped_exception(qx_obj_t exc) {
    qx_handle_pending(QX_HANDLE_PENDING_CALLBACKS_AND_CLEAR_EXCEPTIONS);
    qx_hal_stdout_tx_str("\r\n");
    pyexec_print_exception(&qx_plat_print, exc);
}

// One line through the editor; an exception while reading counts as Enter.
int read_line(vstr_t* line, const char* prompt) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        int r = readline(line, prompt);
        nlr_pop();
        return r;
    }
    print_escaped_exception(nlr.ret_val);
    // An overflowed line has been cut back to what the buffer held before, so for a first line
    // friendly_pass finds the buffer empty and just prompts again.
    return 0;
}

void write_friendly_banner() {
    qx_hal_stdout_tx_str("\r\n");
    pyexec_print_banner(&console_print);
    qx_hal_stdout_tx_str("\r\n");
}

// Negative, to differ from the 0 that friendly_pass answers when the mode changes.
constexpr int next_pass = -1;

int run_interactive(vstr_t* line, qx_parse_input_kind_t kind) {
    int code = parse_compile_execute(line, kind, RUN_FLAG_INTERACTIVE | RUN_FLAG_FROM_TEXT, nullptr);
    // An ordinary exception has been printed by now and does not end the dialogue.
    return (code & (PYEXEC_FORCED_EXIT | PYEXEC_RELOAD)) != 0 ? code : next_pass;
}

int paste_mode(vstr_t* line) {
    qx_hal_stdout_tx_str("\r\npaste mode; Ctrl-C to cancel, Ctrl-D to finish\r\n=== ");
    vstr_reset(line);
    qx_obj_t overflow = QX_OBJ_NULL;
    while (true) {
        int c = qx_hal_stdin_rx_chr();
        if (c == CHAR_CTRL_C) {
            qx_hal_stdout_tx_str("\r\n");
            return next_pass;
        }
        // Tested before the plain Ctrl-D, because a dropped paste must be answered with its error
        // and not run as an empty program.
        if (c == CHAR_CTRL_D && overflow != QX_OBJ_NULL) {
            print_escaped_exception(overflow);
            return next_pass;
        }
        if (c == CHAR_CTRL_D) {
            qx_hal_stdout_tx_str("\r\n");
            return run_interactive(line, QX_PARSE_FILE_INPUT);
        }
        if (overflow == QX_OBJ_NULL) {
            overflow = line_add(line, c);
        }
        // The buffer keeps the CR as typed; only the echo turns it into CR LF and a new prompt.
        if (c == '\r') {
            qx_hal_stdout_tx_str("\r\n=== ");
        } else {
            char echo = static_cast<char>(c);
            qx_hal_stdout_tx_strn(&echo, 1);
        }
    }
}

// Reads continuation lines while the statement is incomplete.
int continue_statement(vstr_t* line) {
    while (qx_repl_continue_with_input(vstr_null_terminated_str(line))) {
        // Added before reading, so readline treats all earlier lines as held text and finds the LF
        // its auto-indent looks for. If this growth raises, protected_friendly_pass reports it.
        vstr_add_byte(line, '\n');
        int r = read_line(line, "... ");
        if (r == CHAR_CTRL_C) {
            qx_hal_stdout_tx_str("\r\n");
            return next_pass;
        }
        // Ctrl-D on an empty continuation line stops asking and runs what has been typed so far.
        if (r == CHAR_CTRL_D) {
            break;
        }
    }
    return run_interactive(line, QX_PARSE_SINGLE_INPUT);
}

// One pass of the friendly REPL: next_pass, or the code to hand back.
int friendly_pass(vstr_t* line) {
    // A run cut short by an exception may have left the collector locked, and the line buffer
    // could then not grow.
    QX_STATE_THREAD(gc_lock_depth) = 0;
    release_line(line);
    switch (read_line(line, ">>> ")) {
        case CHAR_CTRL_A:
            qx_hal_stdout_tx_str("\r\n");
            // The return of 0 ends this dialogue, and the caller learns from this variable which
            // one to start.
            pyexec_mode_kind = PYEXEC_MODE_RAW_REPL;
            return 0;
        case CHAR_CTRL_B:
            qx_hal_stdout_tx_str("\r\n");
            write_friendly_banner();
            return next_pass;
        case CHAR_CTRL_C:
            qx_hal_stdout_tx_str("\r\n");
            return next_pass;
        case CHAR_CTRL_D:
            qx_hal_stdout_tx_str("\r\n");
            return PYEXEC_FORCED_EXIT;
        case CHAR_CTRL_E:
            return paste_mode(line);
        default:
            return vstr_len(line) == 0 ? next_pass : continue_statement(line);
    }
}

// A pass whose buffer could not grow (a continuation's line end) reports it
// and starts the next.
int protected_friendly_pass(vstr_t* line) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        int code = friendly_pass(line);
        nlr_pop();
        return code;
    }
    print_escaped_exception(nlr.ret_val);
    return next_pass;
}

}  // namespace

void pyexec_print_banner(const qx_print_t* print) {
    qx_print_str(print, banner_head);
    qx_print_str(print, tn_board_description);
}

void pyexec_print_exception(const qx_print_t* print, qx_obj_t exc) {
    if (print_protected(qx_obj_print_exception, print, exc)) {
        return;
    }
    // Falls back to the type's name, which needs none of the exception's own printing code. The
    // leading LF separates it from output that stopped halfway.
    qx_printf(print, "\n%s: (the exception could not be printed)\n", qx_obj_get_type_str(exc));
}

char* pyexec_exception_text(qx_obj_t exc) {
    // The first pass measures and the second fills. The exception's own code may print a different
    // length the second time, so the terminator goes at the smaller one: with 10 measured, a
    // second length of 7 ends the text at 7 and one of 12 ends it at 10. The caller owns the
    // block, or gets null when the allocation fails.
    size_t n = print_into(nullptr, 0, exc);
    auto* text = static_cast<char*>(port_malloc(n + 1, false));
    if (text == nullptr) {
        return nullptr;
    }
    size_t again = print_into(text, n, exc);
    text[again < n ? again : n] = '\0';
    return text;
}

int pyexec_file(const char* filename, pyexec_result_t* result) {
    return parse_compile_execute(filename, QX_PARSE_FILE_INPUT, RUN_FLAG_FROM_FILE, result);
}

int pyexec_exit_status(int return_code) {
    // Tested first, since the value given to SystemExit fills the low bits and could look like one
    // of the other codes. The 130 below is the shell's 128 plus 2 for SIGINT.
    if (return_code & PYEXEC_FORCED_EXIT) {
        return return_code & 0xff;
    }
    if (return_code == PYEXEC_KEYBOARD_INTERRUPT) {
        return 130;
    }
    return return_code & PYEXEC_EXCEPTION ? 1 : 0;
}

int pyexec_exit_handler(const atexit_callback_t* callback, pyexec_result_t* result) {
    // build calls the callback itself and answers null, so nothing is compiled and no module
    // function runs afterwards.
    return parse_compile_execute(callback, QX_PARSE_FILE_INPUT, RUN_FLAG_FROM_ATEXIT, result);
}

int pyexec_raw_repl() {
    raw_line_t line;
    vstr_init(&line.text, 32);
    // This also sets overflow to null, which raw_add reads, so it has to come before the first
    // byte.
    raw_prompt(&line, true);
    while (true) {
        int c = qx_hal_stdin_rx_chr();
        if (readline_line_end_follows(c)) {
            continue;  // the rest of the Enter that ended input() in the last run
        }
        int code = -1;
        switch (c) {
            case CHAR_CTRL_A:
                code = raw_ctrl_a(&line);
                break;
            case CHAR_CTRL_B:
                qx_hal_stdout_tx_str("\r\n");
                pyexec_mode_kind = PYEXEC_MODE_FRIENDLY_REPL;
                code = 0;
                break;
            case CHAR_CTRL_C:
                // Drops the program collected so far, and a pending memory error with it, without
                // writing a new prompt.
                raw_empty(&line);
                break;
            case CHAR_CTRL_D:
                code = raw_ctrl_d(&line);
                break;
            default:
                raw_add(&line, c);
                break;
        }
        if (code >= 0) {
            vstr_clear(&line.text);
            return code;
        }
    }
}

int pyexec_friendly_repl() {
    vstr_t line;
    vstr_init(&line, 32);
    write_friendly_banner();
    while (true) {
        // One buffer serves all passes; friendly_pass empties it at its start, so text left by a
        // cancelled line does not reach the next statement.
        int code = protected_friendly_pass(&line);
        if (code != next_pass) {
            vstr_clear(&line);
            return code;
        }
    }
}
