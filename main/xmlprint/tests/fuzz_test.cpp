// A bounded, repeatable mutation run over the stored-document readers (the
// libFuzzer target runs the same entry for longer: scripts/fuzz
// stored_xml_fuzz), and the seeds it starts from.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "fuzz_entry.h"

namespace tvx::xmlprint {
namespace {

const std::vector<std::string>& seeds() {
    static const std::vector<std::string> s = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Deklaracja xmlns=\"urn:d\" xmlns:etd=\"urn:etd\"><Naglowek>"
        "<KodFormularza kodSystemowy=\"PIT-4R (13)\" wersjaSchemy=\"1-0E\">PIT-4R</KodFormularza><Rok>2024</Rok>"
        "</Naglowek><Podmiot1 rola=\"Płatnik\"><etd:OsobaFizyczna><etd:NIP>5250000000</etd:NIP></etd:OsobaFizyczna>"
        "</Podmiot1><PozycjeSzczegolowe><P_10>1</P_10><P_11>&#38;lt;</P_11></PozycjeSzczegolowe></Deklaracja>",
        "<UPO><Potwierdzenie><NumerReferencyjny>8f1c</NumerReferencyjny><NIP1>5260001246</NIP1>"
        "<KodUrzedu>1471</KodUrzedu></Potwierdzenie></UPO>",
        "<JPK xmlns=\"http://crd.gov.pl/wzor/2021/12/27/11148/\"><Naglowek><KodFormularza kodSystemowy=\"JPK_V7M (2)\">"
        "JPK_VAT</KodFormularza><WariantFormularza>2</WariantFormularza></Naglowek><Ewidencja><SprzedazWiersz>"
        "<LpSprzedazy>1</LpSprzedazy><K_19>100.00</K_19><K_20>23.00</K_20></SprzedazWiersz><a/><a/></Ewidencja></JPK>",
    };
    return s;
}

TEST(Fuzz, MutatedStoredDocumentsNeverCrashTheReaders) {
    if (const char* out = std::getenv("TVX_FUZZ_SEED_DIR")) {
        std::filesystem::create_directories(out);
        for (size_t i = 0; i < seeds().size(); ++i)
            std::ofstream(std::string(out) + "/seed" + std::to_string(i), std::ios::binary) << seeds()[i];
    }
    std::mt19937 rng(12345);
    const std::string pieces[] = {"<", ">", "</", "<a>", "&#38;", "<!DOCTYPE a>", "<![CDATA[", "xmlns:x=\"u\"", "\xC5"};
    for (int round = 0; round < 1500; ++round) {
        std::string s = seeds()[rng() % seeds().size()];
        const int edits = 1 + static_cast<int>(rng() % 6);
        for (int e = 0; e < edits && !s.empty(); ++e) {
            const size_t at = rng() % s.size();
            switch (rng() % 4) {
                case 0: s[at] = static_cast<char>(rng()); break;
                case 1: s.insert(at, pieces[rng() % std::size(pieces)]); break;
                case 2: s.erase(at, 1 + rng() % 8); break;
                default: s.insert(at, s.substr(at, rng() % 64)); break;
            }
        }
        fuzz::run_one(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    }
}

}  // namespace
}  // namespace tvx::xmlprint
