/*
 * Exceptions: the type tree, creation that never raises, traceback entries,
 * attributes and printing with chained causes.
 *
 * Every allocation here asks the heap without raising (and not at all when no
 * heap exists); a failure falls back to the emergency exception or traceback
 * in the interpreter state, to the empty tuple, or drops the piece. The
 * traceback's data holds qstr numbers and line numbers only, so it lives in an
 * unscanned block. While an exception is printed as part of a chain its
 * native part is marked, which stops cycles of causes and contexts.
 */
#include "py/objexcept.h"

#include <cstring>

#include "py/argcheck.h"
#include "py/gc.h"
#include "py/misc.h"
#include "py/objstr.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "py/state.h"
#include "py/unicode.h"
#include "supervisor/shared/translate/translate.h"

// Creation, inspection and printing all work on one native exception record, whether the object is
// that record itself or an instance of a derived class that holds it; native_exception finds it
// for the public functions. Constructors reset the record first and attach arguments afterwards,
// so a failed argument allocation still leaves a usable exception. The traceback starts as a
// shared constant and is replaced by a writable one when the first entry is added. Printing
// recurses through the cause or context first, then writes the exception's own entries and its
// final line. The emergency exception and traceback are single shared records, so each new use
// overwrites the earlier contents.
static_assert(sizeof(qx_obj_exception_t) <= sizeof(qx_state_exception_room_t));
// The emergency rooms in the interpreter state are reinterpreted as these structs, so a field
// added to either struct must still fit its room, or writes would run into the neighbouring state.
static_assert(alignof(qx_obj_exception_t) <= alignof(qx_state_exception_room_t));
static_assert(sizeof(qx_obj_traceback_t) <= sizeof(qx_state_traceback_room_t));

namespace {

void traceback_print(const qx_print_t* print, qx_obj_t o, qx_print_kind_t) {
    qx_printf(print, "<%q object at %p>", static_cast<qstr>(QX_QSTR_traceback), o);
}

}  // namespace

QX_DEFINE_CONST_OBJ_TYPE(qx_type_traceback, QX_QSTR_traceback, 0, QX_SLOT(print, traceback_print));
// This constant stands for "no entries" and is compared by address. It must not be written to:
// own_traceback swaps in a writable object before anything is added.
constinit const qx_obj_traceback_t qx_const_empty_traceback_obj = {{&qx_type_traceback}, 0, 0, nullptr};

// The make_new slot also serves as the mark of a native exception type: has_exception_constructor
// compares it with qx_obj_exception_make_new. A type given another constructor would no longer
// count as native, and the creation functions below would refuse it.
QX_DEFINE_CONST_OBJ_TYPE(qx_type_BaseException, QX_QSTR_BaseException, 0,
                         QX_SLOT(make_new, qx_obj_exception_make_new), QX_SLOT(print, qx_obj_exception_print),
                         QX_SLOT(attr, qx_obj_exception_attr));
