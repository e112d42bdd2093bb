// The dictionary as the program sees it: every table, its fields, its index
// files, the pack rules and the SETIND orders.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "data/dictionary.h"

namespace tvx::data {
namespace {

// The pack rule is tested only for entries with an index builder, so this enum adds to the
// dictionary's own Pack a third state for tables where there is no rule to compare.
enum class P { Packed, Never, None };  // None: no index builder

// One hand-written row per table, independent of the dictionary's code, so that a change of a
// layout has to be made in both places.
struct Expected {
    const char* alias;
    int fields;
    bool del;
    P pack;
    const char* tags;  // index files in creation order
};

// In dictionary order, as the layouts give them.
const Expected kTables[] = {
    {"amort", 28, true, P::Packed, "amort"},
    {"dane_mc", 96, true, P::Packed, "dane_mc"},
    {"datyum", 3, false, P::None, ""},
    {"dowew", 10, true, P::Packed, "dowew dowew1"},
    {"drukarka", 26, false, P::None, ""},
    {"dzienne", 10, true, P::Packed, "dzienne"},
    {"edeklar", 15, false, P::Packed, "edeklar edeklar1"},
    {"etaty", 131, true, P::Packed, "etaty etaty1"},
    {"ewid", 24, true, P::Packed, "ewid ewid1 ewid2 ewid3 ewid4 ewid5"},
    {"ewidpoj", 10, true, P::Packed, "ewidpoj ewidpoj1"},
    {"ewidzwr", 19, false, P::Packed, "ewidzwr"},
    {"faktury", 46, true, P::Packed, "faktury faktury1 faktury2 faktury3"},
    {"fakturyw", 44, true, P::Packed, "fakturw fakturw1 fakturw2 fakturw3"},
    {"firma", 88, true, P::Never, "firma"},
    {"kartst", 26, true, P::Packed, "kartst kartst1"},
    {"kartstmo", 6, true, P::Packed, "kartstmo"},
    {"kasafisk", 6, false, P::Packed, "kasafisk"},
    {"kat_spr", 12, true, P::Packed, "kat_spr kat_spr1"},
    {"kat_zak", 12, true, P::Packed, "kat_zak kat_zak1"},
    {"kontr", 26, true, P::Packed, "kontr kontr1 kontr2 kontr3"},
    {"kontrspr", 19, false, P::Packed, "kontrspr"},
    {"krst", 5, false, P::Packed, "krst"},
    {"nieobec", 9, true, P::Packed, "nieobec nieobec1"},
    {"notes", 4, true, P::Packed, "notes"},
    {"oper", 38, true, P::Packed, "oper oper1 oper2 oper3 oper4 oper5"},
    {"organy", 3, true, P::Never, "organy"},
    {"ossrej", 29, true, P::Packed, "ossrej"},
    {"pit_27", 35, true, P::None, ""},
    {"pozycje", 14, true, P::Packed, "pozycje"},
    {"pozycjew", 14, true, P::Packed, "pozycjew"},
    {"prac", 90, true, P::Packed, "prac prac1 prac2 prac3 prac4 prac5"},
    {"prac_hz", 6, true, P::Packed, "prac_hz"},
    {"profil", 8, false, P::None, ""},
    {"przelewy", 17, true, P::Packed, "przelewy"},
    {"przelpod", 18, true, P::Packed, "przelpod"},
    {"rachpoj", 10, true, P::Packed, "rachpoj rachpoj1"},
    {"raport", 3, false, P::None, ""},
    {"rejestry", 3, true, P::Never, "rejestry"},
    {"rejs", 57, true, P::Never, "rejs rejs1 rejs2 rejs3 rejs4"},
    {"rejz", 73, true, P::Never, "rejz rejz1 rejz2 rejz3 rejz4"},
    {"relacje", 6, true, P::Packed, "relacje"},
    {"rob", 12, false, P::None, ""},
    {"robwyp", 12, false, P::None, ""},
    {"rozr", 21, false, P::Packed, "rozr rozr1 rozr2"},
    {"samochod", 7, true, P::Packed, "samochod"},
    {"spolka", 77, true, P::Never, "spolka spolka1"},
    {"suma_mc", 98, true, P::Packed, "suma_mc"},
    {"tab_doch", 5, false, P::Packed, "tab_doch"},
    {"tab_dochuks", 7, false, P::Packed, "tab_dochuks"},
    {"tab_pla", 7, false, P::Packed, "tab_pla"},
    {"tab_poj", 5, true, P::Packed, "tab_poj"},
    {"tab_vat", 7, true, P::Packed, "tab_vat"},
    {"tab_vatue", 8, true, P::Packed, "tab_vatue tab_vatue1"},
    {"tabpit4r", 26, true, P::None, ""},
    {"tabpit8r", 30, true, P::None, ""},
    {"tresc", 13, true, P::Packed, "tresc tresc1"},
    {"tresckor", 5, false, P::Packed, "tresckor"},
    {"umowy", 102, true, P::Never, "umowy umowy1 umowy2 umowy3"},
    {"urzedy", 11, true, P::Never, "urzedy"},
    {"vat7zd", 11, true, P::Packed, "vat7zd"},
    {"viudokor", 7, false, P::Packed, "viudokor"},
    {"wyplaty", 7, true, P::Packed, "wyplaty wyplaty1"},
    {"wyposaz", 12, true, P::Packed, "wyposaz"},
    {"zaliczki", 7, true, P::Packed, "zaliczki zaliczk1"},
};

// Splits at runs of blanks. An empty text gives an empty list, which is how a table without index
// files, or a SETIND without an order, is expected.
std::vector<std::string> words(const char* text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Compares the two lists position by position, so a table added to the dictionary needs its row at
// the same place in kTables, and the three totals at the end have to follow.
TEST(Dictionary, EveryTableAsTheLayoutsGiveIt) {
    const auto entries = DBFINICJUJDANE();
    // Has to be an ASSERT: the loop takes kTables by the index of the dictionary's entry, and with
    // a longer dictionary it would read past the end of the array.
    ASSERT_EQ(entries.size(), std::size(kTables));
    int with_del = 0, with_builder = 0, index_files = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        const Expected& x = kTables[i];
        SCOPED_TRACE(x.alias);
        EXPECT_EQ(e.alias, x.alias);
        EXPECT_EQ(e.file, std::string(x.alias) + ".dbf");
        EXPECT_EQ(static_cast<int>(e.structure().size()), x.fields);
        // The automatic counter is expected as the first field of each table, and the field counts
        // in kTables include it.
        EXPECT_EQ(e.structure()[0].name, "ID");
        EXPECT_EQ(e.structure()[0].type, dbf::FieldType::AutoInc);
        EXPECT_EQ(e.has_del(), x.del);
        EXPECT_EQ(e.has_builder, x.pack != P::None);
        // Both sides are reduced to "packed or not", so a row marked P::Never passes with any pack
        // value other than Pack::Packed. For an entry without a builder the value is not looked
        // at.
        if (x.pack != P::None) {
            EXPECT_EQ(e.pack == Pack::Packed, x.pack == P::Packed);
        }
        // The flag must be set for oper and clear for the other tables, so giving it to a second
        // table fails here until this line is changed too.
        EXPECT_EQ(e.prepass, e.alias == "oper");
        std::vector<std::string> tags;
        for (const IndexSpec& ix : e.indexes) {
            tags.emplace_back(ix.tag);
            EXPECT_GT(ix.key_length, 0);
            EXPECT_LE(ix.key_length, 600);
        }
        // The builder is looked up by its composed name, for oper "dbfidxOPER", and must be found
        // exactly when the entry claims to have one. The mixed case is harmless because the lookup
        // ignores case.
        EXPECT_EQ(find_builder("dbfidx" + e.name()) != nullptr, e.has_builder);
        // Vectors are compared, so the order of creation counts as well as the names. The tags are
        // spelled out in full because they do not always follow the alias: fakturyw has fakturw,
        // fakturw1 and so on, and the second file of zaliczki is zaliczk1.
        EXPECT_EQ(tags, words(x.tags));
        with_del += e.has_del();
        with_builder += e.has_builder;
        index_files += static_cast<int>(e.indexes.size());
    }
    // Totals over the whole dictionary, a second check on the rows themselves: 64 tables less the
    // nine marked P::None leave 55 builders. Having DEL and having a builder are separate matters;
    // pit_27 has the field but no builder.
    EXPECT_EQ(with_del, 47);
    EXPECT_EQ(with_builder, 55);
    EXPECT_EQ(index_files, 106);
}

// The lookup takes the bare alias in any case, while a file name with its extension or an empty
// text finds nothing and gives a null pointer.
TEST(Dictionary, TablesAreFoundByAliasWhateverTheCase) {
    ASSERT_NE(DBFZNAJDZTABLICE("OPER"), nullptr);
    EXPECT_EQ(DBFZNAJDZTABLICE("Oper")->alias, "oper");
    EXPECT_EQ(DBFZNAJDZTABLICE("tab_dochuks")->name(), "TAB_DOCHUKS");
    EXPECT_EQ(DBFZNAJDZTABLICE("oper.dbf"), nullptr);
    EXPECT_EQ(DBFZNAJDZTABLICE(""), nullptr);
    // Addresses are compared, not contents: the accessor must return the very structure the entry
    // uses, so that the two can never differ.
    EXPECT_EQ(&AOPERDBF(), &DBFZNAJDZTABLICE("oper")->structure());
    EXPECT_EQ(find_builder("DBFIDXDATYUM"), nullptr);  // one of the nine without a builder
    EXPECT_EQ(find_builder("dbfIdxZaliczki"), &DBFIDXZALICZKI);
}

// Spot checks of the field types in use, with at least one case for each of Char, Date, Numeric,
// Timestamp, Integer, Memo and Logical.
TEST(Dictionary, FieldsKeepTheirTypesWidthsAndDecimals) {
    struct Case {
        const dbf::Structure& structure;
        size_t pos;
        const char* name;
        dbf::FieldType type;
        int width, decimals;
    };
    using T = dbf::FieldType;
    // Positions count from 0 and include the ID, so 87 is the last of firma's 88 fields and 130
    // the last of etaty's 131. A field inserted before one of these shifts it and fails the case.
    // TOWAR shows that a text wider than 255 keeps its full width, with 0 decimals.
    const Case cases[] = {
        {AFIRMADBF(), 87, "SYGNALVAT", T::Char, 1, 0},    {AOPERDBF(), 24, "DATA_ZAP", T::Date, 8, 0},
        {AOPERDBF(), 29, "REC_NO", T::Numeric, 10, 0},    {AKONTRSPRDBF(), 17, "REQDATETM", T::Timestamp, 8, 0},
        {AEWIDZWRDBF(), 2, "KASAFID", T::Integer, 4, 0},  {ATRESCKORDBF(), 4, "TRESC", T::Memo, 4, 0},
        {AOSSREJDBF(), 12, "KURS", T::Numeric, 11, 4},    {ASUMA_MCDBF(), 14, "ZAMEK", T::Logical, 1, 0},
        {APOZYCJEDBF(), 4, "TOWAR", T::Char, 512, 0},     {ATAB_POJDBF(), 3, "POJ_900", T::Numeric, 6, 4},
        {AETATYDBF(), 130, "WAR_PUZW", T::Numeric, 8, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stops before the element is read, as a position beyond the structure would index out of
        // bounds.
        ASSERT_LT(c.pos, c.structure.size());
        const dbf::FieldDef& f = c.structure[c.pos];
        EXPECT_EQ(f.name, c.name);
        EXPECT_EQ(f.type, c.type);
        EXPECT_EQ(f.width, c.width);
        EXPECT_EQ(f.decimals, c.decimals);
    }
}

// The sets must be equal, so the test fails both ways: when a new key of a table with DEL leaves
// it out unlisted, and when a listed key gains it. Callers build their search text to match, so
// either change would make their searches miss.
TEST(Dictionary, KeysOfTablesWithDelBeginWithIt) {
    // The keys callers search as written, without DEL.
    const std::set<std::string> kept = {"spolka1", "prac3", "prac5",    "kontr2",   "kat_spr1", "kat_zak1",
                                        "tresc1",  "oper1", "faktury3", "fakturw3", "kartst1",  "ossrej"};
    // Tables without the field are passed over, since their keys have no DEL to begin with.
    std::set<std::string> found;
    for (const Entry& e : TABLICEDBF())
        for (const IndexSpec& ix : e.indexes)
            if (e.has_del() && !ix.begins_with_del) found.emplace(ix.tag);
    EXPECT_EQ(found, kept);
}

// The first tag of the list is the one that matters most to compare here, but the whole order is
// checked, since the other index files are listed after it by position.
TEST(Dictionary, SetindOrders) {
    struct Case {
        const char* table;
        SetindParams params;
        const char* order;
    };
    // Choosing another order swaps two tags and leaves the rest in place: with "2" oper3 comes
    // first and oper takes its fourth place, with "3" oper5 comes first and oper goes last. A
    // value without a meaning of its own, such as "7", keeps the dictionary's order. For rejz, "1"
    // with false brings rejz3 to the front.
    const Case cases[] = {
        {"oper", {"1", true}, "oper oper1 oper2 oper3 oper4 oper5"},
        {"OPER", {"2", true}, "oper3 oper1 oper2 oper oper4 oper5"},
        {"oper", {"3", true}, "oper5 oper1 oper2 oper oper4 oper3"},
        {"oper", {"7", true}, "oper oper1 oper2 oper3 oper4 oper5"},
        {"ewid", {"2", true}, "ewid3 ewid1 ewid2 ewid ewid4 ewid5"},
        {"rejs", {"1", true}, "rejs rejs1 rejs2 rejs3 rejs4"},
        {"rejz", {"1", false}, "rejz3 rejz1 rejz2 rejz rejz4"},
        {"Spolka", {}, "spolka spolka1"},
        {"fakturyw", {}, "fakturw fakturw1 fakturw2 fakturw3"},
        {"zaliczki", {}, "zaliczki zaliczk1"},
        {"firma", {}, ""},  // opened with its index file named by the caller
        {"nosuch", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " " + c.params.param_kslp);
        std::vector<std::string> got;
        for (auto tag : setind_order(c.table, c.params)) got.emplace_back(tag);
        EXPECT_EQ(got, words(c.order));
    }
    int tables = 0;
    // Counts the tables that get an order with default parameters. The other 15 of the 64 give an
    // empty list, firma among them although it has an index file.
    for (const Entry& e : TABLICEDBF()) tables += setind_order(e.alias, {}).empty() ? 0 : 1;
    EXPECT_EQ(tables, 49);
}

}  // namespace
}  // namespace tvx::data
