// The owners' contributions printed through the real program: the owner
// list of "I - Informacje o...", "Z - składkach ZUS właścicieli"; each
// Enter prints a preview and the list stays until Esc.
#include <regex>

#include "prog/tests/prog_fixture.h"

namespace tvx::prog::testing {
namespace {

// The '3' picks March, the month of the dane_mc row added below; 'I' and 'Z' then open the owner
// list.
const std::string kToInformation = std::string(kDismissPrintAlert) +
                                   "keys ENTER\nkeys HOME ENTER\nkeys ENTER\nkeys HOME ENTER\nkeys '3' ENTER\nkeys 'I' 'Z'\n";

class OwnersProg : public ProgTest {
protected:
    // Writes the row straight into the table file before the program starts. DEL is set to "+" on
    // every row. The record number is returned because other tables refer to an owner by it; 0
    // means the table did not open.
    uint32_t append(std::string_view table, const Record& fields) {
        auto t = dbf::Table::open(file(table));
        EXPECT_TRUE(t.ok());
        if (!t.ok()) return 0;
        EXPECT_TRUE((*t)->lock_append() && (*t)->append_blank().ok());
        EXPECT_TRUE((*t)->put("DEL", Value("+")).ok());
        for (const auto& [name, value] : fields) EXPECT_TRUE((*t)->put(name, value).ok()) << name;
        // Flushed and unlocked here, so that the program, which opens the same file later, finds
        // the row and can lock it.
        EXPECT_TRUE((*t)->flush().ok());
        const uint32_t recno = (*t)->recno();
        (*t)->unlock_all();
        return recno;
    }
};

// The preview files the notices named, in order.
std::vector<std::string> previews(const ProgRun& r, std::initializer_list<const char*> dumps) {
    std::vector<std::string> out;
    // The group takes the characters up to the next white space as the file name. A dump without
    // the notice adds nothing, so the caller has to check the count.
    const std::regex file("wydruku zapisano w pliku: *(\\S+)");
    for (const char* name : dumps) {
        std::smatch m;
        const std::string text = r.dump(name).text();
        if (std::regex_search(text, m, file)) out.push_back(m[1]);
    }
    return out;
}

// Drives the list through two printouts: the first owner, then DOWN to the second, with a dump
// after each step to show that the list is still there.
TEST_F(OwnersProg, EachEnterPrintsForTheHighlightedOwner) {
    make_folder();
    fs::create_directories(dir() / "frf");
    fs::copy_file(fs::path(TVX_SOURCE_DIR) / "frf" / "wykzuswl.frf", dir() / "frf" / "wykzuswl.frf");
    const std::string key = add_company("ALFA");
    const uint32_t kowalski = append("spolka.dbf", {{"FIRMA", key}, {"NAZ_IMIE", "KOWALSKI JAN"}});
    append("spolka.dbf", {{"FIRMA", key}, {"NAZ_IMIE", "NOWAK EWA"}});
    // This owner belongs to company 9 and must not turn up in the list of ALFA.
    append("spolka.dbf", {{"FIRMA", "  9"}, {"NAZ_IMIE", "OBCY PIOTR"}});
    // IDENT holds the owner's record number right-aligned in five places: record 1 becomes four
    // spaces and a 1.
    append("dane_mc.dbf", {{"IDENT", STR(Decimal(static_cast<long long>(kowalski)), 5)}, {"MC", " 3"},
                           {"PODSTAWA", *Decimal::parse("4161.00")}, {"WAR_WUE", *Decimal::parse("812.23")}});
    const ProgRun r = run(kToInformation + "pause 50\ndump list\nkeys F1\ndump help\nkeys ESC\n"
                          // Enter, then "[ Monitor ]": the preview; the notice taken away.
                          "keys ENTER\npause 50\ndump output\nkeys ENTER\npause 200\ndump first\nkeys ENTER\n"
                          "keys DOWN ENTER\npause 50\nkeys ENTER\npause 200\ndump second\n"
                          "keys ENTER\ndump stays\nkeys ESC\ndump month\nkeys ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Dump& list = r.dump("list");
    EXPECT_TRUE(list.has("            Podatnik:             ")) << list.text();
    // Column 45 is the first inside the frame; the name has one space before it, hence 14 columns
    // for a name of 12.
    EXPECT_EQ(list.at(5, 45, 14), " KOWALSKI JAN ") << list.text();
    EXPECT_EQ(list.at(6, 45, 11), " NOWAK EWA ");
    EXPECT_FALSE(list.has("OBCY")) << "another company's owner";
    EXPECT_TRUE(r.dump("output").has("[ Monitor ]")) << r.dump("output").text();
    EXPECT_TRUE(r.dump("help").has("[Enter].................akceptacja")) << r.dump("help").text();
    EXPECT_TRUE(r.dump("stays").has("            Podatnik:             ")) << r.dump("stays").text();
    EXPECT_FALSE(r.dump("month").has("Podatnik:")) << r.dump("month").text();
    const auto files = previews(r, {"first", "second"});
    // Stops the test here if a notice was not found, since files[0] and files[1] are read next.
    ASSERT_EQ(files.size(), 2u) << r.dump("first").text() << r.dump("second").text();
    // The program takes its preview files away when it ends; what each holds
    // is the builder's, tested on its own.
    EXPECT_NE(files[0], files[1]) << "two printouts";
}

TEST_F(OwnersProg, ACompanyWithoutOwnersIsTold) {
    make_folder();
    add_company("ALFA");
    const ProgRun r = run(kToInformation + "dump notice\nkeys ENTER ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("notice").has("Proszę wpisać właścicieli firmy w odpowiedniej funkcji"))
        << r.dump("notice").text();
}

}  // namespace
}  // namespace tvx::prog::testing
