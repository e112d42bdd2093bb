#include "screen/escape_keys.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "base/codec.h"
#include "key_sequences.h"

namespace tvx::screen {
namespace {

// The keys the characters give, the wait for more running out at the end.
std::vector<int> decode(EscapeDecoder& d, std::string_view bytes, bool expire = true) {
    std::vector<int> keys;
    size_t pos = 0;
    while (pos < bytes.size()) {
        d.feed(utf8::next(bytes, pos));
        while (auto k = d.take()) keys.push_back(*k);
    }
    if (expire && d.waiting()) d.expire();
    while (auto k = d.take()) keys.push_back(*k);
    return keys;
}

TEST(EscapeKeys, EachTerminalsSequenceGivesItsKeyOrNothing) {
    for (const auto& s : testing::kKeySequences) {
        EscapeDecoder d;
        std::vector<int> want;
        if (s.key) want.push_back(s.key);
        EXPECT_EQ(decode(d, s.bytes), want) << s.what;
        EXPECT_FALSE(d.waiting()) << s.what;
    }
}

TEST(EscapeKeys, SequencesTypedAheadStayApart) {
    std::string all;
    std::vector<int> want;
    for (const auto& s : testing::kKeySequences) {
        all += s.bytes;
        if (s.key) want.push_back(s.key);
    }
    EscapeDecoder d;
    EXPECT_EQ(decode(d, all + "x"), (want.push_back('x'), want));
}

// What is left when nothing more comes: Esc alone is the Esc key, a begun
// sequence gives nothing, and plain characters are themselves.
TEST(EscapeKeys, WhatTheWaitEndsAndPlainCharacters) {
    struct Case {
        const char* bytes;
        std::vector<int> keys;
    } cases[] = {
        {"\033", {K_ESC}},
        {"\033\033", {K_ESC}},
        {"\033O", {K_ALT_O}},
        {"\033[", {}},
        {"\033[1", {}},
        {"\033[1;5", {}},
        {"\033O5", {}},
        {"\033[[", {}},
        {"a\033", {'a', K_ESC}},
        {"\x7f\x08\r\t", {K_BS, K_BS, K_ENTER, K_TAB}},
        {"ł", {136}},
        {"\x01", {K_CTRL_A}},
    };
    for (const auto& c : cases) {
        EscapeDecoder d;
        EXPECT_EQ(decode(d, c.bytes), c.keys) << c.bytes;
    }
    // A sequence interrupted by a new one: the first is dropped, the second read.
    EscapeDecoder d;
    EXPECT_EQ(decode(d, "\033[1\033[4~"), std::vector<int>{K_END});
    // Before the wait runs out the decoder only waits.
    EscapeDecoder w;
    EXPECT_TRUE(decode(w, "\033[1", false).empty());
    EXPECT_TRUE(w.waiting());
    EXPECT_EQ(decode(w, "~"), std::vector<int>{K_HOME});
}

// The wait for the rest of a sequence: ESCDELAY's milliseconds as curses
// reads them, the default where it is not set or holds no such number.
TEST(EscapeKeys, TheWaitForTheRestOfASequenceComesFromEscdelay) {
    struct Case {
        const char* escdelay;
        int ms;
    } cases[] = {
        {nullptr, 200}, {"", 200},    {"500", 500}, {"0", 0},       {"25", 25},           {"60000", 60000},
        {"60001", 200}, {"abc", 200}, {"-5", 200},  {"100ms", 200}, {"99999999999", 200},
    };
    for (const auto& c : cases) EXPECT_EQ(sequence_wait_ms(c.escdelay), c.ms) << (c.escdelay ? c.escdelay : "(brak)");
}

}  // namespace
}  // namespace tvx::screen
