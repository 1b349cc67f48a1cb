// Exception objects: their texts in every print kind, tracebacks with limits,
// chained causes, attributes, the emergency fallbacks when the heap is full,
// and the keyboard interrupt scheduled from another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <initializer_list>
#include <thread>
#include <vector>

#include "py/gc.h"
#include "py/misc.h"
#include "py/objexcept.h"
#include "py/objstr.h"
#include "py/qstr.h"
#include "py/runtime.h"
#include "py/state.h"
#include "py/unicode.h"
#include "supervisor/shared/translate/translate.h"
#include "tests/unit/except/fixture.h"

namespace {

// Each test gets a freshly started runtime. A test that stops it to try another heap, or none, has
// to start it again before it returns, because TearDown stops it once more.
class Exceptions : public ::testing::Test {
protected:
    void SetUp() override { rt_start(); }
    void TearDown() override { rt_stop(); }
};

qx_obj_t str(const char* s) {
    return qx_obj_new_str_from_cstr(s);
}

// Arguments live on the machine stack, where the collector sees them.
qx_obj_t make(const qx_obj_type_t* type, std::initializer_list<qx_obj_t> args) {
    return qx_obj_new_exception_args(type, args.size(), args.begin());
}

qx_obj_t load(qx_obj_t exc, qstr attr) {
    // Two null slots ask for a load. The handler puts the result into dest[0], which stays
    // QX_OBJ_NULL when the type has no such attribute, so a missing attribute can be told from one
    // whose value is None.
    qx_obj_t dest[2] = {QX_OBJ_NULL, QX_OBJ_NULL};
    qx_obj_exception_attr(exc, attr, dest);
    return dest[0];
}

// True when the store was accepted.
bool store(qx_obj_t exc, qstr attr, qx_obj_t value) {
    // The sentinel in the first slot asks for a store of the second; the handler accepts by
    // clearing the first. A value of QX_OBJ_NULL makes the request a delete.
    qx_obj_t dest[2] = {QX_OBJ_SENTINEL, value};
    qx_obj_exception_attr(exc, attr, dest);
    return dest[0] == QX_OBJ_NULL;
}

TEST_F(Exceptions, PrintKindsWithNoneOneAndSeveralArguments) {
    struct row {
        const qx_obj_type_t* type;
        // The nested braces below initialise this member directly, so each backing array lives as
        // long as rows. A row built by a helper function and returned would be left with a
        // dangling list.
        std::initializer_list<qx_obj_t> args;
        const char* str;
        const char* repr;
        const char* exc;
    };
    // No arguments give an empty text, one prints as itself and several print as a tuple. The repr
    // of a single argument keeps the tuple's trailing comma. An OSError with one or two arguments
    // and a known errno prints the errno text instead, but its repr still shows the raw arguments.
    const row rows[] = {
        {&qx_type_ValueError, {}, "", "ValueError()", "ValueError: "},
        {&qx_type_ValueError, {QX_OBJ_NEW_SMALL_INT(1), QX_OBJ_NEW_SMALL_INT(2)}, "(1, 2)", "ValueError(1, 2)",
         "ValueError: (1, 2)"},
        {&qx_type_KeyError, {str("k")}, "k", "KeyError('k',)", "KeyError: k"},
        {&qx_type_TypeError, {str("it's")}, "it's", "TypeError(\"it's\",)", "TypeError: it's"},
        {&qx_type_OSError, {QX_OBJ_NEW_SMALL_INT(2), str("x")}, "[Errno 2] No such file/directory: x",
         "OSError(2, 'x')", "OSError: [Errno 2] No such file/directory: x"},
        {&qx_type_OSError, {QX_OBJ_NEW_SMALL_INT(2)}, "[Errno 2] No such file/directory", "OSError(2,)",
         "OSError: [Errno 2] No such file/directory"},
        // No errno text, or not exactly OSError: the plain rules.
        {&qx_type_OSError, {QX_OBJ_NEW_SMALL_INT(99), str("x")}, "(99, 'x')", "OSError(99, 'x')",
         "OSError: (99, 'x')"},
        {&qx_type_TimeoutError, {QX_OBJ_NEW_SMALL_INT(2)}, "2", "TimeoutError(2,)", "TimeoutError: 2"},
        {&qx_type_OSError, {QX_OBJ_NEW_SMALL_INT(2), str("x"), str("f")}, "(2, 'x', 'f')", "OSError(2, 'x', 'f')",
         "OSError: (2, 'x', 'f')"},
    };
    for (const row& r : rows) {
        qx_obj_t e = make(r.type, r.args);
        EXPECT_EQ(print_to_string(e, PRINT_STR), r.str);
        EXPECT_EQ(print_to_string(e, PRINT_REPR), r.repr);
        EXPECT_EQ(print_to_string(e, PRINT_EXC), r.exc);
        // A derived class prints its native part without the type name.
        EXPECT_EQ(print_to_string(e, static_cast<qx_print_kind_t>(PRINT_STR | PRINT_EXC_SUBCLASS)), r.str);
    }
}

TEST_F(Exceptions, MessageFormsAndRaiseHelpers) {
    struct row {
        void (*raise)();
        const char* text;
    };
    // The lambdas capture nothing, so they convert to the plain function pointer in the row. The
    // names for %q are wrapped as qstr because variable arguments carry no type: the formatter has
    // to find exactly what it reads. A null message leaves the exception without arguments, hence
    // the empty text after the colon.
    const row rows[] = {
        {[] { qx_raise_msg(&qx_type_ValueError, nullptr); }, "ValueError: "},
        {[] { qx_raise_ValueError_varg(QX_ERROR_TEXT("%q must be of type %q, not %q"), qstr{QX_QSTR_value},
                                       qstr{QX_QSTR_int}, qstr{QX_QSTR_str}); },
         "ValueError: value must be of type int, not str"},
        {[] { qx_raise_OSError(5); }, "OSError: [Errno 5] Input/output error"},
        {[] { qx_raise_StopIteration(QX_OBJ_NULL); }, "StopIteration: "},
        {[] { qx_raise_ZeroDivisionError(); }, "ZeroDivisionError: division by zero"},
        {[] { qx_raise_recursion_depth(); }, "RuntimeError: maximum recursion depth exceeded"},
        {[] { qx_raise_TypeError_int_conversion(qx_const_none); }, "TypeError: can't convert NoneType to int"},
        {[] { qx_raise_type_arg(&qx_type_KeyError, QX_OBJ_NEW_SMALL_INT(7)); }, "KeyError: 7"},
        {[] { m_malloc_fail(100); }, "MemoryError: memory allocation failed, allocating 100 bytes"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(raised_text(r.raise), r.text);
    }
    // A message equal to an interned name is that interned word.
    qstr interned = qstr_from_str("Invalid pin");
    // The word has to be interned before the message is built. The formatted text "Invalid pin"
    // then matches it, and the comparison below is of object words, not of characters, so a
    // separate string with the same text would fail.
    qx_obj_t e = qx_obj_new_exception_msg_varg(&qx_type_NameError, QX_ERROR_TEXT("Invalid %q"), qstr_from_str("pin"));
    EXPECT_EQ(qx_obj_exception_get_value(e), QX_OBJ_NEW_QSTR(interned));
}

TEST_F(Exceptions, HierarchyAndMatching) {
    qx_obj_t e = qx_obj_new_exception(&qx_type_BrokenPipeError);
    // The match has to succeed for the type itself and for each base up to the root, not just for
    // the direct parent.
    for (const qx_obj_type_t* base : {&qx_type_BrokenPipeError, &qx_type_ConnectionError, &qx_type_OSError,
                                      &qx_type_Exception, &qx_type_BaseException}) {
        EXPECT_TRUE(qx_obj_exception_match(e, base));
    }
    EXPECT_FALSE(qx_obj_exception_match(e, &qx_type_TimeoutError));
    // The first operand may also be an exception type instead of an instance. KeyboardInterrupt
    // lies outside Exception, so a handler for Exception doesn't catch it.
    EXPECT_TRUE(qx_obj_exception_match(QX_OBJ_FROM_PTR(&qx_type_IndentationError), &qx_type_SyntaxError));
    EXPECT_FALSE(qx_obj_exception_match(QX_OBJ_FROM_PTR(&qx_type_KeyboardInterrupt), &qx_type_Exception));
    EXPECT_TRUE(qx_obj_is_exception_type(QX_OBJ_FROM_PTR(&qx_type_WatchDogTimeout)));
    EXPECT_FALSE(qx_obj_is_exception_type(QX_OBJ_FROM_PTR(&qx_type_int)));
    EXPECT_FALSE(qx_obj_is_exception_instance(QX_OBJ_NEW_SMALL_INT(1)));
    // No print slot: printed as a plain object.
    EXPECT_EQ(print_to_string(qx_obj_new_exception(&qx_type_WatchDogTimeout), PRINT_REPR), "<WatchDogTimeout>");
}

qstr code_py() {
    return qstr_from_str("code.py");
}

qx_obj_t with_frames(qx_obj_t e, int n) {
    const qstr blocks[] = {qstr_from_str("inner"), QX_QSTRnull, QX_QSTR__lt_module_gt_};
    for (int i = 0; i < n; ++i) {
        qx_obj_exception_add_traceback(e, code_py(), static_cast<size_t>(10 * (i + 1)), blocks[i % 3]);
    }
    return e;
}

TEST_F(Exceptions, TracebackLinesAndLimits) {
    const char* head = "Traceback (most recent call last):\n";
    const char* outer = "  File \"code.py\", line 30, in <module>\n";
    const char* middle = "  File \"code.py\", line 20\n";
    const char* inner = "  File \"code.py\", line 10, in inner\n";
    const char* tail = "ValueError: division by zero\n";
    qx_obj_t e = with_frames(qx_obj_new_exception_msg(&qx_type_ValueError, QX_ERROR_TEXT("division by zero")), 3);
    struct row {
        qx_int_t limit;
        std::string text;
    };
    const row rows[] = {
        {0, std::string(head) + outer + middle + inner + tail},
        {1, std::string(head) + outer + tail},
        {2, std::string(head) + outer + middle + tail},
        {5, std::string(head) + outer + middle + inner + tail},
        {-1, std::string(head) + inner + tail},
        {-2, std::string(head) + middle + inner + tail},
        {-7, std::string(head) + outer + middle + inner + tail},
    };
    for (const row& r : rows) {
        EXPECT_EQ(exception_text(e, r.limit), r.text) << r.limit;
    }
    // Without traceback entries the heading line is left out as well, and an object that is no
    // exception is printed as its plain value.
    EXPECT_EQ(exception_text(qx_obj_new_exception(&qx_type_KeyError)), "KeyError: \n");
    EXPECT_EQ(exception_text(QX_OBJ_NEW_SMALL_INT(3)), "3\n");

    qx_obj_exception_clear_traceback(e);
    EXPECT_EQ(exception_text(e), tail);
    size_t n;
    size_t* values;
    qx_obj_exception_get_traceback(e, &n, &values);
    EXPECT_EQ(n, 0u);
}

TEST_F(Exceptions, ChainedCausesAndContexts) {
    // Only y gets a frame, so the expected text shows that each exception in the chain prints its
    // own traceback, or none.
    qx_obj_t y = with_frames(qx_obj_new_exception_msg(&qx_type_KeyError, QX_ERROR_TEXT("division by zero")), 1);
    qx_obj_t x = qx_obj_new_exception_msg(&qx_type_ValueError, QX_ERROR_TEXT("division by zero"));
    const std::string y_text = "Traceback (most recent call last):\n  File \"code.py\", line 10, in inner\nKeyError: division by zero\n";

    // The older exception is printed first and the one being reported last, with the sentence
    // between them telling a context from a cause.
    ASSERT_TRUE(store(x, QX_QSTR___context__, y));
    EXPECT_EQ(exception_text(x), y_text +
                                     "\nDuring handling of the above exception, another exception occurred:\n\n"
                                     "ValueError: division by zero\n");
    // raise x from y: the cause, and the context is suppressed.
    ASSERT_TRUE(store(x, QX_QSTR___cause__, y));
    EXPECT_EQ(exception_text(x),
              y_text + "\nThe above exception was the direct cause of the following exception:\n\nValueError: division by zero\n");
    // Storing a cause, even None, suppresses the context. The context y is still set at this
    // point, yet x prints alone, as after "raise x from None".
    ASSERT_TRUE(store(x, QX_QSTR___cause__, qx_const_none));
    EXPECT_EQ(exception_text(x), "ValueError: division by zero\n");

    // A chain that leads back to itself is printed once round and stops.
    qx_obj_t a = qx_obj_new_exception(&qx_type_TypeError);
    qx_obj_t b = qx_obj_new_exception(&qx_type_IndexError);
    ASSERT_TRUE(store(a, QX_QSTR___context__, b));
    ASSERT_TRUE(store(b, QX_QSTR___context__, a));
    const std::string sep = "\nDuring handling of the above exception, another exception occurred:\n\n";
    // The walk goes from a to b and back to a, where it stops. The chain prints oldest first, so a
    // appears at both ends, and the exception that points to itself below appears twice.
    EXPECT_EQ(exception_text(a), "TypeError: \n" + sep + "IndexError: \n" + sep + "TypeError: \n");
    ASSERT_TRUE(store(a, QX_QSTR___context__, a));
    EXPECT_EQ(exception_text(a), "TypeError: \n" + sep + "TypeError: \n");
}

TEST_F(Exceptions, AttributesLoadAndStore) {
    // The attributes are read by position: errno, strerror and filename are the first three
    // arguments and filename2 is the fifth. The fourth, 0 here, shows up only in args.
    qx_obj_t os = make(&qx_type_OSError, {QX_OBJ_NEW_SMALL_INT(2), str("msg"), str("f"), QX_OBJ_NEW_SMALL_INT(0),
                                          str("g")});
    EXPECT_EQ(print_to_string(load(os, QX_QSTR_args), PRINT_REPR), "(2, 'msg', 'f', 0, 'g')");
    EXPECT_EQ(load(os, QX_QSTR_errno), QX_OBJ_NEW_SMALL_INT(2));
    EXPECT_EQ(print_to_string(load(os, QX_QSTR_strerror), PRINT_STR), "msg");
    EXPECT_EQ(print_to_string(load(os, QX_QSTR_filename), PRINT_STR), "f");
    EXPECT_EQ(print_to_string(load(os, QX_QSTR_filename2), PRINT_STR), "g");
    qx_obj_t one = make(&qx_type_OSError, {QX_OBJ_NEW_SMALL_INT(2)});
    EXPECT_EQ(print_to_string(load(one, QX_QSTR_strerror), PRINT_STR), "No such file/directory");
    // With a single argument strerror is looked up from the errno, and 99 has no text. None means
    // that an OSError lacks the value, while QX_OBJ_NULL, as for the ValueError below, means that
    // the type has no such attribute.
    EXPECT_EQ(load(make(&qx_type_OSError, {QX_OBJ_NEW_SMALL_INT(99)}), QX_QSTR_strerror), qx_const_none);
    EXPECT_EQ(load(one, QX_QSTR_filename), qx_const_none);
    EXPECT_EQ(load(qx_obj_new_exception(&qx_type_OSError), QX_QSTR_errno), qx_const_none);
    EXPECT_EQ(load(make(&qx_type_ValueError, {QX_OBJ_NEW_SMALL_INT(2)}), QX_QSTR_errno), QX_OBJ_NULL);

    qx_obj_t stop = make(&qx_type_StopIteration, {QX_OBJ_NEW_SMALL_INT(5)});
    // The value of a StopIteration is its first argument, or None without one. Other types don't
    // have the attribute, even when they carry an argument.
    EXPECT_EQ(load(stop, QX_QSTR_value), QX_OBJ_NEW_SMALL_INT(5));
    EXPECT_EQ(load(qx_obj_new_exception(&qx_type_StopIteration), QX_QSTR_value), qx_const_none);
    EXPECT_EQ(load(make(&qx_type_ValueError, {QX_OBJ_NEW_SMALL_INT(5)}), QX_QSTR_value), QX_OBJ_NULL);

    qx_obj_t e = qx_obj_new_exception(&qx_type_ValueError);
    EXPECT_EQ(load(e, QX_QSTR___cause__), qx_const_none);
    EXPECT_EQ(load(e, QX_QSTR___traceback__), qx_const_none);
    EXPECT_EQ(load(e, QX_QSTR___suppress_context__), qx_const_false);
    // Storing a context leaves the suppress flag alone, unlike storing a cause.
    ASSERT_TRUE(store(e, QX_QSTR___context__, stop));
    EXPECT_EQ(load(e, QX_QSTR___context__), stop);
    EXPECT_EQ(load(e, QX_QSTR___suppress_context__), qx_const_false);
    // The flag keeps only the truth of what is stored, so the integer 1 reads back as True.
    ASSERT_TRUE(store(e, QX_QSTR___suppress_context__, QX_OBJ_NEW_SMALL_INT(1)));
    EXPECT_EQ(load(e, QX_QSTR___suppress_context__), qx_const_true);

    with_frames(stop, 1);
    qx_obj_t tb = load(stop, QX_QSTR___traceback__);
    ASSERT_TRUE(qx_obj_is_type(tb, &qx_type_traceback));
    char expect[64];
    snprintf(expect, sizeof expect, "<traceback object at 0x%x>", static_cast<unsigned>(qx_obj_word(tb)));
    EXPECT_EQ(print_to_string(tb, PRINT_REPR), expect);
    // The traceback comes from stop and is handed to e, and loading it returns the very same
    // object, not a copy. Storing None takes it off e again.
    ASSERT_TRUE(store(e, QX_QSTR___traceback__, tb));
    EXPECT_EQ(load(e, QX_QSTR___traceback__), tb);
    ASSERT_TRUE(store(e, QX_QSTR___traceback__, qx_const_none));
    EXPECT_EQ(load(e, QX_QSTR___traceback__), qx_const_none);

    // A value of the wrong type raises, so store doesn't return here. That differs from the two
    // refusals at the end, where the request is simply left unhandled and store answers false.
    EXPECT_EQ(raised_text([&] { store(e, QX_QSTR___cause__, QX_OBJ_NEW_SMALL_INT(5)); }),
              "TypeError: __cause__ must be of type BaseException or None, not int");
    EXPECT_EQ(raised_text([&] { store(e, QX_QSTR___context__, str("x")); }),
              "TypeError: __context__ must be of type BaseException or None, not str");
    EXPECT_EQ(raised_text([&] { store(e, QX_QSTR___traceback__, QX_OBJ_NEW_SMALL_INT(5)); }),
              "TypeError: __traceback__ must be of type traceback or None, not int");
    EXPECT_FALSE(store(e, QX_QSTR_args, qx_const_none));
    EXPECT_FALSE(store(e, QX_QSTR___cause__, QX_OBJ_NULL));  // a delete
}

TEST_F(Exceptions, ConstructorRefusesKeywords) {
    // The same two words serve both calls. Counted as no positional and one keyword argument they
    // are the pair key=1, which must raise; counted as two positional ones they are the plain
    // values 'key' and 1.
    qx_obj_t args[2] = {QX_OBJ_NEW_QSTR(QX_QSTR_key), QX_OBJ_NEW_SMALL_INT(1)};
    EXPECT_NE(raised_text([&] { qx_obj_exception_make_new(&qx_type_ValueError, 0, 1, args); }), "");
    qx_obj_t e = qx_obj_exception_make_new(&qx_type_ValueError, 2, 0, args);
    EXPECT_EQ(print_to_string(e, PRINT_REPR), "ValueError('key', 1)");
}

// Fills the heap, leaving free at most `keep` bytes; answers the blocks taken.
std::vector<void*> fill_heap(size_t keep) {
    std::vector<void*> blocks;
    // Large blocks fill the heap quickly and each halving fits the gaps that remain, down to a
    // single block.
    for (size_t size = 4096; size >= GC_BLOCK_BYTES; size /= 2) {
        while (true) {
            gc_info_t info;
            gc_info(&info);
            // max_free counts blocks, hence the conversion to bytes. With keep = 0 the loop goes
            // on until no block is free.
            if (info.max_free * GC_BLOCK_BYTES <= keep) {
                return blocks;
            }
            // This allocator answers null instead of raising, so a refusal only moves on to the
            // next smaller size.
            void* p = m_malloc_maybe(size);
            if (p == nullptr) {
                break;
            }
            blocks.push_back(p);
        }
    }
    return blocks;
}

TEST_F(Exceptions, FullHeapFallsBackToEmergencyObjects) {
    rt_stop();
    rt_start(4096);
    const qstr file = code_py();  // interned while there is room
    // The addresses of the filling blocks are kept in a std::vector outside this heap, where the
    // collector doesn't look. A collection started by a failing allocation could free them and
    // make room again.
    QX_STATE_MEM(gc_auto_collect_enabled) = 0;
    void* hole = m_malloc(2 * GC_BLOCK_BYTES);  // later exactly the room of one exception
    std::vector<void*> held = fill_heap(0);
    qx_obj_t e = qx_obj_new_exception_msg(&qx_type_MemoryError, QX_ERROR_TEXT("division by zero"));
    // With no block free the exception is the fixed object in the VM state. It keeps its type but
    // loses the message, since there is no room for arguments.
    EXPECT_EQ(e, QX_OBJ_FROM_PTR(&QX_STATE_VM(qx_emergency_exception_obj)));
    EXPECT_EQ(print_to_string(e, PRINT_EXC), "MemoryError: ");
    qx_obj_exception_add_traceback(e, file, 1, QX_QSTRnull);  // dropped: no room for entries
    EXPECT_EQ(exception_text(e), "MemoryError: \n");
    // Raising has to work in the same state, including for the allocation failure itself.
    EXPECT_EQ(raised_text([] { m_malloc(64); }), "MemoryError: ");
    EXPECT_EQ(raised_text([] { qx_raise_ValueError(QX_ERROR_TEXT("division by zero")); }), "ValueError: ");

    // Room for the object but not for its arguments: no arguments.
    static_assert(sizeof(qx_obj_exception_t) <= 2 * GC_BLOCK_BYTES);
    // The two blocks of the hole are just enough for the exception object, as the assertion above
    // guarantees, and nothing is left for the tuple of its two arguments.
    m_free(hole);
    qx_obj_t f = make(&qx_type_KeyError, {QX_OBJ_NEW_SMALL_INT(1), QX_OBJ_NEW_SMALL_INT(2)});
    EXPECT_NE(f, QX_OBJ_FROM_PTR(&QX_STATE_VM(qx_emergency_exception_obj)));
    EXPECT_EQ(print_to_string(f, PRINT_REPR), "KeyError()");
    qx_obj_exception_add_traceback(f, file, 1, QX_QSTRnull);  // emergency traceback, no data
    EXPECT_EQ(exception_text(f), "KeyError: \n");

    // A message longer than its format keeps what fits once the heap refuses to
    // grow it, cut on a whole character.
    // Two holes of three blocks: the message's str and text fill one, so the
    // text cannot grow; the exception and its tuple take the other.
    for (void* p : held) {
        m_free(p);
    }
    void* hole_a = m_malloc(3 * GC_BLOCK_BYTES);
    // This block stays allocated so that the two holes can't merge into one run of six, in which
    // the text would have room to grow.
    [[maybe_unused]] void* between = m_malloc(GC_BLOCK_BYTES);
    void* hole_b = m_malloc(3 * GC_BLOCK_BYTES);
    // The rest of the heap is filled before the holes are opened; otherwise the filling blocks
    // would take them.
    held = fill_heap(0);
    m_free(hole_a);
    m_free(hole_b);
    // The escapes are two-byte UTF-8 characters, so a cut at an arbitrary byte could split one.
    // The closing check rejects such a text.
    const std::string name = "xx\xc3\xa9t\xc3\xa9 \xc3\xa9t\xc3\xa9 \xc3\xa9t\xc3\xa9 \xc3\xa9t\xc3\xa9 \xc3\xa9t\xc3\xa9";
    const std::string full = "can't convert " + name + " to int";
    qx_obj_t g = qx_obj_new_exception_msg_varg(&qx_type_ValueError, QX_ERROR_TEXT("can't convert %s to int"),
                                               name.c_str());
    std::string text = print_to_string(g, PRINT_STR);
    EXPECT_LT(text.size(), full.size());
    // The words before the name take 14 bytes, so a longer result proves that part of the name was
    // kept and not just the start of the format.
    EXPECT_GT(text.size(), 14u);
    EXPECT_EQ(text, full.substr(0, text.size()));
    EXPECT_TRUE(unicode_encoding_check(0, reinterpret_cast<const uint8_t*>(text.data()), text.size())) << text;
}

TEST_F(Exceptions, NoHeapGivesEmergencyExceptionWithoutArguments) {
    rt_stop();
    qx_obj_t e = qx_obj_new_exception_msg(&qx_type_RuntimeError, QX_ERROR_TEXT("division by zero"));
    EXPECT_EQ(e, QX_OBJ_FROM_PTR(&QX_STATE_VM(qx_emergency_exception_obj)));
    EXPECT_EQ(print_to_string(e, PRINT_REPR), "RuntimeError()");
    // TearDown stops the runtime, so it has to be running again by then.
    rt_start();
}

TEST_F(Exceptions, TracebackGrowsPastManyFrames) {
    qx_obj_t e = qx_obj_new_exception(&qx_type_ValueError);
    with_frames(e, 300);
    size_t n;
    size_t* values;
    qx_obj_exception_get_traceback(e, &n, &values);
    // Each entry takes three words, so 300 frames make 900. The line number is the second word of
    // an entry: the last one starts at 3 * 299 and holds 10 * 300 = 3000, which shows that growing
    // kept the entries in place.
    ASSERT_EQ(n, 900u);
    EXPECT_EQ(values[3 * 299 + 1], 3000u);
}

// Real phases start at 0 and only rise, so a negative value can't be mistaken for one.
constexpr int GIVE_UP = -1;

// False when the other side gave up.
bool wait_for(const std::atomic<int>& phase, int value) {
    int now;
    // The phase is loaded once per turn and kept, so the answer below rests on the same value that
    // ended the loop.
    while ((now = phase.load()) != value && now != GIVE_UP) {
        std::this_thread::yield();
    }
    return now == value;
}

// The interrupt is scheduled from another thread while the interpreter's
// thread is in the middle of adding traceback entries to the same exception
// (caught from the previous interrupt), as the virtual machine would be.
// Only the interpreter's thread may touch the traceback: the entries stay
// whole, and the next raise starts with none.
TEST_F(Exceptions, KeyboardInterruptFromAnotherThread) {
    constexpr int rounds = 500;
    std::atomic<int> phase{0};
    std::thread sender([&] {
        // The two threads take turns through phase. In round r the interpreter's thread sets 2r +
        // 1 to ask for an interrupt and the sender answers with 2r + 2, so round 0 uses 1 and 2,
        // round 1 uses 3 and 4.
        for (int r = 0; r < rounds && wait_for(phase, 2 * r + 1); ++r) {
            qx_sched_keyboard_interrupt();
            phase.store(2 * r + 2);
        }
    });
    // The first interrupt is scheduled here so that round 0 has one to raise; later rounds raise
    // the one the sender scheduled in the round before.
    qx_sched_keyboard_interrupt();
    for (int r = 0; r < rounds && !HasFailure(); ++r) {
        qx_obj_t e = catch_raise([] { qx_handle_pending(QX_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS); });
        // The interrupt is one fixed object that is raised again and again, so entries from an
        // earlier round would still be there if the raise didn't drop them.
        if (e != QX_OBJ_FROM_PTR(&QX_STATE_VM(qx_kbd_exception))) {
            ADD_FAILURE() << "round " << r << ": the interrupt was not raised";
            break;
        }
        size_t n;
        size_t* values;
        qx_obj_exception_get_traceback(e, &n, &values);
        EXPECT_EQ(n, 0u);
        with_frames(e, 2);
        phase.store(2 * r + 1);
        // The interrupt arrives between the two pairs of entries. It must neither clear the first
        // pair nor disturb the second.
        wait_for(phase, 2 * r + 2);
        with_frames(e, 2);
        qx_obj_exception_get_traceback(e, &n, &values);
        EXPECT_EQ(n, 12u);
        // Four entries of three words make 12, and word 10 is the line number of the fourth. The
        // second pair counts from 10 again, so that line is 20. The test on n keeps the read
        // inside the array when the count is wrong.
        EXPECT_EQ(n == 12 ? values[10] : 0, 20u);
    }
    // After an early exit the sender may still be waiting for the next odd phase, and join would
    // then never return.
    phase.store(GIVE_UP);
    sender.join();
}

TEST_F(Exceptions, InterruptScheduledTwiceIsRaisedOnceAndClearable) {
    qx_sched_keyboard_interrupt();
    qx_sched_keyboard_interrupt();
    // There is one pending slot, so the second request changes nothing: the first call raises and
    // the next finds the slot empty.
    EXPECT_NE(catch_raise([] { qx_handle_pending(QX_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS); }), nullptr);
    EXPECT_EQ(catch_raise([] { qx_handle_pending(QX_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS); }), nullptr);

    qx_sched_keyboard_interrupt();
    // Running callbacks only leaves the interrupt pending for a later call, while the clearing
    // mode below empties the slot without raising.
    qx_handle_pending(QX_HANDLE_PENDING_CALLBACKS_ONLY);
    EXPECT_NE(QX_STATE_THREAD(qx_pending_exception).load(), nullptr);
    qx_handle_pending(QX_HANDLE_PENDING_CALLBACKS_AND_CLEAR_EXCEPTIONS);
    EXPECT_EQ(QX_STATE_THREAD(qx_pending_exception).load(), nullptr);
    EXPECT_EQ(exception_text(QX_OBJ_FROM_PTR(&QX_STATE_VM(qx_reload_exception))), "ReloadException: \n");
}

}  // namespace
