/*
 * The console's font choice over a real volume (the drive on in-memory
 * flash, formatted afresh for each case): the file the setting names, else
 * the default path, and only a font that opens and has a space glyph. The
 * fonts are the LVGL converter's output kept for the end-to-end font tests.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "supervisor/port.h"
#include "supervisor/shared/console_font.h"
#include "supervisor/shared/filesystem.h"

namespace {

// Reads a whole fixture file as raw bytes. The directory macro is joined to the name with no
// separator, so it has to end in one itself.
std::vector<uint8_t> fixture(const char* name) {
    std::ifstream f(std::string(TN_FONT_FIXTURES) + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Creates or replaces a file on the mounted volume. The ASSERTs return only from this helper, so a
// failed write marks the test as failed but the caller runs on.
void write(const char* path, const std::vector<uint8_t>& data) {
    supervisor_vfs_file_t f = {};
    ASSERT_EQ(supervisor_vfs_open_file(filesystem_zinnworth(), path,
                                       SUPERVISOR_VFS_FILE_WRITE | SUPERVISOR_VFS_FILE_CREATE_ALWAYS, 0, &f),
              FR_OK);
    uint32_t done = 0;
    ASSERT_EQ(supervisor_vfs_write_file(&f, data.data(), uint32_t(data.size()), &done), FR_OK);
    ASSERT_EQ(supervisor_vfs_close_file(&f), FR_OK);
}

void write_text(const char* path, const std::string& text) {
    write(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// The converter's font with one head byte changed.
std::vector<uint8_t> with_byte(std::vector<uint8_t> font, size_t offset, uint8_t value) {
    // The font comes in by value, so the shared fixture stays intact, and at() throws on an offset
    // past the end.
    font.at(offset) = value;
    return font;
}

// One volume set-up and its expected result. The path and size are compared only when a font is to
// be chosen.
struct Case {
    const char* name;
    const char* settings;
    const char* file;  // where the font goes; null: none
    std::vector<uint8_t> font;
    bool chosen;
    const char* path;
    uint16_t width, height;
};

class ConsoleFont : public ::testing::TestWithParam<int> {
protected:
    // The port heap is set up once for the suite, while each case initialises the file system
    // again.
    static void SetUpTestSuite() { port_heap_init(); }
};

// The fonts have to be defined before the case table, which copies them during the same file's
// in-order static initialisation.
const std::vector<uint8_t> mono = fixture("mono14-1bpp.bin");
const std::vector<uint8_t> sans = fixture("sans12-2bpp.bin");
constexpr size_t cmap_range_start = 48 + 12 + 4;  // the first subtable's first code point

// The no-space case sets byte 64 (48 + 12 + 4) to 0x21, so the first range starts one past the
// space, 0x20.
const Case cases[] = {
    {"no-font", "", nullptr, {}, false, "", 0, 0},
    {"default-path", "", "/fonts/terminal.lvfontbin", mono, true, "/fonts/terminal.lvfontbin", 8, 14},
    {"named-by-setting", "ZINNWORTH_TERMINAL_FONT = \"/fonts/sans.bin\"\n", "/fonts/sans.bin", sans, true,
     "/fonts/sans.bin", 12, 12},
    {"setting-names-missing-file", "ZINNWORTH_TERMINAL_FONT = \"/fonts/gone.bin\"\n", "/fonts/terminal.lvfontbin",
     mono, true, "/fonts/terminal.lvfontbin", 8, 14},
    {"unquoted-setting", "ZINNWORTH_TERMINAL_FONT = 5\n", "/fonts/terminal.lvfontbin", mono, true,
     "/fonts/terminal.lvfontbin", 8, 14},
    {"no-space-glyph", "", "/fonts/terminal.lvfontbin", with_byte(mono, cmap_range_start, 0x21), false, "", 0, 0},
    {"compressed", "", "/fonts/terminal.lvfontbin", with_byte(mono, 8 + 33, 1), false, "", 0, 0},
    {"not-a-font", "", "/fonts/terminal.lvfontbin", {'h', 'e', 'l', 'l', 'o'}, false, "", 0, 0},
};

TEST_P(ConsoleFont, ChoosesAUsableFontFile) {
    const Case& c = cases[GetParam()];
    ASSERT_TRUE(filesystem_init(false, true));
    ASSERT_EQ(supervisor_vfs_mkdir(filesystem_zinnworth(), "/fonts", 0), FR_OK);
    // Written even when the settings are empty, so those cases have a file without the setting,
    // not a missing file.
    write_text("/settings.toml", c.settings);
    if (c.file != nullptr) {
        write(c.file, c.font);
    }
    char path[SUPERVISOR_CONSOLE_FONT_PATH_SIZE] = {};
    uint16_t w = 0;
    uint16_t h = 0;
    // A wrong answer stops here, before outputs that mean something only for a chosen font are
    // compared.
    ASSERT_EQ(supervisor_console_font_choose(path, &w, &h), c.chosen) << c.name;
    if (c.chosen) {
        EXPECT_STREQ(path, c.path) << c.name;
        EXPECT_EQ(w, c.width) << c.name;
        EXPECT_EQ(h, c.height) << c.name;
    }
}

// The range excludes its end and follows the table's size, so a new row becomes a test by itself.
INSTANTIATE_TEST_SUITE_P(Cases, ConsoleFont, ::testing::Range(0, int(std::size(cases))),
                         [](const ::testing::TestParamInfo<int>& info) {
                             std::string n = cases[info.param].name;
                             for (char& ch : n) {
                                 // Test names may hold only letters, digits and underscores, so
                                 // "no-font" runs as "no_font".
                                 ch = ch == '-' ? '_' : ch;
                             }
                             return n;
                         });

}  // namespace
