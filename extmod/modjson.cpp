/*
 * json: writing prints the value in the JSON print kind through a printer
 * that carries the separators, after a walk that refuses dict keys JSON
 * cannot hold (the dict printer would quote any key's text, which for a
 * tuple of strs is not valid JSON). Reading is a loop over one byte at a
 * time with the open containers on an explicit list, so nesting depth costs
 * heap, not machine stack. Strings are built only through the UTF-8-checking
 * constructor; \u escapes combine surrogate pairs and refuse lone halves.
 */
#include "extmod/modjson.h"

#include <cstring>

#include "py/nlr.h"
#include "py/objarray.h"
#include "py/objdeps.h"
#include "extmod/modules.h"
#include "py/objdict.h"
#include "py/objmodule.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/parsenum_obj.h"
#include "py/stream.h"
#include "py/vstr.h"
#include "supervisor/shared/translate/translate.h"
#include "zephyr/rtos_errno.h"

namespace {

// Small ints are tested apart from qx_type_int because they have a representation of their own.
// True, False and None are compared by identity, being single objects.
bool is_json_key(qx_obj_t k) {
    return qx_obj_is_str(k) || qx_obj_is_small_int(k) || qx_obj_is_type(k, &qx_type_int) || qx_obj_is_float(k) ||
           k == qx_const_true || k == qx_const_false || k == qx_const_none;
}

// Recurses through dict values and the items of lists and tuples; a value of another type is
// accepted here without a look inside. The stack check comes first, so very deep or
// self-containing data raises an error instead of overrunning the machine stack.
void check_keys(qx_obj_t o) {
    qx_cstack_check();
    if (qx_obj_is_type(o, &qx_type_dict) || qx_obj_is_type(o, &qx_type_ordereddict)) {
        qx_map_t* map = &static_cast<qx_obj_dict_t*>(o)->map;
        // The walk covers alloc, the table's full size, because live entries can lie between free
        // ones. Null marks a slot that is empty and the sentinel one whose entry was deleted.
        for (size_t i = 0; i < map->alloc; ++i) {
            qx_map_elem_t* e = &map->table[i];
            if (e->key == QX_OBJ_NULL || e->key == QX_OBJ_SENTINEL) {
                continue;
            }
            if (!is_json_key(e->key)) {
                qx_raise_TypeError_varg(QX_ERROR_TEXT("can't convert %q to %q"), qx_obj_get_type(e->key)->name,
                                        QX_QSTR_json);
            }
            check_keys(e->value);
        }
        return;
    }
    if (qx_obj_is_type(o, &qx_type_list) || qx_obj_is_type(o, &qx_type_tuple)) {
        size_t n;
        qx_obj_t* items;
        qx_obj_get_array(o, &n, &items);
        for (size_t i = 0; i < n; ++i) {
            check_keys(items[i]);
        }
    }
}

// Builds the printer by value around the caller's sink. The defaults stay when separators is None.
// Otherwise the two strings are borrowed, not copied, so the separators object must outlive the
// printing; as a call argument it does.
qx_print_ext_t json_printer(qx_obj_t separators, void* data, void (*fn)(void*, const char*, size_t)) {
    qx_print_ext_t p{{data, fn}, ", ", ": "};
    if (separators != qx_const_none) {
        qx_obj_t* seps;
        // Raises unless there are exactly two entries: the item separator, then the key separator.
        qx_obj_get_array_fixed_n(separators, 2, &seps);
        p.item_separator = qx_obj_str_get_str(seps[0]);
        p.key_separator = qx_obj_str_get_str(seps[1]);
    }
    return p;
}

enum { ARG_separators };
constexpr qx_arg_t dump_args[] = {
    {QX_QSTR_separators, QX_ARG_OBJ | QX_ARG_KW_ONLY, {QX_ROM_NONE}},
};

qx_obj_t mod_json_dumps(size_t n_args, const qx_obj_t* args, qx_map_t* kw) {
    qx_arg_val_t vals[1];
    // The value itself is positional and skipped here, so only separators is left to parse. The
    // minimum of one argument in the function object keeps n_args - 1 from wrapping.
    qx_arg_parse_all(n_args - 1, args + 1, kw, 1, dump_args, vals);
    check_keys(args[0]);
    vstr_t vstr;
    vstr_init(&vstr, 8);
    qx_print_ext_t p = json_printer(vals[ARG_separators].u_obj, &vstr, vstr_print_strn);
    // The base is passed, but it is the first part of the extended printer, which is how the JSON
    // print kind can reach the separators.
    qx_obj_print_helper(&p.base, args[0], PRINT_JSON);
    return qx_obj_new_str_from_utf8_vstr(&vstr);
}

// Writes through the stream's write method.
void stream_write(void* stream, const char* s, size_t len) {
    // The method lookup fills the first two slots and the text goes in the third. This runs for
    // each fragment the printer emits, so one dump makes many write calls.
    qx_obj_t dest[3];
    qx_load_method(static_cast<qx_obj_t>(stream), QX_QSTR_write, dest);
    dest[2] = qx_obj_new_str(s, len);
    qx_call_method_n_kw(1, 0, dest);
}

qx_obj_t mod_json_dump(size_t n_args, const qx_obj_t* args, qx_map_t* kw) {
    qx_arg_val_t vals[1];
    qx_arg_parse_all(n_args - 2, args + 2, kw, 1, dump_args, vals);
    // Checking the whole value before printing matters more here than in dumps: a bad key deep
    // inside is refused before anything reaches the stream.
    check_keys(args[0]);
    qx_print_ext_t p = json_printer(vals[ARG_separators].u_obj, args[1], stream_write);
    qx_obj_print_helper(&p.base, args[0], PRINT_JSON);
    return qx_const_none;
}

// The input: a buffer in memory, a stream read one byte at a time (so load
// takes nothing past its value), or an object read through readinto 64 bytes
// at a time.
struct json_stream_t {
    const uint8_t* buf;
    size_t len;
    size_t pos;
    qx_obj_t source;             // null for a buffer alone
    const qx_stream_p_t* reader;  // the source's stream operations, when it has a read
    qx_obj_t chunk;              // the bytearray readinto fills
    // The one byte of lookahead. Each reader starts with its first byte here and leaves the byte
    // after its value here.
    int cur;
};

constexpr size_t JSON_CHUNK = 64;

[[noreturn]] void syntax_error() {
    qx_raise_msg(&qx_type_ValueError, QX_ERROR_TEXT("syntax error in JSON"));
}

void refill(json_stream_t* s) {
    // One bytearray is allocated on the first refill and reused for the later ones.
    if (s->chunk == QX_OBJ_NULL) {
        static constexpr uint8_t zeros[JSON_CHUNK] = {};
        s->chunk = qx_obj_new_bytearray(JSON_CHUNK, zeros);
    }
    qx_obj_t dest[3];
    qx_load_method(s->source, QX_QSTR_readinto, dest);
    dest[2] = s->chunk;
    qx_obj_t got = qx_call_method_n_kw(1, 0, dest);
    // None from readinto means no data is ready yet, which differs from a count of 0, the end of
    // input. It becomes an OSError rather than a short document.
    if (got == qx_const_none) {
        qx_raise_type_arg(&qx_type_OSError, QX_OBJ_NEW_SMALL_INT(ZEPHYR_EAGAIN));
    }
    qx_buffer_info_t info;
    // The buffer is looked up after the call, so pointer and length are those the bytearray has
    // once readinto has run.
    qx_get_buffer_raise(s->chunk, &info, QX_BUFFER_READ);
    s->buf = static_cast<const uint8_t*>(info.buf);
    s->len = static_cast<size_t>(qx_obj_get_int(got));
    // The count comes from a user's method, so it is capped to the bytearray: a claim of 100 on a
    // 64-byte chunk gives 64.
    if (s->len > info.len) {
        s->len = info.len;
    }
    s->pos = 0;
}

int next_from_stream(json_stream_t* s) {
    uint8_t b;
    int err = 0;
    qx_uint_t n = s->reader->read(s->source, &b, 1, &err);
    if (n == QX_STREAM_ERROR) {
        qx_raise_OSError(err);
    }
    return n == 0 ? 0 : b;
}

// The next byte into s->cur; 0 at the end of input.
int next(json_stream_t* s) {
    if (s->reader != nullptr) {
        return s->cur = next_from_stream(s);
    }
    // Only an object with a source can be refilled; for loads, running out of bytes is simply the
    // end. A refill that yields nothing leaves pos equal to len, and the line below then returns
    // 0.
    if (s->pos >= s->len && s->source != QX_OBJ_NULL) {
        refill(s);
    }
    s->cur = s->pos < s->len ? s->buf[s->pos++] : 0;
    return s->cur;
}

bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Reads exactly four digits and leaves the last one current. Setting bit 0x20 folds A-F onto a-f,
// so "00e9" and "00E9" both give 233. The end of input is no digit and so is a syntax error.
int hex4(json_stream_t* s) {
    int v = 0;
    for (int i = 0; i < 4; ++i) {
        int c = next(s);
        int d = (c >= '0' && c <= '9') ? c - '0' : ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') ? (c | 0x20) - 'a' + 10 : -1;
        if (d < 0) {
            syntax_error();
        }
        v = v * 16 + d;
    }
    return v;
}

uint32_t unicode_escape(json_stream_t* s) {
    uint32_t cp = hex4(s);
    // A low half may not come first; it is valid only after a high half, which the next block
    // handles.
    if (cp >= 0xdc00 && cp <= 0xdfff) {
        syntax_error();
    }
    if (cp >= 0xd800 && cp <= 0xdbff) {
        // The second test runs only when the first byte was a backslash, so the bytes are consumed
        // in order.
        if (next(s) != '\\' || next(s) != 'u') {
            syntax_error();
        }
        uint32_t lo = hex4(s);
        if (lo < 0xdc00 || lo > 0xdfff) {
            syntax_error();
        }
        // Each half gives ten bits. For d83d de00 this is 0x10000 + (0x3d << 10) + 0x200 =
        // 0x1f600.
        cp = 0x10000 + ((cp - 0xd800) << 10) + (lo - 0xdc00);
    }
    return cp;
}

// Entered with the opening quote current. Plain bytes are copied unchanged, so a multi-byte
// character passes through in pieces and is checked only when the finished string is built.
qx_obj_t read_string(json_stream_t* s) {
    vstr_t v;
    vstr_init(&v, 8);
    for (int c; (c = next(s)) != '"';) {
        if (c == 0) {
            syntax_error();
        }
        if (c != '\\') {
            vstr_add_byte(&v, c);
            continue;
        }
        c = next(s);
        switch (c) {
            // syntax_error does not return, so this case cannot fall into the next.
            case 0: syntax_error();
            case 'b': vstr_add_byte(&v, '\b'); break;
            case 'f': vstr_add_byte(&v, '\f'); break;
            case 'n': vstr_add_byte(&v, '\n'); break;
            case 'r': vstr_add_byte(&v, '\r'); break;
            case 't': vstr_add_byte(&v, '\t'); break;
            case 'u': vstr_add_char(&v, unicode_escape(s)); break;
            // Covers the escaped quote, backslash and slash, which stand for themselves, as does
            // any other escaped byte.
            default: vstr_add_byte(&v, c); break;
        }
    }
    // Steps over the closing quote, since the main loop expects the byte after the value to be
    // current.
    next(s);
    return qx_obj_new_str_from_vstr(&v);
}

// A number from the current byte on; leaves the byte after it current.
qx_obj_t read_number(json_stream_t* s) {
    vstr_t v;
    vstr_init(&v, 8);
    bool is_float = false;
    // Gathers each byte that may occur in a number and leaves judging their order to the parser
    // below. strchr also finds the terminating zero of its set, so the end of input passes this
    // test and needs the break inside.
    for (int c = s->cur; (c >= '0' && c <= '9') || strchr(".eE+-", c) != nullptr; c = next(s)) {
        if (c == 0) {
            break;
        }
        // A point or an exponent makes it a float, so 1e3 gives 1000.0 and not the int 1000.
        is_float |= c == '.' || c == 'e' || c == 'E';
        vstr_add_byte(&v, c);
    }
    nlr_buf_t nlr;
    // nlr_push returns 0 when the handler is set and comes back non-zero when something below
    // raises.
    if (nlr_push(&nlr) != 0) {
        // Only the number's own refusal is bad JSON; no memory or a keyboard interrupt stays what it is.
        if (!qx_obj_exception_match(nlr.ret_val, &qx_type_ValueError)) {
            nlr_jump(nlr.ret_val);
        }
        syntax_error();
    }
    qx_obj_t r = is_float ? qx_parse_num_decimal(vstr_str(&v), vstr_len(&v), false, false, nullptr)
                          : qx_parse_num_integer(vstr_str(&v), vstr_len(&v), 10, nullptr);
    // The handler must come off on the normal path; left in place, a later raise would jump into a
    // frame that has returned.
    nlr_pop();
    return r;
}

// The caller has already matched the first letter, so rest holds only the others. Input that ends
// early yields 0, which differs from any expected letter, and is refused.
qx_obj_t read_word(json_stream_t* s, const char* rest, qx_obj_t value) {
    for (; *rest != 0; ++rest) {
        if (next(s) != *rest) {
            syntax_error();
        }
    }
    next(s);
    return value;
}

bool is_container(qx_obj_t o) { return qx_obj_is_type(o, &qx_type_list) || qx_obj_is_type(o, &qx_type_dict); }

// For {"a":[1]} the brace opens a dict, "a" becomes key, and the bracket pushes the dict with "a"
// and opens a list. After 1 is appended, the closing bracket pops both, and the list is stored
// under "a". The closing brace then leaves no open container, and the dict is returned.
qx_obj_t _mod_json_load(json_stream_t* s, bool return_first_json) {
    qx_obj_t stack = qx_obj_new_list(0, nullptr);  // pairs: outer container, its pending key
    qx_obj_t top = QX_OBJ_NULL;                    // the innermost open container
    qx_obj_t key = QX_OBJ_SENTINEL;                // a dict's key awaiting its value
    next(s);
    for (;;) {
        int c = s->cur;
        qx_obj_t value = QX_OBJ_NULL;
        // Commas and colons are skipped like spaces. Whether a value is a list item, a key or a
        // dict value follows from top and key alone.
        if (is_space(c) || c == ',' || c == ':') {
            next(s);
            continue;
        }
        if (c == '"') {
            value = read_string(s);
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            value = read_number(s);
        } else if (c == 't') {
            value = read_word(s, "rue", qx_const_true);
        } else if (c == 'f') {
            value = read_word(s, "alse", qx_const_false);
        } else if (c == 'n') {
            value = read_word(s, "ull", qx_const_none);
        } else if (c == '[' || c == '{') {
            if (top != QX_OBJ_NULL && qx_obj_is_type(top, &qx_type_dict) && key == QX_OBJ_SENTINEL) {
                syntax_error();  // a container cannot be a key
            }
            // None stands for "nothing outside" on the stack, and the pop below turns it back into
            // null. The saved key is the sentinel unless the outer container is a dict awaiting a
            // value.
            qx_obj_list_append(stack, top == QX_OBJ_NULL ? qx_const_none : top);
            qx_obj_list_append(stack, key);
            top = c == '[' ? qx_obj_new_list(0, nullptr) : qx_obj_new_dict(0);
            key = QX_OBJ_SENTINEL;
            next(s);
            continue;
        } else if (c == ']' || c == '}') {
            // A closing bracket needs an open container and no key left waiting, so {"a"} is
            // refused.
            if (top == QX_OBJ_NULL || key != QX_OBJ_SENTINEL) {
                syntax_error();
            }
            value = top;
            auto* st = static_cast<qx_obj_list_t*>(stack);
            // Popped in the reverse of the push order: key first, then container. The closed
            // container becomes the value, to be placed in the outer one like any scalar.
            key = st->items[--st->len];
            top = st->items[--st->len];
            if (top == qx_const_none) {
                top = QX_OBJ_NULL;
            }
            next(s);
        } else {
            // The end of input also lands here, so empty text and an unclosed container are both
            // syntax errors.
            syntax_error();
        }
        if (top == QX_OBJ_NULL) {
            // loads demands that only whitespace follows the value, while load returns at once and
            // so can leave a following document unread.
            if (!return_first_json) {
                while (is_space(s->cur)) {
                    next(s);
                }
                if (s->cur != 0) {
                    syntax_error();
                }
            }
            return value;
        }
        if (qx_obj_is_type(top, &qx_type_list)) {
            qx_obj_list_append(top, value);
        } else if (key == QX_OBJ_SENTINEL) {
            if (is_container(value)) {
                syntax_error();
            }
            key = value;
        } else {
            // When a key occurs twice, the later value replaces the earlier one.
            qx_obj_dict_store(top, key, value);
            key = QX_OBJ_SENTINEL;
        }
    }
}

qx_obj_t mod_json_loads(qx_obj_t obj) {
    // Zeroed, so source and reader stay null and next() reads the caller's bytes in place. The
    // argument object keeps them alive during the parse.
    json_stream_t s{};
    size_t len;
    if (qx_obj_is_str_or_bytes(obj)) {
        s.buf = reinterpret_cast<const uint8_t*>(qx_obj_str_get_data(obj, &len));
        s.len = len;
    } else {
        qx_buffer_info_t info;
        qx_get_buffer_raise(obj, &info, QX_BUFFER_READ);
        s.buf = static_cast<const uint8_t*>(info.buf);
        s.len = info.len;
    }
    return _mod_json_load(&s, false);
}

qx_obj_t mod_json_load(qx_obj_t stream) {
    json_stream_t s{};
    s.source = stream;
    s.reader = qx_get_stream(stream);
    // Without a native read operation the reader is cleared, which makes next() fall back to
    // calling the object's readinto method.
    if (s.reader != nullptr && s.reader->read == nullptr) {
        s.reader = nullptr;
    }
    return _mod_json_load(&s, true);
}

QX_DEFINE_CONST_FUN_OBJ_KW(mod_json_dumps_obj, 1, mod_json_dumps);
QX_DEFINE_CONST_FUN_OBJ_KW(mod_json_dump_obj, 2, mod_json_dump);
QX_DEFINE_CONST_FUN_OBJ_1(mod_json_loads_obj, mod_json_loads);
QX_DEFINE_CONST_FUN_OBJ_1(mod_json_load_obj, mod_json_load);

constexpr qx_rom_map_elem_t json_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_json)},
    {QX_ROM_QSTR(QX_QSTR_dump), QX_ROM_PTR(&mod_json_dump_obj)},
    {QX_ROM_QSTR(QX_QSTR_dumps), QX_ROM_PTR(&mod_json_dumps_obj)},
    {QX_ROM_QSTR(QX_QSTR_load), QX_ROM_PTR(&mod_json_load_obj)},
    {QX_ROM_QSTR(QX_QSTR_loads), QX_ROM_PTR(&mod_json_loads_obj)},
};

}  // namespace

// Stands outside the unnamed namespace because modjson.h declares it for other files.
QX_DEFINE_CONST_DICT(qx_module_json_globals, json_globals_table);

QX_DEFINE_CONST_MODULE(qx_module_json, qx_module_json_globals);
