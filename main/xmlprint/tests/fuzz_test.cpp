// A bounded, repeatable mutation run over the stored-document readers (the
// libFuzzer target runs the same entry for longer: scripts/fuzz
// stored_xml_fuzz), and the seeds it starts from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/tests/testing.h"
#include "fuzz_entry.h"

namespace tvx::xmlprint {
namespace {

// Built once and handed out by reference. The three seeds are a declaration, a receipt and a
// register file, so mutations start from each kind of document run_one() has readers for. The
// stray a elements of the last one are what its keep filter drops.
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
    // The inserted pieces aim at tags, entities, sections and namespaces; \xC5 alone is the first
    // byte of a two-byte UTF-8 character and so malformed. The lambda checks nothing itself, and
    // it passes the size along because a mutated string may contain zero bytes.
    tvx::testing::mutation_run(
        seeds(), {"<", ">", "</", "<a>", "&#38;", "<!DOCTYPE a>", "<![CDATA[", "xmlns:x=\"u\"", "\xC5"}, 1500,
        [](const std::string& s) { fuzz::run_one(reinterpret_cast<const uint8_t*>(s.data()), s.size()); });
}

}  // namespace
}  // namespace tvx::xmlprint