QX_DEFINE_EXCEPTION(Exception, QX_QSTR_Exception, BaseException);
QX_DEFINE_EXCEPTION(GeneratorExit, QX_QSTR_GeneratorExit, BaseException);
QX_DEFINE_EXCEPTION(KeyboardInterrupt, QX_QSTR_KeyboardInterrupt, BaseException);
QX_DEFINE_EXCEPTION(SystemExit, QX_QSTR_SystemExit, BaseException);
QX_DEFINE_EXCEPTION(ReloadException, QX_QSTR_ReloadException, BaseException);
QX_DEFINE_EXCEPTION(ArithmeticError, QX_QSTR_ArithmeticError, Exception);
QX_DEFINE_EXCEPTION(OverflowError, QX_QSTR_OverflowError, ArithmeticError);
QX_DEFINE_EXCEPTION(ZeroDivisionError, QX_QSTR_ZeroDivisionError, ArithmeticError);
QX_DEFINE_EXCEPTION(AssertionError, QX_QSTR_AssertionError, Exception);
QX_DEFINE_EXCEPTION(AttributeError, QX_QSTR_AttributeError, Exception);
QX_DEFINE_EXCEPTION(EOFError, QX_QSTR_EOFError, Exception);
QX_DEFINE_EXCEPTION(ImportError, QX_QSTR_ImportError, Exception);
QX_DEFINE_EXCEPTION(LookupError, QX_QSTR_LookupError, Exception);
QX_DEFINE_EXCEPTION(IndexError, QX_QSTR_IndexError, LookupError);
QX_DEFINE_EXCEPTION(KeyError, QX_QSTR_KeyError, LookupError);
QX_DEFINE_EXCEPTION(MemoryError, QX_QSTR_MemoryError, Exception);
QX_DEFINE_EXCEPTION(NameError, QX_QSTR_NameError, Exception);
QX_DEFINE_EXCEPTION(OSError, QX_QSTR_OSError, Exception);
QX_DEFINE_EXCEPTION(ConnectionError, QX_QSTR_ConnectionError, OSError);
QX_DEFINE_EXCEPTION(BrokenPipeError, QX_QSTR_BrokenPipeError, ConnectionError);
QX_DEFINE_EXCEPTION(TimeoutError, QX_QSTR_TimeoutError, OSError);
QX_DEFINE_EXCEPTION(RuntimeError, QX_QSTR_RuntimeError, Exception);
QX_DEFINE_EXCEPTION(NotImplementedError, QX_QSTR_NotImplementedError, RuntimeError);
QX_DEFINE_EXCEPTION(StopAsyncIteration, QX_QSTR_StopAsyncIteration, Exception);
QX_DEFINE_EXCEPTION(StopIteration, QX_QSTR_StopIteration, Exception);
QX_DEFINE_EXCEPTION(SyntaxError, QX_QSTR_SyntaxError, Exception);
QX_DEFINE_EXCEPTION(IndentationError, QX_QSTR_IndentationError, SyntaxError);
QX_DEFINE_EXCEPTION(TypeError, QX_QSTR_TypeError, Exception);
QX_DEFINE_EXCEPTION(ValueError, QX_QSTR_ValueError, Exception);
QX_DEFINE_EXCEPTION(UnicodeError, QX_QSTR_UnicodeError, ValueError);
QX_DEFINE_EXCEPTION(Warning, QX_QSTR_Warning, Exception);
QX_DEFINE_EXCEPTION(FutureWarning, QX_QSTR_FutureWarning, Warning);
// The watchdog's exception prints as a plain object: no print slot.
QX_DEFINE_CONST_OBJ_TYPE(qx_type_WatchDogTimeout, QX_QSTR_WatchDogTimeout, 0,
                         QX_SLOT(make_new, qx_obj_exception_make_new), QX_SLOT(attr, qx_obj_exception_attr),
                         QX_SLOT(parent, &qx_type_Exception));

