// How prog is linked, so that its start costs little: the outside
// libraries it names, the stubs through which it loads the others when
// first called (this test is linked with such stubs for libxml2), and the
// list of what a start touches, which the linker lays out together.
#include <dlfcn.h>
#include <libxml/xpath.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

#ifdef TVX_STARTUP_ORDER_CHECKED
// The lines a command prints; none when it cannot be run.
std::vector<std::string> output_lines(const std::string& command) {
    std::vector<std::string> lines;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (pipe == nullptr) return lines;
    std::string line;
    char part[512];
    while (std::fgets(part, sizeof part, pipe.get()) != nullptr) {
        line += part;
        if (line.back() != '\n') continue;
        line.pop_back();
        lines.push_back(std::move(line));
        line.clear();
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}
#endif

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

// The linker is told to say nothing of names in startup_order.txt that the
// program does not have (a list made before a change names what it
// renamed or removed), so they are looked for here.  The names are the
// compiler's (its clones ".constprop.0", ".part.0" of this build type), so
// only a build configured as the list was made checks them.
TEST(ProgLinks, TheStartupOrderNamesOnlyFunctionsAndObjectsOfTheProgram) {
#ifndef TVX_STARTUP_ORDER_CHECKED
    GTEST_SKIP() << "the list is made from an optimised build without the sanitizers";
#else
    std::set<std::string> defined;
    for (const std::string& l : output_lines("nm --defined-only '" TVX_PROG "' 2>/dev/null")) {
        // "0000000000401000 T _start": the name is the third field.
        const size_t type = l.find(' ');
        if (type == std::string::npos || l.size() < type + 3) continue;
        defined.insert(l.substr(type + 3));
    }
    if (defined.empty()) GTEST_SKIP() << "nm is not at hand";
    std::ifstream order(TVX_STARTUP_ORDER);
    ASSERT_TRUE(order) << TVX_STARTUP_ORDER;
    std::string stale;
    int listed = 0;
    for (std::string name; std::getline(order, name);) {
        if (name.empty() || name.front() == '#') continue;
        ++listed;
        if (!defined.contains(name)) stale += "\n  " + name;
    }
    EXPECT_GT(listed, 0) << TVX_STARTUP_ORDER << " lists no name";
    EXPECT_TRUE(stale.empty()) << "startup_order.txt names what prog does not have; run "
                               << "main/prog/gen_startup_order.py after a build to write it again:" << stale;
#endif
}

}  // namespace
