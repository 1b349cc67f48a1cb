/*
 * The integer engine against CPython's int: cases.py writes operands and the
 * results CPython computes, and every case line is replayed through one entry
 * of a table of line kinds. Binary and unary operations are also replayed
 * with the destination aliasing each operand, since the in-place forms are
 * how the int type calls them. Allocation goes through the heap stand-in,
 * which also shows that temporaries are given back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "heap_stub.h"
#include "py/mpz.h"

namespace {

// Owns one engine integer from initialisation to release, so temporaries go back to the stub heap
// when a case returns. Copying makes a second number through mpz_set, and assignment is deleted,
// leaving one record per object. The overloaded & yields the inner mpz_t pointer, which is why the
// cases can pass &a straight to the engine.
struct Num {
    mpz_t z;
    Num() { mpz_init_zero(&z); }
    explicit Num(intptr_t v) { mpz_init_from_int(&z, v); }
    Num(const Num &o) {
        mpz_init_zero(&z);
        mpz_set(&z, &o.z);
    }
    Num &operator=(const Num &) = delete;
    ~Num() { mpz_deinit(&z); }
    mpz_t *operator&() { return &z; }
};

// Splits the sign off and hands it over as a flag, so the engine's parser sees digits alone. Its
// count of consumed characters must cover the rest: for "-ff" parsing starts at index 1 and has to
// use 2.
Num from_hex(const std::string &s) {
    Num n;
    bool neg = !s.empty() && s[0] == '-';
    size_t start = neg ? 1 : 0;
    size_t used = mpz_set_from_str(&n.z, s.c_str() + start, s.size() - start, neg, 16);
    EXPECT_EQ(used, s.size() - start) << s;
    return n;
}

std::string to_str(const mpz_t *z, unsigned base = 16, const char *prefix = nullptr, char letter = 'a', char sep = 0) {
    // The engine gets no buffer size, so the room must be reserved before the call: 32 characters
    // per stored digit plus 8 spare. A len of 3 gives 104, and a zero with no digits still has 8.
    std::string buf(z->len * 16 * 2 + 8, '\0');
    size_t n = mpz_as_str_inpl(z, base, prefix, letter, sep, buf.data());
    EXPECT_EQ(buf[n], '\0');
    buf.resize(n);
    return buf;
}

std::string hex(Num &n) {
    return to_str(&n.z);
}

typedef void (*binary_fn)(mpz_t *, const mpz_t *, const mpz_t *);
typedef void (*unary_fn)(mpz_t *, const mpz_t *);
typedef void (*shift_fn)(mpz_t *, const mpz_t *, size_t);

// Fresh destination, then the destination as left and as right operand:
// the three results must agree, and the text of the first is the answer.
// With self_too, also a op a with one record in all three places (not for
// powers, where a ** a is out of reach).
std::string run_binary(binary_fn fn, const std::string &sa, const std::string &sb, bool self_too = true) {
    Num a = from_hex(sa), b = from_hex(sb), r;
    fn(&r, &a, &b);
    std::string want = hex(r);
    Num l = from_hex(sa), rr = from_hex(sb);
    fn(&l, &l, &b);
    fn(&rr, &a, &rr);
    if (hex(l) != want || hex(rr) != want) {
        // The complaint is returned in place of the answer, so it differs from the expected text
        // and the replay loop reports it along with the case line.
        return "aliasing differs: " + hex(l) + " " + hex(rr);
    }
    if (self_too) {
        Num same = from_hex(sa), aa = from_hex(sa), a2 = from_hex(sa), s2;
        fn(&same, &same, &same);
        // The reference result comes from two separate records of equal value, with a third as
        // destination, so nothing overlaps in this call.
        fn(&s2, &aa, &a2);
        if (hex(same) != hex(s2)) {
            return "self aliasing differs: " + hex(same) + " vs " + hex(s2);
        }
    }
    return want;
}

std::string run_unary(unary_fn fn, const std::string &sa) {
    Num a = from_hex(sa), r;
    // The separate destination has to come first, because the in-place call then overwrites the
    // operand.
    fn(&r, &a);
    fn(&a, &a);
    return hex(a) == hex(r) ? hex(r) : "in place differs: " + hex(a);
}

std::string run_shift(shift_fn fn, const std::string &sa, const std::string &count) {
    Num a = from_hex(sa), r;
    size_t n = std::stoul(count);
    fn(&r, &a, n);
    fn(&a, &a, n);
    return hex(a) == hex(r) ? hex(r) : "in place differs: " + hex(a);
}

std::string bytes_hex(const std::vector<uint8_t> &b) {
    // An empty string would vanish when a line is split on whitespace, so no bytes are written as
    // "-"; parse_bytes turns that back into an empty vector.
    if (b.empty()) {
        return "-";
    }
    std::string s;
    char t[3];
    for (uint8_t c : b) {
        std::snprintf(t, sizeof t, "%02x", c);
        s += t;
    }
    return s;
}

std::vector<uint8_t> parse_bytes(const std::string &s) {
    std::vector<uint8_t> b;
    // Takes two hex characters per byte, so "0aff" becomes 0x0a, 0xff.
    for (size_t i = 0; s != "-" && i + 1 < s.size(); i += 2) {
        b.push_back(uint8_t(std::stoul(s.substr(i, 2), nullptr, 16)));
    }
    return b;
}

uint32_t float_bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

typedef std::vector<std::string> fields;

// One line kind of the case format. run receives the whole split line with the kind's name at
// f[0], so inputs start at f[1]. For a kind with n_args 2, f[1] and f[2] are inputs and the answer
// starts at f[3].
struct kind {
    size_t n_args; // fields after the kind that are inputs; the rest is the answer
    std::string (*run)(const fields &f);
};

const std::map<std::string, kind> &kinds() {
    static const std::map<std::string, kind> table = {
        {"add", {2, [](const fields &f) { return run_binary(mpz_add_inpl, f[1], f[2]); }}},
        {"sub", {2, [](const fields &f) { return run_binary(mpz_sub_inpl, f[1], f[2]); }}},
        {"mul", {2, [](const fields &f) { return run_binary(mpz_mul_inpl, f[1], f[2]); }}},
        {"and", {2, [](const fields &f) { return run_binary(mpz_and_inpl, f[1], f[2]); }}},
        {"or", {2, [](const fields &f) { return run_binary(mpz_or_inpl, f[1], f[2]); }}},
        {"xor", {2, [](const fields &f) { return run_binary(mpz_xor_inpl, f[1], f[2]); }}},
        {"pow", {2, [](const fields &f) { return run_binary(mpz_pow_inpl, f[1], f[2], false); }}},
        {"neg", {1, [](const fields &f) { return run_unary(mpz_neg_inpl, f[1]); }}},
        {"abs", {1, [](const fields &f) { return run_unary(mpz_abs_inpl, f[1]); }}},
        {"not", {1, [](const fields &f) { return run_unary(mpz_not_inpl, f[1]); }}},
        {"shl", {2, [](const fields &f) { return run_shift(mpz_shl_inpl, f[1], f[2]); }}},
        {"shr", {2, [](const fields &f) { return run_shift(mpz_shr_inpl, f[1], f[2]); }}},
        {"cmp", {2, [](const fields &f) {
             Num a = from_hex(f[1]), b = from_hex(f[2]);
             return std::to_string(mpz_cmp(&a, &b));
         }}},
        {"divmod", {2, [](const fields &f) {
             Num a = from_hex(f[1]), b = from_hex(f[2]), q, r;
             mpz_divmod_inpl(&q, &r, &a, &b);
             std::string want = hex(q) + " " + hex(r);
             // Both outputs now overwrite inputs: first the quotient lands on the dividend and the
             // remainder on the divisor, then the two are crossed. With 7 and 2, qa goes from 7 to
             // 3 and rb from 2 to 1.
             Num qa = from_hex(f[1]), rb = from_hex(f[2]);
             mpz_divmod_inpl(&qa, &rb, &qa, &rb);
             Num ra = from_hex(f[1]), qb = from_hex(f[2]);
             mpz_divmod_inpl(&qb, &ra, &ra, &qb);
             std::string alias1 = hex(qa) + " " + hex(rb), alias2 = hex(qb) + " " + hex(ra);
             return alias1 == want && alias2 == want ? want : "aliasing differs: " + alias1 + " / " + alias2;
         }}},
        {"hash", {1, [](const fields &f) {
             Num a = from_hex(f[1]);
             return std::to_string(mpz_hash(&a));
         }}},
        {"int", {1, [](const fields &f) {
             Num a = from_hex(f[1]);
             intptr_t v = 0;
             bool ok = mpz_as_int_checked(&a, &v);
             return std::to_string(ok) + " " + std::to_string(v);
         }}},
        {"tobytes", {4, [](const fields &f) {
             Num a = from_hex(f[1]);
             size_t n = std::stoul(f[2]);
             // One guard byte follows the n requested. With n of 4 the buffer has 5 bytes, and
             // buf[4] must still hold 0xA5 after the call; the guard is then cut off before
             // printing.
             std::vector<uint8_t> buf(n + 1, 0xA5);
             bool ok = mpz_as_bytes(&a, f[3] == "1", f[4] == "1", n, buf.data());
             if (buf[n] != 0xA5) {
                 return std::string("wrote past the buffer");
             }
             buf.resize(n);
             return ok ? bytes_hex(buf) : std::string("fail");
         }}},
        {"frombytes", {2, [](const fields &f) {
             std::vector<uint8_t> b = parse_bytes(f[2]);
             // Starting from a nonzero value shows that the setter replaces the old contents, even
             // when the input is empty or zero.
             Num r(12345);
             mpz_set_from_bytes(&r, f[1] == "1", b.size(), b.data());
             return hex(r);
         }}},
        {"str", {5, [](const fields &f) {
             Num a = from_hex(f[1]);
             // Neither an absent prefix nor an absent separator can be an empty field, so "-" and
             // "0" stand for them on the line.
             const char *prefix = f[3] == "-" ? nullptr : f[3].c_str();
             char sep = f[5] == "0" ? 0 : f[5][0];
             return to_str(&a.z, std::stoul(f[2]), prefix, f[4][0], sep);
         }}},
        {"parse", {3, [](const fields &f) {
             Num r(-77);
             size_t used = mpz_set_from_str(&r, f[3].c_str(), f[3].size(), f[2] == "1", std::stoul(f[1]));
             return std::to_string(used) + " " + hex(r);
         }}},
        {"tofloat", {1, [](const fields &f) {
             // Digit-by-digit rounding may miss the nearest single by a
             // couple of units in the last place, never more.
             Num a = from_hex(f[1]);
             // Neighbouring floats of one sign have bit patterns that differ by 1, so the distance
             // between patterns counts units in the last place: 0x3f800000 against 0x3f800002 is 2
             // and passes. The sign is compared separately, and an accepted result returns the
             // expected field itself so that the text comparison succeeds.
             uint32_t got = float_bits(mpz_as_float(&a));
             uint32_t want = uint32_t(std::stoul(f[2]));
             bool same_sign = (got >> 31) == (want >> 31);
             uint32_t dist = got > want ? got - want : want - got;
             return same_sign && dist <= 2 ? f[2] : std::to_string(got);
         }}},
        {"fromfloat", {1, [](const fields &f) {
             uint32_t bits = uint32_t(std::stoul(f[1]));
             float x;
             std::memcpy(&x, &bits, sizeof x);
             Num r(99);
             mpz_set_from_float(&r, x);
             return hex(r);
         }}},
    };
    return table;
}

fields split(const std::string &line) {
    fields f;
    std::istringstream in(line);
    for (std::string w; in >> w;) {
        f.push_back(w);
    }
    return f;
}

// Runs the case script with the seed as its argument and collects what it prints, one entry per
// newline. If the pipe can't be opened the result is empty, which the test's minimum line count
// then catches; a nonzero exit status is reported here.
std::vector<std::string> cases_for_seed(int seed) {
    std::string cmd = std::string("/usr/bin/python3 ") + MPZ_CASES_SCRIPT + " " + std::to_string(seed);
    FILE *p = popen(cmd.c_str(), "r");
    std::vector<std::string> lines;
    if (p == nullptr) {
        return lines;
    }
    std::string cur;
    // The character stays an int until after the comparison, so that EOF can't be confused with a
    // byte value.
    for (int c; (c = std::fgetc(p)) != EOF;) {
        if (c == '\n') {
            lines.push_back(cur);
            cur.clear();
        } else {
            cur += char(c);
        }
    }
    EXPECT_EQ(pclose(p), 0) << cmd;
    return lines;
}

class MpzAgainstCPython : public ::testing::TestWithParam<int> {};

TEST_P(MpzAgainstCPython, EveryCaseMatches) {
    std::vector<std::string> lines = cases_for_seed(GetParam());
    ASSERT_GT(lines.size(), 1000u) << "the case generator produced too little";
    // Each case's numbers are destroyed before its run function returns, so the count of live
    // blocks has to be back at this figure after the loop.
    size_t live_before = stub_live_blocks();
    int failures = 0;
    for (const std::string &line : lines) {
        fields f = split(line);
        auto it = kinds().find(f[0]);
        ASSERT_NE(it, kinds().end()) << line;
        const kind &k = it->second;
        std::string want;
        // Skips the kind and its inputs, then joins the rest with single spaces. The fields
        // divmod, 7, 2, 3, 1 give "3 1", the form the divmod entry returns.
        for (size_t i = k.n_args + 1; i < f.size(); ++i) {
            want += (want.empty() ? "" : " ") + f[i];
        }
        std::string got = k.run(f);
        // Every mismatch is counted, but only the first 20 are printed, which keeps a broken
        // operation from flooding the log.
        if (got != want && ++failures <= 20) {
            ADD_FAILURE() << line << "\n  got: " << got;
        }
    }
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(stub_live_blocks(), live_before) << "temporaries were not given back";
}

INSTANTIATE_TEST_SUITE_P(Seeds, MpzAgainstCPython, ::testing::Values(1, 2, 3));

// Pins the bit positions in the record's first word: neg is bit 0, fixed_dig bit 1 and alloc the
// 30 bits above. In the second check alloc is 5 and fixed_dig is still set, so the word is 20 + 2
// = 22.
TEST(Mpz, RecordLayout) {
    mpz_t z;
    std::memset(&z, 0, sizeof z);
    z.neg = 1;
    z.fixed_dig = 1;
    z.alloc = (1u << 30) - 1;
    uint32_t w;
    std::memcpy(&w, &z, sizeof w);
    EXPECT_EQ(w, 0xFFFFFFFFu);
    z.alloc = 5;
    z.neg = 0;
    std::memcpy(&w, &z, sizeof w);
    EXPECT_EQ(w, (5u << 2) | 2u);
}

TEST(Mpz, FixedSmallOperandAllocatesNothing) {
    mpz_dig_t buf[MPZ_NUM_DIG_FOR_INT];
    mpz_t small;
    for (intptr_t v : {intptr_t(INT32_MIN), intptr_t(-1), intptr_t(0), intptr_t(INT32_MAX)}) {
        size_t before = stub_live_blocks();
        mpz_init_fixed_from_int(&small, buf, MPZ_NUM_DIG_FOR_INT, v);
        intptr_t back = 0;
        bool fits = mpz_as_int_checked(&small, &back);
        EXPECT_EQ(stub_live_blocks(), before);
        // INT32_MIN is the one value here that the checked conversion is expected to refuse,
        // though its hash must still equal the value.
        EXPECT_EQ(fits, v != INT32_MIN);
        EXPECT_EQ(mpz_hash(&small), v);
        if (fits) {
            EXPECT_EQ(back, v);
        }
        Num big = from_hex("123456789abcdef0123");
        Num sum;
        // Adding the fixed operand and taking it away again must restore the big number, which
        // exercises it as a right-hand operand in both operations.
        mpz_add_inpl(&sum, &big, &small);
        mpz_sub_inpl(&sum, &sum, &small);
        EXPECT_EQ(hex(sum), "123456789abcdef0123");
        mpz_deinit(&small);
    }
}

TEST(Mpz, LongMultiplyRunsBackgroundWorkEveryRow) {
    Num a = from_hex(std::string(200, 'f')), b = from_hex(std::string(120, 'e')), r;
    size_t before = stub_background_runs();
    mpz_mul_inpl(&r, &a, &b);
    // The stub's counter only grows, so the difference is what matters. b is the shorter operand,
    // 120 hex digits against 200, and at least one run is required per stored digit of it.
    EXPECT_GE(stub_background_runs() - before, b.z.len);
}

TEST(Mpz, HugeSizesFailWithMemoryErrorAndKeepTheOperands) {
    struct tcase {
        const char *what;
        void (*op)(mpz_t *dest, mpz_t *a);
    };
    const tcase cases[] = {
        {"shift by the largest count", [](mpz_t *d, mpz_t *a) { mpz_shl_inpl(d, a, SIZE_MAX); }},
        {"shift by 2^31", [](mpz_t *d, mpz_t *a) { mpz_shl_inpl(d, a, size_t(1) << 31); }},
        {"shift beyond the heap", [](mpz_t *d, mpz_t *a) { mpz_shl_inpl(d, a, size_t(1) << 30); }},
        {"in-place shift", [](mpz_t *, mpz_t *a) { mpz_shl_inpl(a, a, SIZE_MAX - 3); }},
        {"power", [](mpz_t *d, mpz_t *a) {
             // A plain mpz_t and not a Num, because the raise leaves this function by longjmp and
             // must not cross an object with a destructor.
             mpz_t e;
             mpz_init_from_int(&e, 1 << 30);
             mpz_pow_inpl(d, a, &e);
         }},
    };
    // A small heap keeps the power's squarings short before they run out.
    size_t cap = stub_set_live_cap(256 * 1024);
    // 8000 hex digits are 32000 bits, about 4000 bytes, so the operand itself fits easily under
    // the 256 KiB cap.
    const std::string base = "-" + std::string(8000, 'e');
    for (const tcase &c : cases) {
        // Both numbers live outside the callable, so they survive the longjmp and are released
        // normally at the end of each round.
        Num a = from_hex(base), dest(7);
        bool raised = stub_raises_memory_error([&] { c.op(&dest.z, &a.z); });
        EXPECT_TRUE(raised) << c.what;
        EXPECT_EQ(hex(a), base) << c.what;
    }
    // The cap is shared by the whole test program, so the old one must return before other tests
    // allocate.
    stub_set_live_cap(cap);
}

} // namespace