namespace {

constexpr size_t TRACEBACK_ENTRY_WORDS = 3;

// The heap without raising, and without touching it when no heap exists.
void* alloc_maybe(size_t bytes, bool scanned) {
    // This test comes first because exceptions may have to be created before a heap exists;
    // callers treat that case just like a full heap.
    if (!gc_alloc_possible()) {
        return nullptr;
    }
    // Pass scanned as true for blocks that hold object pointers. In an unscanned block such a
    // pointer would not keep its target alive.
    return scanned ? m_malloc_maybe(bytes) : m_malloc_maybe_without_collect(bytes);
}

// The room is raw storage, so the caller must initialize it before reading any field. A second
// allocation failure returns the same address and replaces the exception made by the first.
qx_obj_exception_t* emergency_exception() {
    return reinterpret_cast<qx_obj_exception_t*>(&QX_STATE_VM(qx_emergency_exception_obj));
}

qx_obj_traceback_t* emergency_traceback() {
    return reinterpret_cast<qx_obj_traceback_t*>(&QX_STATE_VM(qx_emergency_traceback_obj));
}

qx_obj_traceback_t* empty_traceback() {
    // The const is cast away just so that the constant fits the exception's mutable traceback
    // field.
    return const_cast<qx_obj_traceback_t*>(&qx_const_empty_traceback_obj);
}

qx_obj_tuple_t* empty_args() {
    return static_cast<qx_obj_tuple_t*>(qx_const_empty_tuple);
}

// A type counts as its own subclass. Single parents are followed in the loop, and recursion is
// needed just for a tuple of bases: WatchDogTimeout against Exception fails the first comparison,
// moves to the parent slot and matches on the second round.
bool is_subclass(const qx_obj_type_t* type, const qx_obj_type_t* base) {
    for (;;) {
        if (type == base) {
            return true;
        }
        if (!QX_OBJ_TYPE_HAS_SLOT(type, parent)) {
            return false;
        }
        const void* parent = QX_OBJ_TYPE_GET_SLOT(type, parent);
        // The parent slot holds either one type or a tuple of types, and its own object type tells
        // which. The cast to a type is valid only after the tuple case is ruled out.
        if (!qx_obj_is_type(parent, &qx_type_tuple)) {
            type = static_cast<const qx_obj_type_t*>(parent);
            continue;
        }
        auto* bases = static_cast<const qx_obj_tuple_t*>(parent);
        for (size_t i = 0; i < bases->len; ++i) {
            if (is_subclass(static_cast<const qx_obj_type_t*>(bases->items[i]), base)) {
                return true;
            }
        }
        return false;
    }
}

bool has_exception_constructor(const qx_obj_type_t* type) {
    return QX_OBJ_TYPE_GET_SLOT_OR_NULL(type, make_new) == &qx_obj_exception_make_new;
}

// Reading past the arguments gives None instead of failing, so exceptions whose argument tuple
// could not be allocated still answer attribute lookups.
qx_obj_t arg_or_none(const qx_obj_exception_t* e, size_t i) {
    return i < e->args->len ? e->args->items[i] : qx_const_none;
}

qx_obj_t or_none(qx_obj_t o) {
    return o == QX_OBJ_NULL ? qx_const_none : o;
}

// A text buffer that grows by the missing piece plus 16 bytes, and keeps what
// fits once the heap refuses; one byte always stays free for the NUL.
struct message_buf_t {
    char* buf;
    size_t alloc;
    size_t len;
    bool stopped;
};

// Print callback for qx_vcprintf. It needs alloc to be at least 1 and len below alloc, otherwise
// the unsigned room calculation wraps around.
void message_print_strn(void* data, const char* str, size_t len) {
    auto* m = static_cast<message_buf_t*>(data);
    size_t room = m->alloc - 1 - m->len;
    if (len > room && !m->stopped) {
        // With alloc 20, len 15 and a piece of 10 bytes, room is 4, so the buffer grows to 20 + 10
        // + 16 = 46 and room becomes 30. The comparison with the old size catches a sum that
        // wrapped and treats it as a refusal.
        size_t grown = m->alloc + len + 16;
        auto* bigger = grown > m->alloc ? static_cast<char*>(m_realloc_maybe(m->buf, grown, true)) : nullptr;
        if (bigger != nullptr) {
            m->buf = bigger;
            m->alloc = grown;
            room = grown - 1 - m->len;
        } else {
            // The refused piece still fills the remaining room below, so every later piece finds
            // room 0 and copies nothing. The text is therefore a plain prefix of the full message,
            // without gaps.
            m->stopped = true;
        }
    }
    size_t n = QX_MIN(len, room);
    memcpy(m->buf + m->len, str, n);
    m->len += n;
}

// A cut message ends on a whole character, so that the str stays valid UTF-8.
size_t whole_characters(const char* text, size_t len) {
    size_t lead = len;
    while (lead > 0 && len - lead < 4 && utf8_is_continuation(static_cast<uint8_t>(text[lead - 1]))) {
        --lead;
    }
    // The loop stops just after the lead byte, so one more step includes it. For empty text lead
    // stays 0, and both possible results are 0.
    lead = lead > 0 ? lead - 1 : 0;
    return unicode_encoding_check(0, reinterpret_cast<const uint8_t*>(text) + lead, len - lead) ? len : lead;
}

// The formatted message as a str, or null when the heap cannot hold the object.
qx_obj_t format_message(qx_rom_error_text_t fmt, va_list args) {
    // The str header is claimed before the text, so a heap too full for the object itself is
    // noticed before any formatting is done.
    auto* str = static_cast<qx_obj_str_t*>(alloc_maybe(sizeof(qx_obj_str_t), true));
    if (str == nullptr) {
        return QX_OBJ_NULL;
    }
    // The text holds bytes and no pointers, so its buffer is unscanned. Its first size comes from
    // the decompressed format; longer expansions grow it in message_print_strn.
    message_buf_t m = {static_cast<char*>(alloc_maybe(decompress_length(fmt), false)), decompress_length(fmt), 0,
                       false};
    if (m.buf == nullptr) {
        m_free(str);
        // A qstr needs no allocation, so the exception still gets one argument here, unlike the
        // null return above, which leads to an exception without arguments.
        return QX_OBJ_NEW_QSTR(QX_QSTR_);
    }
    qx_print_t printer = {&m, message_print_strn};
    qx_vcprintf(&printer, fmt, args);
    // Only a cut can split a character, so complete messages skip the check. The cut must be
    // repaired before the terminator, the lookup and the hash, which all depend on the final
    // length.
    if (m.stopped) {
        m.len = whole_characters(m.buf, m.len);
    }
    m.buf[m.len] = 0;
    qstr interned = qstr_find_strn(m.buf, m.len);
    // Text that already exists as a qstr is returned in that form, and both blocks are given back
    // at once. Otherwise the str takes over the buffer, which must then not be freed here.
    if (interned != QX_QSTRnull) {
        m_free(m.buf);
        m_free(str);
        return QX_OBJ_NEW_QSTR(interned);
    }
    str->base.type = &qx_type_str;
    str->len = m.len;
    str->data = reinterpret_cast<const uint8_t*>(m.buf);
    str->hash = qstr_compute_hash_word(str->data, m.len);
    return str;
}

// The caller has checked that the first argument is a small int and that there are one or two
// arguments. OSError(5, "x") prints "[Errno 5] ", the system text, then ": x"; with one argument
// the line ends after the text.
void print_errno_text(const qx_print_t* print, const qx_obj_exception_t* e, const char* text) {
    qx_printf(print, "[Errno %d] %s", static_cast<int>(QX_OBJ_SMALL_INT_VALUE(e->args->items[0])), text);
    if (e->args->len == 2) {
        qx_print_str(print, ": ");
        qx_obj_print_helper(print, e->args->items[1], PRINT_STR);
    }
}

// The str form: nothing, the OSError errno form, the one argument, or the args tuple.
void print_args_str(const qx_print_t* print, const qx_obj_exception_t* e) {
    size_t n = e->args->len;
    if (n == 0) {
        return;
    }
    // The test is for the exact type, so subclasses such as TimeoutError print their arguments in
    // the general form. An error number without a known text also falls through to it.
    if (e->base.type == &qx_type_OSError && n <= 2 && qx_obj_is_small_int(e->args->items[0])) {
        char buf[64];
        if (const char* text = qx_common_errno_to_str(e->args->items[0], buf, sizeof buf)) {
            print_errno_text(print, e, text);
            return;
        }
    }
    if (n == 1) {
        qx_obj_print_helper(print, e->args->items[0], PRINT_STR);
        return;
    }
    qx_obj_print_helper(print, e->args, PRINT_REPR);
}

// Arguments are read by position: 0 is errno, 1 strerror, 2 filename and 4 filename2; position 3
// has no attribute here. A null result means the name is not one of these.
qx_obj_t os_error_attr(const qx_obj_exception_t* e, qstr attr) {
    switch (attr) {
        case QX_QSTR_errno:
            return arg_or_none(e, 0);
        case QX_QSTR_strerror: {
            // With a single argument there is no stored text, so it is looked up from the error
            // number. With two or more, the second argument is returned as given, and with none
            // the result is None.
            if (e->args->len != 1) {
                return arg_or_none(e, 1);
            }
            char buf[64];
            const char* text = qx_common_errno_to_str(e->args->items[0], buf, sizeof buf);
            return text == nullptr ? qx_const_none : qx_obj_new_str_from_cstr(text);
        }
        case QX_QSTR_filename:
            return arg_or_none(e, 2);
        case QX_QSTR_filename2:
            return arg_or_none(e, 4);
        default:
            return QX_OBJ_NULL;
    }
}

// Leaving dest[0] null reports that the attribute was not found, which is why the value case sets
// nothing for types other than StopIteration.
void load_attr(qx_obj_exception_t* e, qstr attr, qx_obj_t* dest) {
    switch (attr) {
        case QX_QSTR_args:
            dest[0] = e->args;
            return;
        case QX_QSTR_value:
            if (e->base.type == &qx_type_StopIteration) {
                dest[0] = arg_or_none(e, 0);
            }
            return;
        case QX_QSTR___cause__:
            dest[0] = or_none(e->cause);
            return;
        case QX_QSTR___context__:
            dest[0] = or_none(e->context);
            return;
        case QX_QSTR___traceback__:
            dest[0] = e->traceback == empty_traceback() ? qx_const_none : QX_OBJ_FROM_PTR(e->traceback);
            return;
        case QX_QSTR___suppress_context__:
            dest[0] = qx_obj_new_bool(e->suppress_context);
            return;
        default:
            // Unlike the printed errno form, these attributes are offered to subclasses of OSError
            // too.
            if (is_subclass(e->base.type, &qx_type_OSError)) {
                dest[0] = os_error_attr(e, attr);
            }
            return;
    }
}

[[noreturn]] void raise_store_type(qstr attr, qstr wanted, qx_obj_t value) {
    qx_raise_TypeError_varg(QX_ERROR_TEXT("%q must be of type %q or %q, not %q"), attr, wanted,
                            static_cast<qstr>(QX_QSTR_None), static_cast<qstr>(qx_obj_get_type(value)->name));
}

// A chained exception: None clears, an exception instance is stored, anything else is refused.
qx_obj_t chained_value(qstr attr, qx_obj_t value) {
    if (value == qx_const_none) {
        return QX_OBJ_NULL;
    }
    if (!qx_obj_is_exception_instance(value)) {
        raise_store_type(attr, QX_QSTR_BaseException, value);
    }
    return value;
}

// True when the store was made; value null (a delete) is never accepted.
bool store_attr(qx_obj_exception_t* e, qstr attr, qx_obj_t value) {
    if (value == QX_OBJ_NULL) {
        return false;
    }
    switch (attr) {
        case QX_QSTR___cause__:
            // The check may raise, so it runs before either field changes. Setting a cause, even
            // None, also suppresses the context: a cause of None leaves nothing chained to print.
            e->cause = chained_value(attr, value);
            e->suppress_context = true;
            return true;
        case QX_QSTR___context__:
            e->context = chained_value(attr, value);
            return true;
        case QX_QSTR___suppress_context__:
            e->suppress_context = qx_obj_is_true(value);
            return true;
        case QX_QSTR___traceback__:
            if (value == qx_const_none) {
                e->traceback = empty_traceback();
            } else if (qx_obj_is_type(value, &qx_type_traceback)) {
                e->traceback = static_cast<qx_obj_traceback_t*>(value);
            } else {
                raise_store_type(attr, QX_QSTR_traceback, value);
            }
            return true;
        default:
            return false;
    }
}

// Grows (or makes) the entry array so that one more triple fits; false when it cannot.
bool traceback_reserve(qx_obj_traceback_t* tb) {
    if (tb->data == nullptr) {
        tb->data = static_cast<size_t*>(alloc_maybe(TRACEBACK_ENTRY_WORDS * sizeof(size_t), false));
        tb->alloc = tb->data == nullptr ? 0 : TRACEBACK_ENTRY_WORDS;
        tb->len = 0;
        return tb->data != nullptr;
    }
    if (static_cast<size_t>(tb->alloc - tb->len) >= TRACEBACK_ENTRY_WORDS) {
        return true;
    }
    size_t grown = size_t{tb->alloc} + TRACEBACK_ENTRY_WORDS;
    // The counts are 16 bits wide. 65535 words is exactly 21845 entries of three words, so that
    // size is still accepted and the next entry is dropped.
    if (grown > UINT16_MAX) {
        return false;
    }
    auto* data = static_cast<size_t*>(m_realloc_maybe(tb->data, grown * sizeof(size_t), true));
    // The fields are updated only after the new block is known, so on failure the traceback keeps
    // its old array and the entries already recorded.
    if (data == nullptr) {
        return false;
    }
    tb->data = data;
    tb->alloc = static_cast<uint16_t>(grown);
    return true;
}

// Returns a traceback that may be written to, replacing a null or the shared constant. If even the
// small object cannot be allocated, the emergency one is emptied and used, so an exception that
// held it earlier loses its entries.
qx_obj_traceback_t* own_traceback(qx_obj_exception_t* e) {
    if (e->traceback != nullptr && e->traceback != empty_traceback()) {
        return e->traceback;
    }
    auto* tb = static_cast<qx_obj_traceback_t*>(alloc_maybe(sizeof(qx_obj_traceback_t), true));
    if (tb == nullptr) {
        tb = emergency_traceback();
    }
    *tb = qx_obj_traceback_t{{&qx_type_traceback}, 0, 0, nullptr};
    e->traceback = tb;
    return tb;
}

// Entry 0 is the most recent call, so entries are printed from the highest index down. With five
// entries, limit 2 gives last = 3 and prints indexes 4 and 3, the outermost calls; limit -2 gives
// first = 2 and prints 1 and 0, the innermost. A limit of 0 prints them all.
void print_traceback_entries(const qx_print_t* print, const size_t* values, size_t n_entries, qx_int_t limit) {
    size_t first = n_entries;  // printed from first - 1 down to last
    size_t last = 0;
    if (limit > 0) {
        last = n_entries > static_cast<size_t>(limit) ? n_entries - static_cast<size_t>(limit) : 0;
    } else if (limit < 0) {
        first = QX_MIN(n_entries, static_cast<size_t>(-limit));
    }
    // The index is compared before it is lowered, so the body sees first - 1 down to last, and an
    // empty range ends at once even when both bounds are 0.
    for (size_t i = first; i-- > last;) {
        const size_t* entry = values + i * TRACEBACK_ENTRY_WORDS;
        qx_printf(print, "  File \"%q\", line %d", static_cast<qstr>(entry[0]), static_cast<int>(entry[1]));
        // A block number of 0 means no name was recorded, and the ", in" part is left out.
        if (entry[2] == 0) {
            qx_print_str(print, "\n");
        } else {
            qx_printf(print, ", in %q\n", static_cast<qstr>(entry[2]));
        }
    }
}

void print_chained(const qx_print_t* print, qx_obj_exception_t* e, qx_int_t limit) {
    qx_obj_t chained = e->cause;
    qx_rom_error_text_t intro = QX_ERROR_TEXT("The above exception was the direct cause of the following exception:");
    // An unsuppressed context takes precedence over the cause. Storing __cause__ from Python code
    // sets suppress_context, so normally the cause is shown once one has been given.
    if (!e->suppress_context && e->context != QX_OBJ_NULL && e->context != qx_const_none) {
        chained = e->context;
        intro = QX_ERROR_TEXT("During handling of the above exception, another exception occurred:");
    }
    if (chained == QX_OBJ_NULL || !qx_obj_is_exception_instance(chained)) {
        return;
    }
    // The mark sits on the native part, so the same exception is recognized again whichever object
    // refers to it.
    qx_obj_exception_t* native = qx_obj_exception_get_native(chained);
    if (native->marked) {
        return;
    }
    native->marked = true;
    // The chained exception is printed in full, with its own chain, before the joining sentence,
    // so the oldest exception comes first. The mark is lifted afterwards so that a later print
    // shows it again.
    qx_obj_print_exception_with_limit(print, chained, limit);
    native->marked = false;
    qx_printf(print, "\n%S\n\n", intro);
}

}  // namespace

