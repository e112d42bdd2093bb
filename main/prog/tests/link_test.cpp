// How prog is linked, so that its start costs little: the outside
// libraries it names and the stubs through which it loads the others when
// first called (this test is linked with such stubs for libxml2).  The list
// of what a start touches is checked by the build after each link of prog
// (gen_startup_order.py --check).
#include <dlfcn.h>
#include <libxml/xpath.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>

namespace {

bool loaded(const char* soname) {
    void* h = dlopen(soname, RTLD_NOLOAD | RTLD_LAZY);
    if (h != nullptr) dlclose(h);
    return h != nullptr;
}

TEST(LazyLibraries, ALibraryLoadsAtTheFirstCallOfOneOfItsFunctions) {
    if (loaded("libxml2.so.2")) GTEST_SKIP() << "linked as usual on this machine";
    // A double in a vector register goes through the first call unharmed.
    xmlChar* text = xmlXPathCastNumberToString(2.5);
    EXPECT_TRUE(loaded("libxml2.so.2"));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(text), "2.5");
    // xmlFree is the library's variable holding its free function.
    xmlFree(text);
}

TEST(ProgLinks, AtStartTheLoaderFindsOnlyTheCLibrary) {
    const std::string command = "readelf -d '" TVX_PROG "' 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> needed;
    char line[512];
    while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
        const std::string l = line;
        const size_t open = l.find("(NEEDED)");
        if (open == std::string::npos) continue;
        const size_t a = l.find('[', open), b = l.find(']', open);
        if (a != std::string::npos && b != std::string::npos) needed.insert(l.substr(a + 1, b - a - 1));
    }
    if (needed.empty()) GTEST_SKIP() << "readelf is not at hand";
    for (const std::string& n : needed)
        EXPECT_TRUE(n.starts_with("libc.so") || n.starts_with("ld-linux"))
            << n << ": a library the main menu does not need belongs in tvx_lazy_libraries (the maths "
            << "library too: base has nearest_whole for std::lround)";
}

}  // namespace
