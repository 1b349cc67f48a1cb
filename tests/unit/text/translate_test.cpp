// Message expansion: every text of the firmware's corpus and of a corpus made
// for the edge cases goes through the compressor at build time and must come
// back byte for byte from the expander.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "capture.h"
#include "py/qstr.h"
#include "supervisor/shared/translate/translate.h"
#include "supervisor/shared/translate/translate_tables.h"
#include "test_messages.h"
#include "test_messages_tables.h"
#include "tn_messages_tables.h"

namespace {

// N just lets the array bind by reference. The walk stops at the entry whose text is null, so a
// corpus has to end with one.
template <size_t N>
void expect_round_trips(const tn_message_entry_t (&all)[N], const tn_message_tables_t& tables) {
    for (size_t i = 0; all[i].text != nullptr; i++) {
        char buf[257];  // one guard byte past the longest text
        memset(buf, 0x55, sizeof(buf));
        size_t len = strlen(all[i].text);
        // A wrong length leaves the helper here, before the expander writes into buf. The expected
        // value counts the terminator, which is why the guard byte checked below sits at len + 1.
        ASSERT_EQ(decompress_length(all[i].message), len + 1);
        EXPECT_STREQ(tn_decompress_with(tables, all[i].message, buf), all[i].text);
        EXPECT_EQ(static_cast<unsigned char>(buf[len + 1]), 0x55u) << all[i].text;
    }
}

TEST(Messages, EveryFirmwareMessageExpandsToItsText) {
    expect_round_trips(tn_messages::all, tn_messages::tables);
}

TEST(Messages, EveryEdgeCaseMessageExpandsToItsText) {
    ASSERT_GE(test_messages::count, 18u);
    expect_round_trips(test_messages::all, test_messages::tables);
}

TEST(Messages, EdgeCaseCorpusHasWordsWithinWords) {
    const tn_message_tables_t& t = test_messages::tables;
    size_t total = 0;
    // wlencount[i] is the number of words that are i + 2 bytes long, for lengths 2 to 11. Counts
    // of 3 and 2 in the first two slots would add 3 * 2 + 2 * 3 = 12 bytes to the total.
    for (unsigned i = 0, len = 2; i < 10; i++, len++) {
        total += t.wlencount[i] * len;
    }
    bool nested = false;
    for (size_t i = 0; i < total; i++) {
        // A byte from 0x80 to 0xEC inside a word counts as a reference to another word. Without
        // one in the corpus, the round trip above would not exercise nested expansion.
        nested |= t.words[i] >= 0x80 && t.words[i] < 0xED;
    }
    EXPECT_TRUE(nested);
}

TEST(Messages, LookupFindsTheTextAtCompileTime) {
    // constexpr makes the compiler run lookup, so a result that is not a constant stops the build.
    constexpr qx_rom_error_text_t empty = test_messages::lookup("");
    constexpr qx_rom_error_text_t joined = test_messages::lookup("split across literals");
    char buf[256];
    EXPECT_EQ(decompress_length(empty), 1u);
    EXPECT_STREQ(tn_decompress_with(test_messages::tables, empty, buf), "");
    EXPECT_STREQ(tn_decompress_with(test_messages::tables, joined, buf), "split across literals");
}

TEST(Messages, PercentSPrintsExactlyTheExpandedLength) {
    qx_rom_error_text_t msg = QX_ERROR_TEXT("function missing %d required positional arguments");
    const std::string full = "function missing %d required positional arguments";
    capture out;
    // The expanded text goes out as plain characters, so its own "%d" is printed and takes no
    // argument. It has 49 characters, which leaves three spaces at width 52.
    int n = qx_printf(&out.print, "<%S|%.4S|%-52S>", msg, msg, msg);
    EXPECT_EQ(out.text, "<" + full + "|func|" + full + std::string(52 - full.size(), ' ') + ">");
    EXPECT_EQ(n, static_cast<int>(out.text.size()));
}

TEST(Messages, CompressedFormatsFormatTheirArguments) {
    capture out;
    qx_cprintf(&out.print, QX_ERROR_TEXT("%q must be %d-%d"), static_cast<qstr>(4), 1, 12);
    EXPECT_EQ(out.text, "  must be 1-12");  // qstr 4 is the space
}

}  // namespace