qx_obj_t qx_obj_exception_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    // Any number of positional arguments up to the limit is accepted, but no keywords.
    qx_arg_check_num_sig(n_args, n_kw, qx_fun_sig(0, QX_OBJ_FUN_ARGS_MAX, false));
    auto* e = static_cast<qx_obj_exception_t*>(alloc_maybe(sizeof(qx_obj_exception_t), true));
    if (e == nullptr) {
        e = emergency_exception();
    }
    // Initialization must come before the arguments are stored, as it resets args to the empty
    // tuple. That tuple remains if the new one cannot be allocated. The emergency record also
    // takes on the requested type here, so handlers still match it.
    qx_obj_exception_initialize0(e, type);
    qx_obj_t tuple = n_args > 0 && gc_alloc_possible() ? qx_obj_new_tuple_maybe(n_args, args) : QX_OBJ_NULL;
    if (tuple != QX_OBJ_NULL) {
        e->args = static_cast<qx_obj_tuple_t*>(tuple);
    }
    return e;
}

// Sets every field without allocating or reading the old contents, so it works on fresh memory as
// well as on a reused record.
void qx_obj_exception_initialize0(qx_obj_exception_t* o, const qx_obj_type_t* type) {
    *o = qx_obj_exception_t{{type}, empty_args(), empty_traceback(), QX_OBJ_NULL, QX_OBJ_NULL, false, false};
}

