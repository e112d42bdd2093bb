// A bounded, repeatable mutation run over the readers of the services'
// answers (the libFuzzer target runs the same entry for longer: scripts/fuzz
// answers_fuzz), and the seeds it starts from.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "onlinelib/tests/answers_fuzz_entry.h"

namespace {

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

TEST(Fuzz, MutatedAnswersNeverCrashTheReaders) {
    if (const char* out = std::getenv("TVX_FUZZ_SEED_DIR")) {
        std::filesystem::create_directories(out);
        for (size_t i = 0; i < seeds().size(); ++i)
            std::ofstream(std::string(out) + "/seed" + std::to_string(i), std::ios::binary) << seeds()[i];
    }
    std::mt19937 rng(12345);
    const std::string pieces[] = {
        "<",   ">", "</", "&lt;", "&#38;", "<!DOCTYPE a [<!ENTITY e \"x\">]>", "&e;", "<![CDATA[", "xmlns:soap=\"u\"",
        "\xC5"};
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
        tvx::online::fuzz::run_one(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    }
}
