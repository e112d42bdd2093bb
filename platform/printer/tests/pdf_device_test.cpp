/*
 * Draws a two-page document through PdfDevice and reads its text back with pdftotext, then checks
 * that finish fails without begin and that a fixed-pitch font is found.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "printer/page_device.h"
#include "printer/tests/pdf_text.h"

namespace tvx::printer {
namespace {

using testing::pdf_text;

TEST(PdfDevice, PagesOfFixedPitchTextWithPolishLetters) {
    PdfDevice dev;
    ASSERT_TRUE(dev.begin("Wydruk z programu Talvorex").ok());
    // 210 / 25.4 * 600 is 4960.6, rounded up to 4961; the height is 7015.7, rounded to 7016.
    EXPECT_EQ(dev.page_width(), 4961);   // 210 mm at 600 dpi
    EXPECT_EQ(dev.page_height(), 7016);  // 297 mm
    dev.set_font({"Courier New", 10, 12, 1});
    // 600 dots to the inch divided by 12 characters gives 50.
    EXPECT_EQ(dev.char_width(), 50);  // 12 characters to the inch
    dev.text(300, 300, "Zażółć gęślą jaźń");
    dev.new_page();
    dev.set_font({"Courier New", 10, 0, 0});
    EXPECT_GT(dev.char_width(), 0);
    dev.text(300, 300, "strona 2");
    auto pdf = dev.finish();
    ASSERT_TRUE(pdf.ok());
    // rfind with position 0 looks only at the very start, so this is a prefix test.
    EXPECT_EQ(pdf->rfind("%PDF", 0), 0u);
    EXPECT_EQ(dev.pages(), 2);
    std::string text = pdf_text(*pdf);
    if (text.empty()) GTEST_SKIP() << "pdftotext (poppler-utils) is missing";
    EXPECT_NE(text.find("Zażółć gęślą jaźń"), std::string::npos) << text;
    // pdftotext puts a form feed after each page, so finding one right before the text proves that
    // it opens the second page.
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
