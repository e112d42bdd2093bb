// A bounded, repeatable mutation run over the SAF-T editor's readers (the
// libFuzzer target runs the same entry for longer: scripts/fuzz qxjpk_fuzz),
// and the seeds it starts from: the writers' own files and a CSV file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/tests/testing.h"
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
    tvx::testing::mutation_run(
        seeds, {"<", ">", "</", "<x>", "&#38;", ";", "\"", "\n", ".005", "O", "\xC5"}, 600,
        [](const std::string& s) { fuzz::run_one(reinterpret_cast<const uint8_t*>(s.data()), s.size()); });
}

}  // namespace
}  // namespace tvx::jpkeditor
