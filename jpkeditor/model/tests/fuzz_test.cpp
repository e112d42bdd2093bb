// A bounded, repeatable mutation run over the SAF-T editor's readers (the
// libFuzzer target runs the same entry for longer: scripts/fuzz qxjpk_fuzz),
// and the seeds it starts from: the writers' own files and a CSV file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "fuzz_entry.h"
#include "jpk/tests/sample_hashes.h"
#include "jpk/writers.h"

namespace tvx::jpkeditor {
namespace {

TEST(Fuzz, MutatedFilesNeverCrashTheEditorsReaders) {
    const std::vector<std::string> seeds = {
        *jpk::JPK_VAT3(jpk::testing::vat_hash()),
        *jpk::JPK_PKPIR(jpk::testing::pkpir_hash()),
        "LpSprzedazy;NrKontrahenta;DataWystawienia;K_19;K_20;LpZakupu;DataZakupu;K_45\n"
        "1;PL 123-456-32-18;2024-05-07;100.00;23.00;0;;\n0;;;;;5;2024-05-08;10.00\n",
    };
    if (const char* out = std::getenv("TVX_FUZZ_SEED_DIR")) {
        std::filesystem::create_directories(out);
        for (size_t i = 0; i < seeds.size(); ++i)
            std::ofstream(std::string(out) + "/seed" + std::to_string(i), std::ios::binary) << seeds[i];
    }
    std::mt19937 rng(12345);
    const std::string pieces[] = {"<", ">", "</", "<x>", "&#38;", ";", "\"", "\n", ".005", "O", "\xC5"};
    for (int round = 0; round < 600; ++round) {
        std::string s = seeds[rng() % seeds.size()];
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
}  // namespace tvx::jpkeditor
