// Readers of advertising data: the prefix filter that scans and
// ScanEntry.matches share (over data from the air, so hostile length bytes
// included), and the split of a program's payload into AD records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared-module/_bleio/ScanEntry.h"
#include "shared-module/_bleio/advertising_data.h"

namespace {

using bytes = std::vector<uint8_t>;

struct match_case {
    const char* name;
    bytes data;
    bytes prefixes;
    bool all;  // the result with match_all
    bool any;  // the result in any-mode
};

const bytes flags = {0x02, 0x01, 0x06};
const bytes flags_and_name = {0x02, 0x01, 0x06, 0x05, 0x09, 'a', 'b', 'c', 'd'};

class PrefixMatch : public ::testing::TestWithParam<match_case> {};

TEST_P(PrefixMatch, GivesTheResultOfEachMode) {
    const match_case& c = GetParam();
    // Copies sized exactly, so the sanitizer build sees any read past either end.
    std::vector<uint8_t> data(c.data);
    std::vector<uint8_t> prefixes(c.prefixes);
    EXPECT_EQ(bleio_scanentry_data_matches(data.data(), data.size(), prefixes.data(), prefixes.size(), false), c.all);
    EXPECT_EQ(bleio_scanentry_data_matches(data.data(), data.size(), prefixes.data(), prefixes.size(), true), c.any);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrefixMatch,
    ::testing::Values(
        match_case{"no_prefixes_match_anything", flags, {}, true, true},
        match_case{"prefixes_never_match_empty_data", {}, {0x01, 0x01}, false, false},
        match_case{"flags_field", flags, {0x02, 0x01, 0x06}, true, true},
        match_case{"type_only", flags_and_name, {0x01, 0x09}, true, true},
        match_case{"second_field", flags_and_name, {0x03, 0x09, 'a', 'b'}, true, true},
        match_case{"one_of_two_present", flags_and_name, {0x02, 0x01, 0x06, 0x02, 0xff, 0x00}, false, true},
        match_case{"both_present", flags_and_name, {0x02, 0x01, 0x06, 0x02, 0x09, 'a'}, true, true},
        match_case{"prefix_longer_than_field", flags, {0x03, 0x01, 0x06, 0x00}, false, false},
        match_case{"zero_length_ends_data", {0x00, 0x02, 0x01, 0x06}, {0x02, 0x01, 0x06}, false, false},
        // A field whose length byte claims more than is left: the prefix is
        // compared only with the bytes that are there.
        match_case{"field_claims_past_end", {0x02, 0x01, 0x06, 0xff, 0x09, 'a'}, {0x03, 0x09, 'a', 'b'}, false, false},
        match_case{
            "field_claims_past_end_short_prefix", {0x02, 0x01, 0x06, 0xff, 0x09, 'a'}, {0x02, 0x09, 'a'}, true, true},
        match_case{"last_byte_is_a_length", {0x02, 0x01, 0x06, 0x1e}, {0x02, 0x09, 'a'}, false, false},
        // A prefix entry running past its own buffer matches nothing.
        match_case{"prefix_claims_past_end", flags, {0x05, 0x01, 0x06}, false, false},
        match_case{"good_then_truncated_prefix", flags, {0x02, 0x01, 0x06, 0x09, 0x01}, false, true}),
    [](const ::testing::TestParamInfo<match_case>& info) { return std::string(info.param.name); });

// The bytes after the data's end are what a field that claims more would
// reach: a filter that compared past the end would match here.
TEST(PrefixMatchBounds, NeverComparesPastTheDataItIsGiven) {
    const uint8_t buffer[] = {0x02, 0x01, 0x06, 0x1f, 0x09, 'a', 'b', 'c'};
    const uint8_t prefix[] = {0x03, 0x09, 'a', 'b'};
    for (size_t len = 4; len < sizeof buffer; len++) {
        bool whole = len >= 7;
        EXPECT_EQ(bleio_scanentry_data_matches(buffer, len, prefix, sizeof prefix, true), whole) << len;
        EXPECT_EQ(bleio_scanentry_data_matches(buffer, len, prefix, sizeof prefix, false), whole) << len;
    }
    // A prefix entry is read only as far as the prefix buffer goes, too.
    EXPECT_FALSE(bleio_scanentry_data_matches(buffer, sizeof buffer, prefix, 3, true));
}

struct parse_case {
    const char* name;
    bytes payload;
    int count;                   // -1: refused
    std::vector<bytes> records;  // type then data, per record
};

class AdParse : public ::testing::TestWithParam<parse_case> {};

TEST_P(AdParse, SplitsIntoRecordsOrRefuses) {
    const parse_case& c = GetParam();
    std::vector<uint8_t> payload(c.payload);
    bleio_ad_item_t items[BLEIO_AD_MAX_ITEMS];
    uint8_t storage[BLEIO_AD_MAX_BYTES];
    int count = bleio_ad_parse(payload.data(), payload.size(), items, storage);
    ASSERT_EQ(count, c.count);
    for (int i = 0; i < count; i++) {
        bytes record = {items[i].type};
        record.insert(record.end(), items[i].data, items[i].data + items[i].data_len);
        EXPECT_EQ(record, c.records[static_cast<size_t>(i)]) << i;
    }
}

bytes repeated(std::initializer_list<uint8_t> item, size_t times) {
    bytes out;
    for (size_t i = 0; i < times; i++) {
        out.insert(out.end(), item);
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AdParse,
    ::testing::Values(parse_case{"empty", {}, 0, {}},
                      parse_case{"flags_and_name", flags_and_name, 2, {{0x01, 0x06}, {0x09, 'a', 'b', 'c', 'd'}}},
                      parse_case{"zero_lengths_skipped", {0x00, 0x02, 0x01, 0x06, 0x00}, 1, {{0x01, 0x06}}},
                      parse_case{"type_without_data", {0x01, 0x09}, 1, {{0x09}}},
                      parse_case{"item_past_end", {0x02, 0x01, 0x06, 0x03, 0x09, 'a'}, -1, {}},
                      parse_case{"length_byte_last", {0x02, 0x01, 0x06, 0x01}, -1, {}},
                      parse_case{"sixteen_items", repeated({0x01, 0x09}, 16), 16, std::vector<bytes>(16, bytes{0x09})},
                      parse_case{"seventeen_items", repeated({0x01, 0x09}, 17), -1, {}}),
    [](const ::testing::TestParamInfo<parse_case>& info) { return std::string(info.param.name); });

}  // namespace
