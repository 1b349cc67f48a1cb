// str and bytes: methods, slicing, `%` and str.format against CPython's answers,
// the firmware's own messages where they differ, and sizes from user values.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "py/objarray.h"
#include "py/objdict.h"
#include "py/objlist.h"
#include "py/objslice.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/qstr.h"
#include "py/runtime.h"
#include "py/objdeps.h"
#include "str_fixture.h"

namespace {

#include "str_cases.inc"

// Runs tables of cases and hand-written ones through type slots, method lookup and operators, and
// compares the text of each outcome with the expected one. outcome() turns a raise into text as
// well, so results and failures are checked in the same way. In a table row the receiver or
// pattern comes first and the rest is consumed by repeated build() calls. As a raise jumps past
// destructors, object arguments are kept in plain arrays or initializer lists.
class Strings : public StrTest {};

// Uses the stored length, so a zero byte inside the text does not end it.
std::string text_of(const val_t& v) { return std::string(v.data, v.len); }

// With STR_MSG set in the environment, a raise also gives its message, so a row that expects a
// bare type name then differs and shows the message in the failure.
std::string run_method(const case_t& c) {
    return outcome([&] {
        const val_t* p = c.v;
        qx_obj_t self = build(p);
        // The second entry is the method name. It is interned rather than built, because the
        // locals are looked up by qstr, and so p has to be advanced by hand.
        qstr name = qstr_from_strn(p->data, p->len);
        ++p;
        // On the stack, not in a vector: a raise skips every destructor.
        qx_obj_t args[16];
        size_t n = 0;
        // c.n counts table entries, not arguments: a list of two ints takes three entries but one
        // build() call, so the loop compares positions.
        while (p < c.v + c.n) {
            args[n++] = build(p);
        }
        return call_method(self, name, n, args);
    }, getenv("STR_MSG") != nullptr);
}

TEST_F(Strings, MethodsMatchCPython) {
    for (const case_t& c : method_cases) {
        EXPECT_EQ(run_method(c), c.expect) << text_of(c.v[0]) << "." << text_of(c.v[1]);
    }
}

TEST_F(Strings, IndexingAndSlicingMatchCPython) {
    for (const case_t& c : slice_cases) {
        std::string got = outcome([&] {
            const val_t* p = c.v;
            qx_obj_t self = build(p);
            qx_obj_t index;
            // Two entries are the receiver and a plain index; otherwise the row holds start and
            // stop of a slice.
            if (c.n == 2) {
                index = build(p);
            } else {
                // Built in a statement of its own so that start is read before stop, whatever
                // order the arguments below are evaluated in.
                qx_obj_t start = build(p);
                index = qx_obj_new_slice(start, build(p), qx_const_none);
            }
            // QX_OBJ_SENTINEL as the value asks the slot to load rather than to store or delete.
            return QX_OBJ_TYPE_GET_SLOT(qx_obj_get_type(self), subscr)(self, index, QX_OBJ_SENTINEL);
        });
        EXPECT_EQ(got, c.expect) << repr(S(text_of(c.v[0]))) << " case with " << c.n << " values";
    }
}

TEST_F(Strings, PercentFormattingMatchesCPython) {
    for (const case_t& c : pct_cases) {
        std::string got = outcome([&] {
            const val_t* p = c.v;
            qx_obj_t pattern = build(p);
            return qx_binary_op(QX_BINARY_OP_MODULO, pattern, build(p));
        });
        EXPECT_EQ(got, c.expect) << text_of(c.v[0]);
    }
}

TEST_F(Strings, FormatMethodMatchesCPython) {
    for (const case_t& c : format_cases) {
        std::string got = outcome([&] {
            const val_t* p = c.v;
            qx_obj_t pattern = build(p);
            // The cast relies on the layout of the row: pattern, then a tuple of positional
            // arguments, then a dict of keywords.
            auto* args = static_cast<qx_obj_tuple_t*>(build(p));
            qx_obj_t kw = build(p);
            qx_obj_t all[16];
            // copy_n returns the end of what it wrote, so n is the number of positional arguments
            // and the keyword pairs go in right behind them.
            size_t n = std::copy_n(args->items, args->len, all) - all;
            qx_map_t* map = qx_obj_dict_get_map(kw);
            size_t n_kw = 0;
            // The table has unused slots between its entries, so all alloc slots are visited and
            // the empty ones skipped.
            for (size_t i = 0; i < map->alloc; ++i) {
                if (qx_map_slot_is_filled(map, i)) {
                    // Keyword names reach a call interned, as the compiler emits them.
                    all[n++] = QX_OBJ_NEW_QSTR(qx_obj_str_get_qstr(map->table[i].key));
                    all[n++] = map->table[i].value;
                    // Counts pairs while n has grown by two words; the call below wants pairs.
                    ++n_kw;
                }
            }
            return call_method(pattern, QX_QSTR_format, args->len, all, n_kw);
        });
        EXPECT_EQ(got, c.expect) << text_of(c.v[0]);
    }
}

// run is a plain function pointer, so the lambdas in the table cannot capture. Their objects are
// thus made when the case runs, on the heap of the current test.
struct message_case {
    const char* what;
    std::string (*run)();
    const char* expect;
};

// Arguments live on the stack: a raise skips every destructor.
using args_t = std::initializer_list<qx_obj_t>;

// The argument objects are made by the caller, before outcome() has set its handler, so making
// them must not raise; self and name are made inside it.
std::string method_error(const char* self, const char* name, const args_t& args) {
    return outcome([&] { return call_method(S(self), qstr_from_str(name), args.size(), args.begin()); }, true);
}

std::string pct_error(const char* pattern, qx_obj_t arg) {
    return outcome([&] { return qx_binary_op(QX_BINARY_OP_MODULO, S(pattern), arg); }, true);
}

std::string format_error(const char* pattern, const args_t& args) {
    return outcome([&] { return call_method(S(pattern), QX_QSTR_format, args.size(), args.begin()); }, true);
}

// An initializer list gives const elements, while the list constructor takes a non-const pointer.
qx_obj_t list_of(const args_t& items) { return qx_obj_new_list(items.size(), const_cast<qx_obj_t*>(items.begin())); }
qx_obj_t tuple_of(const args_t& items) { return qx_obj_new_tuple(items.size(), items.begin()); }
qx_obj_t call(qx_obj_t self, qstr name, const args_t& args) { return call_method(self, name, args.size(), args.begin()); }

TEST_F(Strings, FailuresCarryTheirMessages) {
    // For `%`, a tuple is spread over the conversions and any other value is a single argument:
    // (1,) leaves the second %s without a value, (1, 2) leaves one over, and the plain 5 cannot
    // serve a named conversion.
    const message_case cases[] = {
        {"rsplit(None, n)", [] { return method_error("a b", "rsplit", {qx_const_none, I(1)}); },
         "!NotImplementedError: rsplit(None,n)"},
        {"empty separator", [] { return method_error("ab", "split", {S("")}); }, "!ValueError: empty separator"},
        {"index", [] { return method_error("ab", "index", {S("z")}); }, "!ValueError: substring not found"},
        {"implicit", [] { return method_error("ab", "find", {B("a")}); },
         "!TypeError: can't convert 'bytes' object to str implicitly"},
        {"join", [] { return method_error(",", "join", {list_of({I(1)})}); },
         "!TypeError: join expects a list of str/bytes objects consistent with self object"},
        {"step", [] { return outcome([] {
             return QX_OBJ_TYPE_GET_SLOT(qx_obj_get_type(S("abc")), subscr)(S("abc"), qx_obj_new_slice(qx_const_none, qx_const_none, I(2)), QX_OBJ_SENTINEL); }, true); },
         "!NotImplementedError: only slices with step=1 (aka None) are supported"},
        {"str index", [] { return outcome([] {
             // Index 3 is the first one outside the three characters.
             return QX_OBJ_TYPE_GET_SLOT(qx_obj_get_type(S("abc")), subscr)(S("abc"), I(3), QX_OBJ_SENTINEL); }, true); },
         "!IndexError: string index out of range"},
        {"needs dict", [] { return pct_error("%(a)s", I(5)); }, "!TypeError: format needs a dict"},
        {"more args", [] { return pct_error("%s %s", tuple_of({I(1)})); },
         "!TypeError: format string needs more arguments"},
        {"not all", [] { return pct_error("%s", tuple_of({I(1), I(2)})); },
         "!TypeError: format string didn't convert all arguments"},
        {"incomplete", [] { return pct_error("%", qx_const_empty_tuple); }, "!ValueError: incomplete format"},
        {"unsupported", [] { return pct_error("%y", I(1)); },
         "!ValueError: unsupported format character 'y' (0x79) at index 1"},
        {"%c", [] { return pct_error("%c", S("ab")); }, "!TypeError: %c needs int or char"},
        {"char range", [] { return pct_error("%c", I(0x110000)); }, "!OverflowError: char not in range(0x110000)"},
        {"switch", [] { return format_error("{}{0}", {I(1)}); },
         "!ValueError: can't switch from automatic field numbering to manual field specification"},
        {"tuple index", [] { return format_error("{2}", {I(1)}); },
         "!IndexError: tuple index out of range"},
        {"attributes", [] { return format_error("{0.x}", {I(1)}); },
         "!NotImplementedError: attributes not supported"},
        {"unmatched", [] { return format_error("}", {}); }, "!ValueError: unmatched '}' in format"},
        {"conversion", [] { return format_error("{!x}", {I(1)}); },
         "!ValueError: bad conversion specifier"},
        {"list spec", [] { return format_error("{:10}", {list_of({})}); },
         "!TypeError: can't convert 'list' object to str implicitly"},
        {"unknown code", [] { return format_error("{:s}", {I(1)}); },
         "!ValueError: unknown format code 's' for object of type 'int'"},
        {"encoding", [] { return outcome([] {
             qx_obj_t a[] = {B("abc"), S("latin-1")};
             return call_type(&qx_type_str, 2, a); }, true); },
         "!LookupError: unknown encoding: latin-1"},
        {"no encoding", [] { return outcome([] {
             qx_obj_t a[] = {S("abc")};
             return call_type(&qx_type_bytes, 1, a); }, true); },
         "!TypeError: string argument without an encoding"},
        {"byte range", [] { return outcome([] {
             // 256 is the first value that does not fit a byte; the constructor test below takes
             // 255 from a list.
             qx_obj_t a[] = {list_of({I(256)})};
             return call_type(&qx_type_bytes, 1, a); }, true); },
         "!ValueError: bytes value out of range"},
        {"non-hex", [] { return outcome([] { return qx_obj_bytes_fromhex(QX_OBJ_FROM_PTR(&qx_type_bytes), S("0")); }, true); },
         "!ValueError: non-hex digit"},
    };
    for (const message_case& c : cases) {
        EXPECT_EQ(c.run(), c.expect) << c.what;
    }
}

TEST_F(Strings, ConstructorsShareDataAndKeepTheInternedRule) {
    // The text must not be interned already: a result replaced by an interned string would not
    // point at the same data.
    qx_obj_t text = S("a text that is new");
    qx_obj_t enc[] = {text, S("utf-8")};
    qx_obj_t bytes = call_type(&qx_type_bytes, 2, enc);
    size_t n1;
    size_t n2;
    // Compares addresses, not contents: encoding to UTF-8 and decoding back must reuse the same
    // bytes without a copy.
    EXPECT_EQ(qx_obj_str_get_data(bytes, &n1), qx_obj_str_get_data(text, &n2));
    qx_obj_t back = call_method(bytes, QX_QSTR_decode, 0, nullptr);
    EXPECT_EQ(qx_obj_str_get_data(back, &n1), qx_obj_str_get_data(text, &n2));
    // This text is already interned, so decoding must give the qstr itself; the check compares
    // object words, and an equal string made anew would fail.
    qx_obj_t interned[] = {B("str"), S("ascii")};
    EXPECT_EQ(call_type(&qx_type_str, 2, interned), QX_OBJ_NEW_QSTR(QX_QSTR_str));
    EXPECT_EQ(call_type(&qx_type_str, 0, nullptr), QX_OBJ_NEW_QSTR(QX_QSTR_));
    // An int argument is a count of zero bytes, not a value, so 3 gives three of them, and the -1
    // below is refused.
    qx_obj_t one[] = {I(3)};
    EXPECT_EQ(repr(call_type(&qx_type_bytes, 1, one)), "b'\\x00\\x00\\x00'");
    qx_obj_t neg[] = {I(-1)};
    EXPECT_EQ(outcome([&] { return call_type(&qx_type_bytes, 1, neg); }), "!ValueError");
    qx_obj_t from_list[] = {list_of({I(1), I(255)})};
    EXPECT_EQ(repr(call_type(&qx_type_bytes, 1, from_list)), "b'\\x01\\xff'");
    // Without an encoding, str() of bytes is their repr. The outer repr then picks double quotes,
    // because the text itself contains single ones.
    qx_obj_t printed_b[] = {B("ab")};
    EXPECT_EQ(repr(call_type(&qx_type_str, 1, printed_b)), "\"b'ab'\"");
    // The byte 0xff does not occur in valid UTF-8, so decoding has to fail.
    qx_obj_t bad[] = {B("\xff"), S("utf-8")};
    EXPECT_EQ(outcome([&] { return call_type(&qx_type_str, 2, bad); }), "!UnicodeError");
    EXPECT_EQ(repr(qx_obj_bytes_fromhex(QX_OBJ_FROM_PTR(&qx_type_bytes), S("01 ff"))), "b'\\x01\\xff'");
    qx_obj_t ab = S("ab");
    // With a count of 0 nothing is replaced, and the very same object has to come back.
    EXPECT_EQ(call(ab, QX_QSTR_replace, {S("b"), S("x"), I(0)}), ab);
}

// hash() stays the 8-bit text hash while the object's word carries more: every
// way of making the same text gives the same word, and the word knows ASCII.
TEST_F(Strings, HashWordsAreCanonicalAndHashStaysEightBits) {
    struct {
        // The second text has one character of two bytes above 0x7f; the last is 0x7f itself, the
        // highest code that still counts as ASCII.
        const char* text;
        bool ascii;
    } const cases[] = {{"a text that is new", true}, {"n\xc3\xa4ive text", false}, {"", true}, {"\x7f", true}};
    for (const auto& c : cases) {
        size_t len = strlen(c.text);
        // The same text is made in three ways: as a copy, through the general constructor, and by
        // encoding and decoding. The copy then serves as the reference for the hash word.
        qx_obj_t copy = qx_obj_new_str_copy(&qx_type_str, reinterpret_cast<const uint8_t*>(c.text), len);
        qx_obj_t made = qx_obj_new_str(c.text, len);
        qx_obj_t enc[] = {copy, S("utf-8")};
        qx_obj_t decoded = call_method(call_type(&qx_type_bytes, 2, enc), QX_QSTR_decode, 0, nullptr);
        qstr_hash_t h = qstr_compute_hash(reinterpret_cast<const uint8_t*>(c.text), len);
        for (qx_obj_t o : {copy, made, decoded}) {
            EXPECT_EQ(qx_unary_op(QX_UNARY_OP_HASH, o), I(h)) << c.text;
            EXPECT_EQ(qx_obj_str_is_ascii(o), c.ascii) << c.text;
            // A qstr is not compared by hash word: it is an index into the pool and not a string
            // object that carries one.
            if (!qx_obj_is_qstr(o)) {
                EXPECT_EQ(qx_obj_str_hash_word(o), qx_obj_str_hash_word(copy)) << c.text;
            }
        }
        // Interned here, after the three objects exist, because an entry in the pool could change
        // what the constructors return. Equality must hold between a string object and a qstr.
        EXPECT_TRUE(qx_obj_str_equal(copy, QX_OBJ_NEW_QSTR(qstr_from_strn(c.text, len)))) << c.text;
    }
}

// bytearray shares the method table: results keep its type, arguments may be bytes.
TEST_F(Strings, BytearraySelfKeepsItsType) {
    // Uses strlen, so a literal with a zero byte inside would be cut there.
    auto ba = [](const char* s) { return qx_obj_new_bytearray(strlen(s), s); };
    const struct {
        qx_obj_t self;
        const char* name;
        // Valid as a member because aggregate initialisation extends the life of the list's
        // backing array to that of cases.
        args_t args;
        const char* expect;
    } cases[] = {
        {ba("a,b"), "split", {B(",")}, "[bytearray(b'a'), bytearray(b'b')]"},
        {ba("ab"), "upper", {}, "bytearray(b'AB')"},
        {ba(" ab "), "strip", {}, "bytearray(b'ab')"},
        {ba("a=b"), "partition", {B("=")}, "(bytearray(b'a'), bytearray(b'='), bytearray(b'b'))"},
        {ba(","), "join", {list_of({B("x"), ba("y")})}, "bytearray(b'x,y')"},
        {ba("abc"), "find", {I(99)}, "2"},
        {ba("\x01\xff"), "hex", {}, "'01ff'"},
        {ba("h\xc3\xa9"), "decode", {}, "'h\xc3\xa9'"},
        {ba("ab"), "find", {S("a")}, "!TypeError"},
    };
    // Among the rows, find with 99 looks for the byte of 'c' and gives index 2, join takes its
    // type from the separator although the items are mixed, and a str argument is refused.
    for (const auto& c : cases) {
        EXPECT_EQ(outcome([&] { return call(c.self, qstr_from_str(c.name), c.args); }), c.expect) << c.name;
    }
    // The result takes the type of the left operand, here bytes.
    EXPECT_EQ(repr(qx_binary_op(QX_BINARY_OP_ADD, B("ab"), ba("c"))), "b'abc'");
    EXPECT_EQ(repr(qx_obj_bytes_fromhex(QX_OBJ_FROM_PTR(&qx_type_bytearray), S("0a"))), "bytearray(b'\\n')");
}

TEST_F(Strings, SplitlinesTakesKeependsByKeyword) {
    // With no positional arguments, the array starts at the key. The pair \r\n must count as one
    // line end and be kept whole.
    qx_obj_t kw[] = {S("keepends"), qx_const_true};
    EXPECT_EQ(repr(call_method(S("a\r\nb\n"), qstr_from_str("splitlines"), 0, kw, 1)), "['a\\r\\n', 'b\\n']");
}

TEST_F(Strings, IterationYieldsCharactersOrInts) {
    const struct {
        qx_obj_t value;
        const char* items;
    } cases[] = {{S("hé!"), "'h' 'é' '!' "}, {B("a\xff"), "97 255 "}};
    // The str has an é of two bytes that must come out as one item, while bytes give one int for
    // each byte, up to 255.
    for (const auto& c : cases) {
        // Provides the storage of the iterator, so it must stay alive for the whole loop.
        qx_obj_iter_buf_t buf;
        qx_obj_t it = qx_getiter(c.value, &buf);
        std::string got;
        // QX_OBJ_NULL ends the loop; None would be an ordinary item.
        for (qx_obj_t x; (x = qx_iternext(it)) != QX_OBJ_NULL;) {
            got += repr(x) + " ";
        }
        EXPECT_EQ(got, c.items);
    }
}

// Widths and precisions come from user values: a negative one asks for nothing,
// one past the machine word is a size no memory meets, and text is cut and
// padded by whole characters.
TEST_F(Strings, SizesFromUserValuesNeverWrap) {
    qx_obj_t e = S("é");
    // A width that asks for no padding gives back the same object, as the comparison of object
    // words shows.
    EXPECT_EQ(call(e, QX_QSTR_center, {I(-1)}), e);
    // é is one character in two bytes, so the padded result would need one byte more than the
    // width. With the largest small int as width, that sum must not wrap to a small size.
    EXPECT_EQ(outcome([] { return call(S("é"), QX_QSTR_center, {I(QX_SMALL_INT_MAX)}); }),
              "!MemoryError");
    // 99999999999 is beyond 32 bits, where it would wrap to 1215752191; it has to end as a
    // MemoryError instead.
    EXPECT_EQ(outcome([] { return call(S("{:99999999999}"), QX_QSTR_format, {S("a")}); }),
              "!MemoryError");
    // Even a precision, which can merely shorten the one-letter text, is refused when it is this
    // large.
    EXPECT_EQ(outcome([] { return call(S("{:.99999999999}"), QX_QSTR_format, {S("a")}); }),
              "!MemoryError");
    EXPECT_EQ(outcome([] { return qx_binary_op(QX_BINARY_OP_MODULO, S("%99999999999s"), S("a")); }), "!MemoryError");
    // A precision counts characters for str, so one keeps both bytes of é; for bytes, in the next
    // check, it counts bytes and cuts the same pair in half.
    EXPECT_EQ(outcome([] { return qx_binary_op(QX_BINARY_OP_MODULO, S("%.1s"), S("éa")); }), "'é'");
    EXPECT_EQ(outcome([] { return qx_binary_op(QX_BINARY_OP_MODULO, B("%.1s"), B("\xc3\xa9")); }), "b'\\xc3'");
    // Five times the largest small int is no longer a valid length, so the multiplication itself
    // is refused with OverflowError, before any question of memory.
    EXPECT_EQ(outcome([] { return qx_binary_op(QX_BINARY_OP_MULTIPLY, S("abcde"), I(QX_SMALL_INT_MAX)); }),
              "!OverflowError");
}

}  // namespace