qx_obj_t qx_obj_new_exception_args(const qx_obj_type_t* exc_type, size_t n_args, const qx_obj_t* args) {
    // The type must be native: the result is laid out as a bare qx_obj_exception_t, which is not
    // how an instance of a derived class is built.
    QX_REQUIRE(has_exception_constructor(exc_type));
    return qx_obj_exception_make_new(exc_type, n_args, 0, args);
}

qx_obj_t qx_obj_new_exception(const qx_obj_type_t* exc_type) {
    return qx_obj_new_exception_args(exc_type, 0, nullptr);
}

qx_obj_t qx_obj_new_exception_arg1(const qx_obj_type_t* exc_type, qx_obj_t arg) {
    return qx_obj_new_exception_args(exc_type, 1, &arg);
}

qx_obj_t qx_obj_new_exception_msg(const qx_obj_type_t* exc_type, qx_rom_error_text_t msg) {
    // The message is used as the format string with no arguments, so a percent sign in it is read
    // as the start of a conversion.
    return qx_obj_new_exception_msg_varg(exc_type, msg);
}

qx_obj_t qx_obj_new_exception_msg_varg(const qx_obj_type_t* exc_type, qx_rom_error_text_t fmt, ...) {
    va_list args;
    va_start(args, fmt);
    qx_obj_t e = qx_obj_new_exception_msg_vlist(exc_type, fmt, args);
    va_end(args);
    return e;
}

