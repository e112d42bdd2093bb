// Helpers of the print tests: a job recorder in place of CUPS, a readable
// form of printer byte streams for golden files, and a data folder of the
// test's own.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/codec.h"
#include "base/tests/testing.h"
#include "print/drukuj.h"
#include "print/graphic_report.h"
#include "print/printer_codes.h"
#include "print/profiles.h"
#include "printer/printer.h"
#include "printer/tests/pdf_text.h"

namespace tvx::print::testing {

class RecordingSink final : public printer::JobSink {
public:
    RecordingSink() { set_job_sink(this); }
    ~RecordingSink() override { set_job_sink(nullptr); }
    Result<int> submit(const printer::PrintJob& job) override {
        if (fail) return Error(printer::kErrJob, "Nie udało się wysłać wydruku na drukarkę " + job.printer);
        jobs.push_back(job);
        return static_cast<int>(jobs.size());
    }
    bool has_printer(std::string_view name) override { return name != "nie_ma"; }
    std::vector<printer::PrintJob> jobs;
    bool fail = false;
};

// Printer bytes (CP852) as readable text: the characters of code page 852,
// control bytes as <ESC>, <LF>, <CR>, <FF>, <SI>, <DC2>, <NUL> or <xNN>,
// "<" as "<<", and a line break after every line end so the file reads as
// the paper would.
inline std::string readable(std::string_view bytes) {
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        switch (b) {
            case 0x1B: out += "<ESC>"; break;
            case 0x0A: out += "<LF>"; break;
            case 0x0D: out += "<CR>"; break;
            case 0x0C: out += "<FF>"; break;
            case 0x0F: out += "<SI>"; break;
            case 0x12: out += "<DC2>"; break;
            case 0x00: out += "<NUL>"; break;
            case '<': out += "<<"; break;
            default:
                if (b < 0x20 || b == 0x7F) {
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "<x%02X>", b);
                    out += hex;
                } else {
                    out += to_utf8(std::string_view(reinterpret_cast<const char*>(&b), 1));
                }
        }
        const bool line_end = i > 0 && (bytes[i - 1] == 0x0A || bytes[i - 1] == 0x0C ||
                                        (i >= 5 && bytes.substr(i - 5, 5) == "\x1b&k1G"));  // PCL's line end
        if (b == 0x0D && line_end) out += '\n';
    }
    return out;
}

using printer::testing::pdf_text;

inline std::filesystem::path fixture_path(const std::string& name) {
    return std::filesystem::path(TVX_SOURCE_DIR) / "main/print/tests/data" / name;
}

// Compares with a golden file of tests/data.
inline void expect_fixture(const std::string& name, const std::string& actual) {
    tvx::testing::expect_golden(fixture_path(name), actual);
}

// One printer profile on the raw queue "tvxraw" with `driver`, the default
// and the chosen one, and the driver's printer codes.
inline void use_one_profile(std::string name, std::string_view driver) {
    PrinterProfile p;
    p.nazwa = std::move(name);
    p.drukarka = "tvxraw";
    p.sterownik = std::string(driver);
    set_printer_codes(driver);
    profiles().APROFILEDRUKAREK = {p};
    profiles().NDOMPROFILDRUKARKIIDX = profiles().NWYBPROFILDRUKARKIIDX = 1;
}

// A fresh data folder, the current directory while the test runs.
class DataFolder : public tvx::testing::TempFolder {
public:
    DataFolder() : TempFolder("tvx-print", Enter::Yes) {}
};

// The text pdftotext reads from a template (a path below the source tree)
// laid out with a printout's data through the report object, as the
// program prints it.  "" (and the failure) when a step fails.
inline std::string rendered_text(const std::string& template_file, const Record& data) {
    GraphicReports reports;
    auto report = TFreeReport::New(reports);
    EXPECT_TRUE(report.ok());
    if (!report.ok()) return "";
    const Status loaded = (*report)->LoadFromFile(std::filesystem::path(TVX_SOURCE_DIR) / template_file);
    EXPECT_TRUE(loaded.ok()) << template_file << ": " << (loaded.ok() ? "" : loaded.error().message);
    const Status set = RAPORTUSTAWDANE(**report, data);
    EXPECT_TRUE(set.ok()) << (set.ok() ? "" : set.error().message);
    auto prepared = (*report)->PrepareReport();
    EXPECT_TRUE(prepared.ok() && *prepared) << (prepared.ok() ? "" : prepared.error().message);
    tvx::testing::TempFolder dir("tvx-rendered");
    const std::filesystem::path pdf = dir / "out.pdf";
    EXPECT_EQ((*report)->engine()->save_pdf(pdf), 0);
    return printer::testing::pdf_file_text(pdf.string());
}

}  // namespace tvx::print::testing
