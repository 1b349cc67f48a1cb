/*
 * The settings reader's typed getters over a real volume (the drive on
 * in-memory flash, formatted afresh for each test): values TOML also accepts
 * must read as Python's tomllib reads them, the others give the reader's
 * errors, and exactly the malformed ones are reported on the console.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "supervisor/port.h"
#include "supervisor/shared/filesystem.h"
#include "supervisor/shared/serial.h"
#include "supervisor/shared/settings.h"

namespace {

// Collects what the firmware prints. Each test writes /settings.toml, calls a typed getter and
// checks the status, the output variable and this text. capture_channel, placed in the terminal
// slot, appends to it, so it must be cleared before a call whose report is compared whole. The
// integer test and the float loop take their expected values from tomllib, run in a host Python.
std::string console;

bool yes() { return true; }
uint32_t none_waiting() { return 0; }
uint8_t no_byte() { return 0; }
uint32_t capture(const char* text, uint32_t len) {
    console.append(text, len);
    return len;
}
const serial_channel_t capture_channel = {yes, none_waiting, no_byte, capture, nullptr};

// Expected reports are built with bare "\n", so carriage returns are dropped from the captured
// text before comparing.
std::string without_cr(std::string s) {
    std::string out;
    for (char c : s) {
        if (c != '\r') {
            out += c;
        }
    }
    return out;
}

// What Python's tomllib makes of `v = TEXT`, as its repr; empty when TOML refuses the text.
std::string tomllib_repr(const std::string& text) {
    // The text reaches Python as sys.argv[1] inside single quotes, so double quotes and
    // backslashes pass unchanged, but the text must not contain a single quote. When tomllib
    // raises, the traceback is discarded and stdout stays empty.
    std::string cmd =
        "/usr/bin/python3 -c 'import sys, tomllib; print(repr(tomllib.loads(\"v = \" + sys.argv[1])[\"v\"]))' '" +
        text + "' 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[256];
    // A failed popen skips the loop and also gives an empty result.
    while (p && fgets(buf, sizeof buf, p)) {
        out += buf;
    }
    if (p) {
        pclose(p);
    }
    while (!out.empty() && out.back() == '\n') {
        out.pop_back();
    }
    return out;
}

class Settings : public ::testing::Test {
protected:
    // The heap is set up once for the whole suite, before the first SetUp builds the filesystem.
    static void SetUpTestSuite() { port_heap_init(); }
    void SetUp() override {
        ASSERT_TRUE(filesystem_init(false, true));
        serial_channel_set(serial_slot_t::terminal, &capture_channel);
        // The string outlives the fixture, so text from an earlier test has to be dropped here.
        console.clear();
    }
    void TearDown() override { serial_channel_set(serial_slot_t::terminal, nullptr); }

    static void write_settings(const std::string& text) {
        supervisor_vfs_file_t f = {};
        // CREATE_ALWAYS truncates an existing file, so a shorter text leaves no tail of the
        // previous settings. A failing ASSERT in this helper returns from the helper alone; the
        // calling test goes on.
        ASSERT_EQ(supervisor_vfs_open_file(filesystem_zinnworth(), "/settings.toml",
                                           SUPERVISOR_VFS_FILE_WRITE | SUPERVISOR_VFS_FILE_CREATE_ALWAYS, 0, &f),
                  FR_OK);
        uint32_t done = 0;
        ASSERT_EQ(supervisor_vfs_write_file(&f, text.data(), uint32_t(text.size()), &done), FR_OK);
        ASSERT_EQ(supervisor_vfs_close_file(&f), FR_OK);
    }
    static std::string report(const char* key, const char* reason) {
        return std::string("An error occurred while retrieving '") + key + "':\n" + reason + "\n";
    }
};

TEST_F(Settings, IntegersReadAsTomlReadsThem) {
    for (const char* text : {"0x4000", "16_384", "-17", "+5", "0o17", "0b101", "0XfF", "2147483647", "-2147483648",
                             "0", "12  "}) {
        write_settings(std::string("HEAP = ") + text + "\n");
        // 99 is not an expected result of any row, so a getter that reports success without
        // storing a value is caught.
        int32_t v = 99;
        ASSERT_EQ(settings_get_int("HEAP", &v), SETTINGS_OK) << text;
        // The comparison is between decimal texts: "0x4000" gives "16384" on both sides, and
        // "0o17" gives "15".
        std::string want = tomllib_repr(text);
        if (!want.empty()) {   // TOML refuses "0XfF"; the reader takes either case
            EXPECT_EQ(std::to_string(v), want) << text;
        }
        EXPECT_EQ(console, "") << text;
    }
}

TEST_F(Settings, MalformedValuesAreReportedAndLeaveTheOutputAlone) {
    struct Case {
        const char* line;
        settings_err_t err;
        const char* reason;   // null: nothing printed
    };
    // The rows sit on borders. 2147483648 and -2147483649 are one past the int32_t range. The
    // 18-digit number fails on length, with a different error and reason. A key below a table
    // header is not found, and with a duplicate key the first line wins, so the bad second one is
    // neither returned nor reported.
    const Case cases[] = {
        {"K = 016384", SETTINGS_ERR_BAD_VALUE, "Invalid format"},
        {"K = 2147483648", SETTINGS_ERR_BAD_VALUE, "Invalid format"},
        {"K = -2147483649", SETTINGS_ERR_BAD_VALUE, "Invalid format"},
        {"K = 0x", SETTINGS_ERR_BAD_VALUE, "Invalid format"},
        {"K = 12 apples", SETTINGS_ERR_BAD_VALUE, "Invalid format"},
        {"K = \"12\"", SETTINGS_ERR_BAD_VALUE, "Invalid format"},
        {"K =", SETTINGS_ERR_BAD_VALUE, "Invalid format"},
        {"K = 123456789012345678", SETTINGS_ERR_LENGTH, "Internal error"},
        {"[table]\nK = 1", SETTINGS_ERR_NOT_FOUND, nullptr},
        {"OTHER = 1", SETTINGS_ERR_NOT_FOUND, nullptr},
        {"K = 1\nK = x", SETTINGS_OK, nullptr},
    };
    for (const Case& c : cases) {
        write_settings(std::string(c.line) + "\n");
        console.clear();
        int32_t v = 99;
        EXPECT_EQ(settings_get_int("K", &v), c.err) << c.line;
        // On an error the caller's variable must keep its old value, here 99; the single
        // successful row stores 1.
        EXPECT_EQ(v, c.err == SETTINGS_OK ? 1 : 99) << c.line;
        EXPECT_EQ(without_cr(console), c.reason ? report("K", c.reason) : "") << c.line;
    }
    // A missing file gives its own error, distinct from a missing key in a file that exists.
    ASSERT_EQ(supervisor_vfs_unlink(filesystem_zinnworth(), "/settings.toml"), FR_OK);
    int32_t v = 99;
    EXPECT_EQ(settings_get_int("K", &v), SETTINGS_ERR_OPEN);
}

TEST_F(Settings, BooleansFloatsAndStrings) {
    write_settings(
        "T = true\nF = false\nCAP = True\nX = 1.5e3\nNEG = -0.25\nINF = -inf\nNAN = nan\nLEAD = 01.5\n"
        "S = \"a\\u00e9b\"\nBARE = abc\nLONG = \"0123456789abcdef\"\nHUGE = \"\\U00110000\"\n");
    bool b = false;
    EXPECT_EQ(settings_get_bool("T", &b), SETTINGS_OK);
    EXPECT_TRUE(b);
    EXPECT_EQ(settings_get_bool("F", &b), SETTINGS_OK);
    EXPECT_FALSE(b);
    EXPECT_EQ(console, "");
    // Only the capital letter differs from the accepted "true", so matching is case-sensitive.
    EXPECT_EQ(settings_get_bool("CAP", &b), SETTINGS_ERR_BAD_VALUE);
    EXPECT_EQ(without_cr(console), report("CAP", "Invalid format"));

    for (const char* key : {"X", "NEG", "INF"}) {
        qx_float_t f = 0;
        ASSERT_EQ(settings_get_float(key, &f), SETTINGS_OK) << key;
        // These texts must stay equal to the values written above, since tomllib is given them and
        // not the file.
        std::string text = key == std::string("X") ? "1.5e3" : key == std::string("NEG") ? "-0.25" : "-inf";
        // tomllib's double is narrowed to float before comparing; "1.5e3" comes back as "1500.0".
        // NAN is checked apart from the loop because a NaN never equals itself.
        EXPECT_EQ(f, float(std::stod(tomllib_repr(text)))) << key;
    }
    qx_float_t f = 0;
    EXPECT_EQ(settings_get_float("NAN", &f), SETTINGS_OK);
    EXPECT_TRUE(std::isnan(f));
    console.clear();
    EXPECT_EQ(settings_get_float("LEAD", &f), SETTINGS_ERR_BAD_VALUE);
    EXPECT_EQ(without_cr(console), report("LEAD", "Invalid format"));

    char buf[16];
    console.clear();
    ASSERT_EQ(settings_get_str("S", buf, sizeof buf), SETTINGS_OK);
    // U+00E9 is C3 A9 in UTF-8. The literal is split because the "b" would otherwise be read as
    // another digit of the \xA9 escape.
    EXPECT_STREQ(buf, "a\xC3\xA9" "b");
    EXPECT_EQ(settings_get_str("BARE", buf, sizeof buf), SETTINGS_ERR_BAD_VALUE);
    EXPECT_EQ(without_cr(console), report("BARE", "Invalid format"));
    console.clear();
    // LONG has 16 characters and needs 17 bytes with its terminator, so buf is one byte short and
    // exact, below, just fits.
    EXPECT_EQ(settings_get_str("LONG", buf, sizeof buf), SETTINGS_ERR_LENGTH);
    EXPECT_EQ(without_cr(console), report("LONG", "Internal error"));
    char exact[17];
    EXPECT_EQ(settings_get_str("LONG", exact, sizeof exact), SETTINGS_OK);
    console.clear();
    // 0x110000 is one past the last Unicode code point, 0x10FFFF.
    EXPECT_EQ(settings_get_str("HUGE", buf, sizeof buf), SETTINGS_ERR_UNICODE);
    EXPECT_EQ(without_cr(console), report("HUGE", "Invalid unicode escape"));
}

}  // namespace