qx_obj_t qx_obj_new_exception_msg_vlist(const qx_obj_type_t* exc_type, qx_rom_error_text_t fmt, va_list args) {
    QX_REQUIRE(has_exception_constructor(exc_type));
    qx_obj_t msg = gc_alloc_possible() ? format_message(fmt, args) : QX_OBJ_NULL;
    // Without a message the exception is still made with the right type, so it can be raised and
    // matched but has no arguments.
    if (msg == QX_OBJ_NULL) {
        return qx_obj_new_exception(exc_type);
    }
    return qx_obj_new_exception_arg1(exc_type, msg);
}

bool qx_obj_is_native_exception_instance(qx_const_obj_t o) {
    // Small values that are not objects, and null, are ruled out before the type is read.
    return qx_obj_is_obj(o) && o != nullptr && has_exception_constructor(qx_obj_get_type(o));
}

bool qx_obj_is_exception_type(qx_const_obj_t t) {
    if (!qx_obj_is_type(t, &qx_type_type)) {
        return false;
    }
    auto* type = static_cast<const qx_obj_type_t*>(t);
    // The constructor comparison settles native types without climbing the tree; classes derived
    // from them need the walk.
    return has_exception_constructor(type) || is_subclass(type, &qx_type_BaseException);
}

// An instance of a class derived from an exception type holds the native
// exception as its one native part; until that is made it holds the marker.
static qx_obj_exception_t* native_exception(qx_const_obj_t o) {
    if (qx_obj_is_native_exception_instance(o)) {
        return static_cast<qx_obj_exception_t*>(const_cast<void*>(o));
    }
    if (!qx_obj_is_obj(o) || o == nullptr) {
        return nullptr;
    }
    const qx_obj_type_t* type = qx_obj_get_type(o);
    // Only an instance type has the subobj array read below, so the flag must be tested before the
    // cast.
    if ((type->flags & QX_TYPE_FLAG_INSTANCE_TYPE) == 0 || !is_subclass(type, &qx_type_BaseException)) {
        return nullptr;
    }
    qx_obj_t native = static_cast<const qx_obj_instance_t*>(o)->subobj[0];
    // While the marker is still in place this gives null, so a derived instance does not count as
    // an exception until its native part has been made.
    return qx_obj_is_native_exception_instance(native) ? static_cast<qx_obj_exception_t*>(native) : nullptr;
}

