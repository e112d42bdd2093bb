#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "printer/page_device.h"

namespace tvx::printer {
namespace {

// The text of a PDF as poppler reads it back, or "" without pdftotext.
std::string pdf_text(const std::string& pdf, const std::string& options = "-layout") {
    char tmpl[] = "/tmp/tvx-pdf-XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd < 0) return "";
    ::write(fd, pdf.data(), pdf.size());
    ::close(fd);
    std::string cmd = "pdftotext " + options + " " + tmpl + " - 2>/dev/null";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    std::remove(tmpl);
    return out;
}

TEST(PdfDevice, PagesOfFixedPitchTextWithPolishLetters) {
    PdfDevice dev;
    ASSERT_TRUE(dev.begin("Wydruk z programu Talvorex").ok());
    EXPECT_EQ(dev.page_width(), 4961);   // 210 mm at 600 dpi
    EXPECT_EQ(dev.page_height(), 7016);  // 297 mm
    dev.set_font({"Courier New", 10, 12, 1});
    EXPECT_EQ(dev.char_width(), 50);  // 12 characters to the inch
    dev.text(300, 300, "Zażółć gęślą jaźń");
    dev.new_page();
    dev.set_font({"Courier New", 10, 0, 0});
    EXPECT_GT(dev.char_width(), 0);
    dev.text(300, 300, "strona 2");
    auto pdf = dev.finish();
    ASSERT_TRUE(pdf.ok());
    EXPECT_EQ(pdf->rfind("%PDF", 0), 0u);
    EXPECT_EQ(dev.pages(), 2);
    std::string text = pdf_text(*pdf);
    if (text.empty()) GTEST_SKIP() << "pdftotext (poppler-utils) is missing";
    EXPECT_NE(text.find("Zażółć gęślą jaźń"), std::string::npos) << text;
    EXPECT_NE(text.find("\fstrona 2"), std::string::npos) << text;
}

TEST(PdfDevice, FinishWithoutBeginIsAnError) {
    PdfDevice dev;
    EXPECT_FALSE(dev.finish().ok());
}

TEST(PdfDevice, TheSystemHasAFixedPitchFont) {
    auto fonts = fixed_pitch_fonts();
    EXPECT_FALSE(fonts.empty());
}

}  // namespace
}  // namespace tvx::printer
