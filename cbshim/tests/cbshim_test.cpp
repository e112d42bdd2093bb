/*
 * Tests the two callbacks of the shim and the symbols its shared library exports. The export test
 * lists the file named by TVX_CBSHIM_SO with nm and then loads it, while the other tests call the
 * functions directly. Those that expect or rule out a call pass a Recorder as the context: its
 * record() callback notes the address and length it receives, and the buffer is compared
 * afterwards.
 */
#include "cbshim/cbshim.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cwchar>
#include <set>
#include <string>
#include <vector>

namespace {

struct Recorder {
    FphXml2Caller caller{};  // first member: the callback gets this address back
    std::vector<int32_t> lengths;
    FphXml2Caller* seen = nullptr;
};

void record(FphXml2Caller* caller, int32_t length) {
    auto* r = reinterpret_cast<Recorder*>(caller);
    r->seen = caller;
    r->lengths.push_back(length);
}

// Returns the names nm lists. If nm cannot run or prints nothing the set is empty, which fails the
// comparison with the two expected names instead of passing unnoticed.
std::set<std::string> defined_dynamic_symbols(const char* path) {
    std::set<std::string> names;
    const std::string cmd = std::string("nm -D --defined-only ") + path;
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) return names;
    char line[512];
    while (std::fgets(line, sizeof line, p) != nullptr) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        // The name follows the last space: a line ending in " T fphXml2Callback" gives
        // "fphXml2Callback".
        const auto at = s.find_last_of(' ');
        names.insert(at == std::string::npos ? s : s.substr(at + 1));
    }
    pclose(p);
    return names;
}

}  // namespace

TEST(Cbshim, ExportsExactlyTheTwoCallbacks) {
    EXPECT_EQ(defined_dynamic_symbols(TVX_CBSHIM_SO),
              (std::set<std::string>{"fphXml2Callback", "fphXml2CallbackDumb"}));
    void* lib = dlopen(TVX_CBSHIM_SO, RTLD_NOW | RTLD_LOCAL);
    // Stops the test here, as the lookups below need a loaded library.
    ASSERT_NE(lib, nullptr) << dlerror();
    EXPECT_NE(dlsym(lib, "fphXml2Callback"), nullptr);
    EXPECT_NE(dlsym(lib, "fphXml2CallbackDumb"), nullptr);
    dlclose(lib);
}

TEST(Cbshim, IncompleteRecordsAreLeftAlone) {
    char buf[8] = "xxxxxxx";
    struct Case {
        const char* what;
        bool callback;
        intptr_t size;
        bool buffer;
    };
    const Case cases[] = {
        {"size 0", true, 0, true},       {"size 1", true, 1, true},     {"negative size", true, -5, true},
        {"no callback", false, 8, true}, {"no buffer", true, 8, false},
    };
    // The cases share one buffer, so a write made by any of them shows in the comparison. Each
    // case breaks one condition and keeps the others valid.
    for (const Case& c : cases) {
        Recorder r;
        r.caller = {c.callback ? record : nullptr, c.size, c.buffer ? buf : nullptr};
        fphXml2Callback(&r.caller, "%s", "tekst");
        EXPECT_TRUE(r.lengths.empty()) << c.what;
        EXPECT_STREQ(buf, "xxxxxxx") << c.what;
    }
    fphXml2Callback(nullptr, "%d", 1);  // a null context is no record at all
}

TEST(Cbshim, LongMessagesAreCutAndTheFullLengthReported) {
    struct Case {
        intptr_t size;
        const char* expected;
    };
    // Capacity size - 1 for vsnprintf: size - 2 characters and the zero.
    const Case cases[] = {{2, ""}, {3, "a"}, {7, "abcde"}, {20, "abcdefghi0"}};
    for (const Case& c : cases) {
        char buf[32];
        std::fill(std::begin(buf), std::end(buf), '#');
        Recorder r;
        r.caller = {record, c.size, buf};
        // The full text "abcdefghi0" has 10 characters. With size 7, vsnprintf gets 6 and writes
        // "abcde" and the zero, yet the callback still receives 10.
        fphXml2Callback(&r.caller, "%s%d", "abcdefghi", 0);
        ASSERT_EQ(r.lengths, std::vector<int32_t>{10}) << c.size;
        EXPECT_EQ(r.seen, &r.caller);
        EXPECT_STREQ(buf, c.expected) << c.size;
        EXPECT_EQ(buf[c.size - 1], '#') << "nothing written past size - 1";
    }
}

TEST(Cbshim, FormattingErrorGivesMinusOneAndAnEmptyText) {
    // The old text shows that the buffer is emptied on an error and not just left as it was.
    char buf[16] = "stale";
    Recorder r;
    r.caller = {record, sizeof buf, buf};
    const wchar_t bad[] = {static_cast<wchar_t>(0xD800), 0};  // no multibyte form in any locale
    fphXml2Callback(&r.caller, "%ls", bad);
    EXPECT_EQ(r.lengths, std::vector<int32_t>{-1});
    EXPECT_STREQ(buf, "");
}

TEST(Cbshim, DumbCallbackDoesNothing) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    fphXml2CallbackDumb(nullptr, "%s %d", "błąd", 5);
    // Neither the made-up address nor the null format may be touched; reading through either would
    // most likely crash the test.
    fphXml2CallbackDumb(reinterpret_cast<void*>(0x1234), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}
