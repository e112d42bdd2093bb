// The stubs through which a program loads a library at the first call of
// one of its functions: the function in the version the program was built
// against, whatever the library's default is now; a library the loader
// cannot find handed to the program, which may put it in place and go on;
// one that lacks the function in that version ends the process, saying so.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// liblazyver.so.1, both in version LAZY_1 when this test was built.
extern "C" int lazy_answer();
extern "C" int lazy_later();
// liblazygone.so.1, which lies where the loader does not look.
extern "C" int lazy_gone();

namespace {

struct Failure {
    std::string soname, package, symbol, version, why;
    bool can_retry = false;
};
std::vector<Failure> g_failures;
std::function<bool()> g_answer;

}  // namespace

// The program's say, as prog's is.
extern "C" bool tvx_lazy_library_failed(const char* soname, const char* package, const char* symbol,
                                        const char* version, const char* why, bool can_retry) {
    g_failures.push_back({soname, package, symbol, version, why, can_retry});
    return g_answer ? g_answer() : false;
}

namespace {

TEST(LazyStubs, AFunctionIsTakenInTheVersionItWasBuiltAgainst) {
    // The later build is the one there now: its default lazy_answer is
    // LAZY_2's, which answers 2.
    ASSERT_NE(dlopen(TVX_LAZYVER_NEW, RTLD_NOW | RTLD_GLOBAL), nullptr) << dlerror();
    EXPECT_EQ(lazy_answer(), 1);
    EXPECT_TRUE(g_failures.empty());
}

TEST(LazyStubs, AMissingLibraryIsHandedToTheProgramWhichMayPutItInPlace) {
    g_failures.clear();
    int asked = 0;
    // The first time the program only says so; the second time the library
    // has been installed meanwhile.
    g_answer = [&] { return ++asked == 1 || dlopen(TVX_LAZYGONE, RTLD_NOW | RTLD_GLOBAL) != nullptr; };
    EXPECT_EQ(lazy_gone(), 7);
    EXPECT_EQ(lazy_gone(), 7);
    g_answer = {};
    ASSERT_EQ(g_failures.size(), 2u) << "asked once for each try that failed";
    const Failure& f = g_failures[0];
    EXPECT_EQ(f.soname, "liblazygone.so.1");
    EXPECT_EQ(f.symbol, "lazy_gone");
    EXPECT_EQ(f.version, "");
    EXPECT_TRUE(f.can_retry);
    EXPECT_NE(f.why.find("liblazygone.so.1"), std::string::npos) << f.why;
}

TEST(LazyStubs, ALibraryWithoutTheFunctionsVersionEndsTheProcessSayingSo) {
    EXPECT_EXIT(
        {
            if (dlopen(TVX_LAZYVER_NEW, RTLD_NOW | RTLD_GLOBAL) == nullptr) std::_Exit(3);
            // Loading it again cannot help: the program's yes is not taken.
            g_answer = [] { return true; };
            (void)lazy_later();
        },
        ::testing::ExitedWithCode(127),
        "Nie można załadować biblioteki liblazyver.so.1: brak funkcji lazy_later@LAZY_1");
}

}  // namespace
