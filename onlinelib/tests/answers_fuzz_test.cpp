// A bounded, repeatable mutation run over the readers of the services'
// answers (the libFuzzer target runs the same entry for longer: scripts/fuzz
// answers_fuzz), and the seeds it starts from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/tests/testing.h"
#include "onlinelib/tests/answers_fuzz_entry.h"

namespace {

// One answer carrying an escaped receipt, one SOAP fault and one bare receipt, so that mutations
// start close to each kind of input the entry reads. The list is static and is built on the first
// call.
const std::vector<std::string>& seeds() {
    static const std::vector<std::string> s = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/"
        "envelope/\"><soap:Body><requestUPOResponse xmlns=\"https://bramka.e-deklaracje.mf.gov.pl/xsd\">"
        "<upo>&lt;UPO&gt;&lt;Potwierdzenie&gt;&lt;NumerReferencyjny&gt;R1&lt;/NumerReferencyjny&gt;"
        "&lt;/Potwierdzenie&gt;&lt;/UPO&gt;</upo><status>200</status><statusOpis>Przyjęto</statusOpis>"
        "</requestUPOResponse></soap:Body></soap:Envelope>",
        "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><soap:Fault>"
        "<faultcode>soap:Server</faultcode><faultstring>Blad</faultstring></soap:Fault></soap:Body></soap:Envelope>",
        "<UPO><Potwierdzenie><NumerReferencyjny>R1</NumerReferencyjny><NIP1>5260001246</NIP1></Potwierdzenie></UPO>",
    };
    return s;
}

}  // namespace

// Nothing is asserted about the results: a defect shows as a crash, a hang or a sanitizer report.
// The inserted pieces are markup, entity declarations and references, CDATA, a second namespace
// binding and a lone UTF-8 lead byte, which random byte changes would seldom form.
TEST(Fuzz, MutatedAnswersNeverCrashTheReaders) {
    tvx::testing::mutation_run(seeds(),
                               {"<", ">", "</", "&lt;", "&#38;", "<!DOCTYPE a [<!ENTITY e \"x\">]>", "&e;", "<![CDATA[",
                                "xmlns:soap=\"u\"", "\xC5"},
                               1500, [](const std::string& s) {
                                   // The length is passed with the pointer, so zero bytes inside a
                                   // mutated input reach the readers.
                                   tvx::online::fuzz::run_one(reinterpret_cast<const uint8_t*>(s.data()), s.size());
                               });
}