bool qx_obj_is_exception_instance(qx_const_obj_t o) {
    return native_exception(o) != nullptr;
}

qx_obj_exception_t* qx_obj_exception_get_native(qx_obj_t o) {
    return native_exception(o);
}

qx_obj_t qx_obj_exception_get_value(qx_obj_t o) {
    // The argument must be an exception instance, since the native part is used without a null
    // test. An exception without arguments gives None.
    return arg_or_none(qx_obj_exception_get_native(o), 0);
}

// Accepts an instance or an exception class. For an instance the object's own type is tested, not
// that of its native part, so handlers for derived classes match as well.
bool qx_obj_exception_match(qx_obj_t exc, const qx_obj_type_t* exc_type) {
    if (qx_obj_is_exception_instance(exc)) {
        return is_subclass(qx_obj_get_type(exc), exc_type);
    }
    return qx_obj_is_type(exc, &qx_type_type) && is_subclass(static_cast<const qx_obj_type_t*>(exc), exc_type);
}

void qx_obj_exception_clear_traceback(qx_obj_t o) {
    qx_obj_exception_t* e = qx_obj_exception_get_native(o);
    // The old traceback is just let go, not emptied, so other holders of it keep their entries.
    // The arguments stay, while the chain is dropped along with the traceback.
    e->traceback = empty_traceback();
    e->cause = QX_OBJ_NULL;
    e->context = QX_OBJ_NULL;
    e->suppress_context = false;
    e->marked = false;
}

