/*
 * Operators against outside oracles: cases.py draws operands (ints across
 * the small-int boundary, floats including zeros, infinities, NaN and
 * subnormals) and computes each result with CPython's int or a float32
 * model of the object word. Every case goes through the runtime's operator
 * entry point; ints that fit 64 bits are entered alternately as small/parsed
 * values and as big-int objects, which must make no difference.
 */
#include <cstdio>
#include <map>
#include <sstream>

#include "num_fixture.h"
#include "py/objint.h"
#include "py/runtime.h"

namespace {

const std::map<std::string, qx_binary_op_t> ops = {
    {"+", QX_BINARY_OP_ADD},
    {"-", QX_BINARY_OP_SUBTRACT},
    {"*", QX_BINARY_OP_MULTIPLY},
    {"/", QX_BINARY_OP_TRUE_DIVIDE},
    {"//", QX_BINARY_OP_FLOOR_DIVIDE},
    {"%", QX_BINARY_OP_MODULO},
    {"**", QX_BINARY_OP_POWER},
    {"<<", QX_BINARY_OP_LSHIFT},
    {">>", QX_BINARY_OP_RSHIFT},
    {"&", QX_BINARY_OP_AND},
    {"|", QX_BINARY_OP_OR},
    {"^", QX_BINARY_OP_XOR},
    {"<", QX_BINARY_OP_LESS},
    {">", QX_BINARY_OP_MORE},
    {"==", QX_BINARY_OP_EQUAL},
    {"<=", QX_BINARY_OP_LESS_EQUAL},
    {">=", QX_BINARY_OP_MORE_EQUAL},
    {"divmod", QX_BINARY_OP_DIVMOD},
};

std::string run_cases(const std::string& kind, int seed) {
    std::string cmd = std::string("/usr/bin/python3 ") + NUM_CASES_SCRIPT + " " + kind + " " + std::to_string(seed);
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char chunk[4096];
    for (size_t n; p != nullptr && (n = fread(chunk, 1, sizeof chunk, p)) > 0;) {
        out.append(chunk, n);
    }
    EXPECT_TRUE(p != nullptr && pclose(p) == 0) << cmd;
    return out;
}

// The operand, as a big-int object when asked and when the value allows.
qx_obj_t operand(const std::string& text, bool as_big) {
    if (as_big && text.rfind("F:", 0) != 0 && text.size() < 19) {
        return qx_obj_new_int_from_ll(std::stoll(text));
    }
    return num(text);
}

// The result as cases.py writes it: no spaces in a divmod pair.
std::string outcome(const std::string& err, qx_obj_t r) {
    if (!err.empty()) {
        return "!" + err.substr(0, err.find(':'));
    }
    std::string s = show(r);
    std::erase(s, ' ');
    return s;
}

// Power results may differ from the model's power function in the last
// place the object word keeps (its two refilled low bits aside).
bool near_float(const std::string& got, const std::string& want) {
    if (got.rfind("F:", 0) != 0) {
        return false;
    }
    long long a = std::stoll(got.substr(2), nullptr, 16);
    long long b = std::stoll(want.substr(2), nullptr, 16);
    return (a >> 31) == (b >> 31) && std::llabs((a & ~3ll) - (b & ~3ll)) <= 4;
}

void check_all(const std::string& kind, int seed) {
    std::istringstream lines(run_cases(kind, seed));
    std::string a, op, b, want;
    size_t n = 0;
    while (lines >> a >> op >> b >> want) {
        if (++n % 200 == 0) {
            heap_reset();
        }
        qx_obj_t lhs = operand(a, n % 2 == 1);
        qx_obj_t rhs = operand(b, n % 4 >= 2);
        qx_binary_op_t code = ops.at(op);
        qx_obj_t r = QX_OBJ_NULL;
        std::string err = raised_by([&] { r = qx_binary_op(code, lhs, rhs); });
        std::string got = outcome(err, r);
        if (want[0] == '~') {
            EXPECT_TRUE(near_float(got, want.substr(1))) << a << " " << op << " " << b << ": " << got << " vs " << want;
        } else {
            EXPECT_EQ(got, want) << a << " " << op << " " << b;
        }
        if (code < QX_BINARY_OP_OR || code > QX_BINARY_OP_POWER) {
            continue;
        }
        // the in-place form gives the same result
        auto inplace = static_cast<qx_binary_op_t>(code - QX_BINARY_OP_INPLACE_TO_PLAIN);
        qx_obj_t r2 = QX_OBJ_NULL;
        std::string err2 = raised_by([&] { r2 = qx_binary_op(inplace, lhs, rhs); });
        EXPECT_EQ(outcome(err2, r2), got) << a << " " << op << "= " << b;
    }
    EXPECT_GT(n, 0u);
}

class OracleTest : public NumTest, public ::testing::WithParamInterface<int> {};

TEST_P(OracleTest, BigIntegersAgreeWithCPython) { check_all("int", GetParam()); }

TEST_P(OracleTest, FloatsAgreeWithTheFloat32Model) { check_all("float", GetParam()); }

INSTANTIATE_TEST_SUITE_P(Seeds, OracleTest, ::testing::Values(1, 2, 3));

}  // namespace
