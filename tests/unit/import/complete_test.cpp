/*
 * Name completion at the prompt, over a __main__ holding a few names: the
 * single candidate, the common start of several, the printed list in its
 * 16-column cells, dotted attributes, and the "import " offer. (It lives
 * with the import tests for their interpreter set-up.)
 */
#include <cstdint>
#include <string>

#include "calls_fixture.h"
#include "py/objdict.h"
#include "py/repl.h"
#include "py/state.h"

namespace {

class CompleteTest : public CallsTest {
protected:
    void SetUp() override {
        CallsTest::SetUp();
        qx_obj_t main = qx_obj_new_dict(4);
        for (const char* name : {"alpha1", "alpha2", "beta_value", "_hidden"}) {
            qx_obj_dict_store(main, S(name), I(1));
        }
        qx_obj_dict_store(main, S("items"), L({}));
        QX_STATE_VM(dict_main) = static_cast<qx_obj_dict_t*>(QX_OBJ_TO_PTR(main));
    }
};

std::string printed;
const qx_print_t sink = {nullptr, [](void*, const char* s, size_t n) { printed.append(s, n); }};

TEST_F(CompleteTest, Cases) {
    struct Case {
        const char* line;
        size_t result;        // SIZE_MAX: a list was printed
        const char* inserted; // or the list
    } cases[] = {
        {"be", 8, "ta_value"},
        {"x = al", 3, "pha"},
        {"alpha", SIZE_MAX, "\nalpha1          alpha2\n"},
        {"items.app", 3, "end"},
        {"imp", 4, "ort "},
        {"import", 1, " "},
        {"x = imp", 0, ""},
        {"foo.", 0, ""},
        {"beta_value.zz", 0, ""},
    };
    for (const Case& c : cases) {
        printed.clear();
        const char* completion = nullptr;
        std::string line = c.line;
        size_t n = qx_repl_autocomplete(line.data(), line.size(), &sink, &completion);
        EXPECT_EQ(n, c.result) << c.line;
        if (n == SIZE_MAX) {
            EXPECT_EQ(printed, c.inserted) << c.line;
        } else if (n > 0) {
            EXPECT_EQ(std::string(completion, n), c.inserted) << c.line;
        }
    }
}

}  // namespace