void qx_obj_exception_add_traceback(qx_obj_t o, qstr file, size_t line, qstr block) {
    qx_obj_traceback_t* tb = own_traceback(qx_obj_exception_get_native(o));
    // An entry that does not fit is skipped silently, because this runs while an exception is
    // already being handled.
    if (!traceback_reserve(tb)) {
        return;
    }
    size_t* entry = tb->data + tb->len;
    entry[0] = file;
    entry[1] = line;
    entry[2] = block;
    // The length moves on by a whole entry after all three words are written; readers divide it by
    // three to count entries.
    tb->len = static_cast<uint16_t>(tb->len + TRACEBACK_ENTRY_WORDS);
}

// The count is in words, not entries, and the pointer leads to the traceback's own array, which a
// later added entry may move.
void qx_obj_exception_get_traceback(qx_obj_t o, size_t* n, size_t** values) {
    const qx_obj_traceback_t* tb = qx_obj_exception_get_native(o)->traceback;
    *n = tb->len;
    *values = tb->data;
}

void qx_obj_exception_attr(qx_obj_t self_in, qstr attr, qx_obj_t* dest) {
    qx_obj_exception_t* e = qx_obj_exception_get_native(self_in);
    // A null dest[0] asks for a load; the sentinel asks for a store of dest[1], or a delete when
    // that is null. Clearing dest[0] reports success, so a refused store leaves the sentinel for
    // the caller to see.
    if (dest[0] == QX_OBJ_NULL) {
        load_attr(e, attr, dest);
    } else if (dest[0] == QX_OBJ_SENTINEL && store_attr(e, attr, dest[1])) {
        dest[0] = QX_OBJ_NULL;
    }
}

void qx_obj_exception_print(const qx_print_t* print, qx_obj_t o_in, qx_print_kind_t kind) {
    auto* e = qx_obj_exception_get_native(o_in);
    auto k = static_cast<qx_print_kind_t>(kind & ~PRINT_EXC_SUBCLASS);
    bool subclass = (kind & PRINT_EXC_SUBCLASS) != 0;
    // The subclass flag suppresses the type name here. The name comes from the object passed in,
    // not from its native part, so a derived class shows its own name.
    if (!subclass && (k == PRINT_REPR || k == PRINT_EXC)) {
        qx_print_str(print, qstr_str(qx_obj_get_type(o_in)->name));
        if (k == PRINT_REPR) {
            qx_obj_print_helper(print, e->args, PRINT_REPR);
            return;
        }
    }
    if (k == PRINT_EXC) {
        // The separator is written even when there are no arguments to follow it.
        qx_print_str(print, ": ");
        print_args_str(print, e);
    } else if (k == PRINT_STR) {
        print_args_str(print, e);
    } else {
        qx_obj_print_helper(print, e->args, k);
    }
}

void qx_obj_print_exception(const qx_print_t* print, qx_obj_t exc) {
    qx_obj_print_exception_with_limit(print, exc, 0);
}

void qx_obj_print_exception_with_limit(const qx_print_t* print, qx_obj_t exc, qx_int_t limit) {
    // Any other object skips the chain and traceback and is printed on the last line alone.
    if (qx_obj_is_exception_instance(exc)) {
        print_chained(print, qx_obj_exception_get_native(exc), limit);
        size_t n;
        size_t* values;
        qx_obj_exception_get_traceback(exc, &n, &values);
        // The heading appears only when entries exist, so an exception that was never raised, or
        // whose entries were all dropped, prints just its final line.
        if (n > 0) {
            qx_print_str(print, "Traceback (most recent call last):\n");
            print_traceback_entries(print, values, n / TRACEBACK_ENTRY_WORDS, limit);
        }
    }
    qx_obj_print_helper(print, exc, PRINT_EXC);
    qx_print_str(print, "\n");
}
