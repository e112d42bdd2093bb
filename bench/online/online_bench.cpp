// Preparing a year's SAF-T file (about 40 MB of JPK_VAT rows) for the
// upload service: digest, ZIP, AES and the envelope, beside gzip -6 of the
// same bytes.  Target: BM_PrepareUpload within 1.5 times BM_Gzip6.
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "onlinelib/jpk_upload.h"

namespace {

namespace fs = std::filesystem;

bool smoke() { return std::getenv("TVX_BENCH_SMOKE") != nullptr; }

// A JPK_VAT (3) file of `rows` sales rows with varying numbers and amounts.
std::string saft_file(size_t rows) {
    // The header is written once; the loop below appends the rows, and the closing tag is added on
    // return.
    std::string s =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tns:JPK "
        "xmlns:tns=\"http://jpk.mf.gov.pl/wzor/2017/11/13/1113/\">\n"
        "  <tns:Naglowek><tns:KodFormularza kodSystemowy=\"JPK_VAT (3)\" "
        "wersjaSchemy=\"1-1\">JPK_VAT</tns:KodFormularza>"
        "</tns:Naglowek>\n";
    // The fixed start value gives the same file on every run, so timings can be compared. It must
    // not be 0: the shifts and XORs below would then yield 0 for ever.
    unsigned x = 2463534242u;
    for (size_t i = 1; i <= rows; ++i) {
        // One xorshift step a row; the row's varying fields except its number are derived from
        // this one x.
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        // The part after the point is 10 to 99, so it has two digits without padding: x = 123456
        // gives 23456 and 10 + 66, that is "23456.76".
        const std::string n = std::to_string(i), a = std::to_string(x % 100000) + "." + std::to_string(10 + x % 90);
        // Adding 1000000000 keeps the contractor's number at ten digits, and the largest sum,
        // 1899999998, still fits 32 bits.
        s += "  <tns:SprzedazWiersz>\n    <tns:LpSprzedazy>" + n + "</tns:LpSprzedazy>\n    <tns:NrKontrahenta>" +
             std::to_string(1000000000u + x % 899999999u) +
             "</tns:NrKontrahenta>\n    <tns:NazwaKontrahenta>Przedsiębiorstwo Handlowe Nr " +
             std::to_string(x % 5000) + "</tns:NazwaKontrahenta>\n    <tns:AdresKontrahenta>ul. Długa " +
             std::to_string(x % 300) + ", 00-950 Warszawa</tns:AdresKontrahenta>\n    <tns:DowodSprzedazy>FV " + n +
             "/2024</tns:DowodSprzedazy>\n    <tns:DataWystawienia>2024-03-15</tns:DataWystawienia>\n    <tns:K_19>" +
             a + "</tns:K_19>\n    <tns:K_20>" + a + "</tns:K_20>\n  </tns:SprzedazWiersz>\n";
    }
    return s + "</tns:JPK>\n";
}

// Holds the same bytes twice: on disk for the preparation, which is given a path, and in memory
// for gzip.
struct Fixture {
    fs::path folder;
    std::string bytes;
    Fixture() {
        // mkdtemp writes the final name over the XXXXXX, so it needs a modifiable string of its
        // own.
        std::string tmpl = (fs::temp_directory_path() / "tvx-online-bench-XXXXXX").string();
        folder = mkdtemp(tmpl.data());
        bytes = saft_file(smoke() ? 200 : 80000);
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before a benchmark reads it.
        std::ofstream(folder / "jpk.xml", std::ios::binary) << bytes;
    }
    // The error_code form does not throw on a file system error, which in a destructor would end
    // the program.
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_PrepareUpload(benchmark::State& state) {
    Fixture& f = fixture();
    tvx::online::UploadPreparation r;
    r.files = (f.folder / "jpk.xml").string();
    r.authorisation = tvx::online::AuthorisationData{"1234563218", "Jan", "Kowalski", "1980-01-02", "100.00"};
    for (auto _ : state) {
        auto result = tvx::online::prepare_upload(r, {});
        // Success needs both a result and the value 0 in it.
        if (!result || *result != 0) state.SkipWithError("the preparation failed");
    }
    // Counted in input bytes, as in BM_Gzip6, so the two throughputs can be compared directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes.size()));
}
BENCHMARK(BM_PrepareUpload)->Unit(benchmark::kMillisecond);

void BM_Gzip6(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        z_stream z{};
        // 31 is 15 + 16: the largest window, 32 KB, with a gzip header and trailer instead of the
        // zlib ones.
        deflateInit2(&z, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
        // The bound depends on the settings just made, so it is asked for after the
        // initialisation. With that much room a single deflate call with Z_FINISH can complete the
        // stream. Allocating the buffer is part of the measured time.
        std::string out(deflateBound(&z, static_cast<uLong>(f.bytes.size())), '\0');
        z.next_in = reinterpret_cast<Bytef*>(f.bytes.data());
        z.avail_in = static_cast<uInt>(f.bytes.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, Z_FINISH);
        deflateEnd(&z);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes.size()));
}
BENCHMARK(BM_Gzip6)->Unit(benchmark::kMillisecond);

}  // namespace
