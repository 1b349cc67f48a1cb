/*
 * Compiler and matcher of the regular-expression byte program. One compiler
 * serves both passes: without a code buffer it only counts, so the sizing
 * pass finds every syntax error and every offset that does not fit. Code that
 * a quantifier or an alternation wraps is moved up in place; all offsets are
 * relative, so moving a finished stretch keeps it valid. The matcher recurses
 * once per choice point; the machine-stack check bounds that depth and the
 * VM's checkpoint keeps a runaway pattern interruptible. A path never goes
 * round a repeat without the subject advancing (see may_jump), so a repeat
 * of something that can match nothing ends instead of spinning.
 */
#include "extmod/re1_5.h"

#include <cstring>

#include "py/nlr.h"
#include "py/runtime.h"

namespace {

struct compiler_t {
    uint8_t* code;  // null while sizing
    int pc;
    int len;
    int sub;
    const char* p;
    const char* end;
    bool ok;
};

bool fits(int v) { return v >= -128 && v <= 127; }

void emit(compiler_t* c, int at, int v) {
    if (c->code != nullptr) {
        c->code[at] = static_cast<uint8_t>(v);
    }
}

void emit_op(compiler_t* c, uint8_t op) {
    emit(c, c->pc++, op);
    c->len++;
}

void emit_rel(compiler_t* c, int at, uint8_t op, int target) {
    int off = target - (at + 2);
    if (!fits(off)) {
        c->ok = false;
    }
    emit(c, at, op);
    emit(c, at + 1, off & 0xff);
}

// Opens two bytes at position at for a wrapping instruction.
void insert2(compiler_t* c, int at) {
    if (c->code != nullptr) {
        memmove(c->code + at + 2, c->code + at, c->pc - at);
    }
    c->pc += 2;
    c->len++;
}

bool is_named(char ch) { return strchr("dDsSwW", ch) != nullptr && ch != 0; }

uint8_t unescape(char ch) {
    switch (ch) {
        case 'a': return 7;
        case 'b': return 8;
        case 'f': return 12;
        case 'n': return 10;
        case 'r': return 13;
        case 't': return 9;
        case 'v': return 11;
        default: return static_cast<uint8_t>(ch);
    }
}

// One class element's byte: unescaped, or 0 with *named set for \d and friends.
bool class_byte(compiler_t* c, uint8_t* b, bool* named) {
    *named = false;
    if (c->p >= c->end) {
        return false;
    }
    char ch = *c->p++;
    if (ch == '\\') {
        if (c->p >= c->end) {
            return false;
        }
        ch = *c->p++;
        if (is_named(ch)) {
            *named = true;
            *b = static_cast<uint8_t>(ch);
            return true;
        }
        *b = unescape(ch);
    } else {
        *b = static_cast<uint8_t>(ch);
    }
    return *b != 0;
}

void compile_class(compiler_t* c) {
    int at = c->pc;
    bool negate = c->p < c->end && *c->p == '^';
    if (negate) {
        c->p++;
    }
    emit_op(c, negate ? RE_CLASSNOT : RE_CLASS);
    c->pc++;  // the count
    int count = 0;
    while (c->ok && c->p < c->end && *c->p != ']') {
        uint8_t lo, hi;
        bool named;
        if (!class_byte(c, &lo, &named)) {
            c->ok = false;
            return;
        }
        hi = lo;
        if (named) {
            hi = lo;
            lo = 0;
        } else if (c->end - c->p >= 2 && c->p[0] == '-' && c->p[1] != ']') {
            c->p++;
            if (!class_byte(c, &hi, &named) || named) {
                c->ok = false;
                return;
            }
        }
        emit(c, c->pc++, lo);
        emit(c, c->pc++, hi);
        count++;
    }
    if (c->p >= c->end || !fits(count)) {
        c->ok = false;
        return;
    }
    c->p++;  // the ]
    emit(c, at + 1, count);
}

void compile_seq(compiler_t* c, int depth);

void compile_group(compiler_t* c, int depth) {
    bool capture = true;
    if (c->p < c->end && *c->p == '?') {
        if (c->end - c->p < 2 || c->p[1] != ':') {
            c->ok = false;
            return;
        }
        c->p += 2;
        capture = false;
    }
    int slot = 0;
    if (capture) {
        slot = 2 * ++c->sub;
        if (!fits(slot + 1)) {
            c->ok = false;
            return;
        }
        emit_op(c, RE_SAVE);
        emit(c, c->pc++, slot);
    }
    compile_seq(c, depth + 1);
    if (!c->ok || c->p >= c->end || *c->p != ')') {
        c->ok = false;
        return;
    }
    c->p++;
    if (capture) {
        emit_op(c, RE_SAVE);
        emit(c, c->pc++, slot + 1);
    }
}

// A quantifier on the code from term to pc.
void compile_quantifier(compiler_t* c, char q, int term) {
    bool lazy = c->p < c->end && *c->p == '?';
    if (lazy) {
        c->p++;
    }
    if (q == '+') {
        emit_rel(c, c->pc, lazy ? RE_SPLIT : RE_RSPLIT, term);
        c->pc += 2;
        c->len++;
        return;
    }
    insert2(c, term);
    if (q == '*') {
        emit_rel(c, c->pc, RE_JMP, term);
        c->pc += 2;
        c->len++;
    }
    emit_rel(c, term, lazy ? RE_RSPLIT : RE_SPLIT, c->pc);
}

// Jumps that end alternatives are chained through their operand (the
// distance back to the previous one, 0 for none) until the end is known.
struct alt_chain_t {
    int first;
    int last;
};

void compile_alternative(compiler_t* c, int start, alt_chain_t* chain) {
    int jmp = c->pc;
    emit(c, jmp, RE_JMP);
    emit(c, jmp + 1, chain->last < 0 ? 0 : jmp - chain->last);
    c->pc += 2;
    c->len++;
    insert2(c, start);
    chain->first = chain->first < 0 ? jmp : chain->first + 2;
    chain->last = jmp + 2;
    emit_rel(c, start, RE_SPLIT, c->pc);
}

void close_alternatives(compiler_t* c, const alt_chain_t* chain) {
    if (chain->first < 0) {
        return;
    }
    if (!fits(c->pc - (chain->first + 2))) {
        c->ok = false;
        return;
    }
    if (c->code == nullptr) {
        return;
    }
    for (int at = chain->last;;) {
        int back = c->code[at + 1];
        emit_rel(c, at, RE_JMP, c->pc);
        if (back == 0) {
            break;
        }
        at -= back;
    }
}

void compile_seq(compiler_t* c, int depth) {
    if (depth > 0) {
        qx_cstack_check();
    }
    int start = c->pc;
    int term = c->pc;
    alt_chain_t chain{-1, -1};
    while (c->ok && c->p < c->end && *c->p != ')') {
        char ch = *c->p++;
        switch (ch) {
            case '?':
            case '*':
            case '+':
                if (term == c->pc) {
                    c->ok = false;
                    return;
                }
                compile_quantifier(c, ch, term);
                // A repeat is not repeated again (a** or a?+?): the next quantifier has nothing before it.
                term = c->pc;
                continue;
            case '|':
                compile_alternative(c, start, &chain);
                term = c->pc;
                continue;
            default:
                break;
        }
        term = c->pc;
        switch (ch) {
            case '.': emit_op(c, RE_ANY); break;
            case '^': emit_op(c, RE_BOL); break;
            case '$': emit_op(c, RE_EOL); break;
            case '[': compile_class(c); break;
            case '(': compile_group(c, depth); break;
            case '\\':
                if (c->p >= c->end) {
                    c->ok = false;
                    return;
                }
                ch = *c->p++;
                emit_op(c, is_named(ch) ? RE_NAMEDCLASS : RE_CHAR);
                emit(c, c->pc++, is_named(ch) ? static_cast<uint8_t>(ch) : unescape(ch));
                break;
            default:
                emit_op(c, RE_CHAR);
                emit(c, c->pc++, static_cast<uint8_t>(ch));
                break;
        }
    }
    close_alternatives(c, &chain);
}

// The fixed frame: the unanchored prefix, Save 0, the pattern, Save 1, Match.
bool compile(compiler_t* c) {
    emit_rel(c, 0, RE_RSPLIT, 5);
    emit(c, 2, RE_ANY);
    emit_rel(c, 3, RE_JMP, 0);
    emit(c, 5, RE_SAVE);
    emit(c, 6, 0);
    c->pc = 7;
    c->len = 4;
    compile_seq(c, 0);
    emit_op(c, RE_SAVE);
    emit(c, c->pc++, 1);
    emit_op(c, RE_MATCH);
    return c->ok;
}

bool named_class(uint8_t letter, uint8_t b) {
    bool in;
    switch (letter | 0x20) {
        case 'd': in = b >= '0' && b <= '9'; break;
        case 's': in = b == ' ' || (b >= 9 && b <= 13); break;
        default: in = (b >= '0' && b <= '9') || ((b | 0x20) >= 'a' && (b | 0x20) <= 'z') || b == '_'; break;
    }
    return (letter & 0x20) ? in : !in;
}

bool in_class(const uint8_t* pairs, int n, uint8_t b) {
    for (int i = 0; i < n; ++i, pairs += 2) {
        if (pairs[0] == 0 ? named_class(pairs[1], b) : (b >= pairs[0] && b <= pairs[1])) {
            return true;
        }
    }
    return false;
}

struct matcher_t {
    const re1_5_subject_t* subj;
    const char** caps;
    int nsub;
    int n_back;  // backward jumps in the program
    unsigned steps;
};

// Lets a runaway match see Ctrl-C, a reload and the watchdog as the VM does.
void checkpoint(matcher_t* m) {
    if ((++m->steps & 0xff) == 0) {
        qx_event_handle_nowait();
    }
}

bool at_char_boundary(const matcher_t* m, const char* sp) {
    return !m->subj->text || sp >= m->subj->end || (static_cast<uint8_t>(*sp) & 0xc0) != 0x80;
}

// Past the subject's character at sp.
const char* step(const matcher_t* m, const char* sp) {
    ++sp;
    if (m->subj->text) {
        while (sp < m->subj->end && (static_cast<uint8_t>(*sp) & 0xc0) == 0x80) {
            ++sp;
        }
    }
    return sp;
}

int8_t rel(const uint8_t* pc) { return static_cast<int8_t>(pc[1]); }

size_t instruction_length(const uint8_t* pc) {
    switch (*pc) {
        case RE_ANY:
        case RE_BOL:
        case RE_EOL:
        case RE_MATCH:
            return 1;
        case RE_CLASS:
        case RE_CLASSNOT:
            return 2 + 2 * pc[1];
        default:
            return 2;
    }
}

bool is_back_jump(const uint8_t* pc) {
    return (*pc == RE_JMP || *pc == RE_SPLIT || *pc == RE_RSPLIT) && rel(pc) < 0;
}

int count_back_jumps(const re1_5_prog_t* prog) {
    int n = 0;
    for (const uint8_t* pc = prog->insts; pc < prog->insts + prog->bytelen; pc += instruction_length(pc)) {
        n += is_back_jump(pc);
    }
    return n;
}

// The backward jumps (the ends of repeats' bodies) made along the whole
// path of choices since the subject last advanced.
struct idle_t {
    const uint8_t* last;
    int count;
};

// A path that makes one backward jump twice at the same position is going
// round for ever: a repeat whose body matched nothing ((a*)*, (?:a?)+?),
// and whatever lies beyond is reached by the choices after it. The same
// jump twice in a row, or more jumps than the program has, shows it.
// Answers whether the jump at pc may be taken, noting it.
bool may_jump(const matcher_t* m, const uint8_t* pc, idle_t* idle) {
    if (!is_back_jump(pc)) {
        return true;
    }
    if (pc == idle->last || ++idle->count > m->n_back) {
        return false;
    }
    idle->last = pc;
    return true;
}

bool recursiveloop(matcher_t* m, const uint8_t* pc, const char* sp, idle_t idle) {
    qx_cstack_check();
    for (;;) {
        checkpoint(m);
        uint8_t op = *pc;
        if (op < RE_BOL) {
            if (sp >= m->subj->end) {
                return false;
            }
            idle = {};
        }
        uint8_t b = sp < m->subj->end ? static_cast<uint8_t>(*sp) : 0;
        switch (op) {
            case RE_CHAR:
                if (b != pc[1]) {
                    return false;
                }
                ++sp;
                pc += 2;
                break;
            case RE_ANY:
                sp = step(m, sp);
                pc += 1;
                break;
            case RE_CLASS:
            case RE_CLASSNOT:
                if (in_class(pc + 2, pc[1], b) != (op == RE_CLASS)) {
                    return false;
                }
                sp = step(m, sp);
                pc += 2 + 2 * pc[1];
                break;
            case RE_NAMEDCLASS:
                if (!named_class(pc[1], b)) {
                    return false;
                }
                sp = step(m, sp);
                pc += 2;
                break;
            case RE_BOL:
                if (sp != m->subj->begin) {
                    return false;
                }
                pc += 1;
                break;
            case RE_EOL:
                if (sp != m->subj->end) {
                    return false;
                }
                pc += 1;
                break;
            case RE_JMP:
                if (!may_jump(m, pc, &idle)) {
                    return false;
                }
                pc += 2 + rel(pc);
                break;
            case RE_SPLIT:
                if (recursiveloop(m, pc + 2, sp, idle)) {
                    return true;
                }
                if (!may_jump(m, pc, &idle)) {
                    return false;
                }
                pc += 2 + rel(pc);
                break;
            case RE_RSPLIT: {
                idle_t taken = idle;
                if (may_jump(m, pc, &taken) && recursiveloop(m, pc + 2 + rel(pc), sp, taken)) {
                    return true;
                }
                pc += 2;
                break;
            }
            case RE_SAVE: {
                if (!at_char_boundary(m, sp)) {
                    return false;
                }
                int k = pc[1];
                if (k >= m->nsub) {
                    pc += 2;
                    break;
                }
                const char* old = m->caps[k];
                m->caps[k] = sp;
                if (recursiveloop(m, pc + 2, sp, idle)) {
                    return true;
                }
                m->caps[k] = old;
                return false;
            }
            default:
                return true;  // Match
        }
    }
}

}  // namespace

int re1_5_sizecode(const char* re, size_t len) {
    compiler_t c{nullptr, 0, 0, 0, re, re + len, true};
    return compile(&c) ? c.pc : -1;
}

size_t re1_5_compilecode(re1_5_prog_t* prog, const char* re, size_t len) {
    compiler_t c{prog->insts, 0, 0, 0, re, re + len, true};
    compile(&c);
    prog->bytelen = c.pc;
    prog->len = c.len;
    prog->sub = c.sub;
    return c.p - re;
}

bool re1_5_match(const re1_5_prog_t* prog, bool anchored, const re1_5_subject_t* subj, const char* sp, const char** caps,
                 int nsub) {
    matcher_t m{subj, caps, nsub, count_back_jumps(prog), 0};
    for (int i = 0; i < nsub; ++i) {
        caps[i] = nullptr;
    }
    return recursiveloop(&m, prog->insts + (anchored ? RE1_5_ANCHORED_START : 0), sp, idle_t{});
}
