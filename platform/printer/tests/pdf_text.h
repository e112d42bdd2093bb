// The text of a PDF as the tests read it back: pdftotext (poppler-utils)
// with its layout kept.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tvx::printer::testing {

// Whether pdftotext is installed: the tests that read PDFs back skip without it.
inline bool pdftotext_installed() {
    static const bool installed = std::system("command -v pdftotext >/dev/null 2>&1") == 0;
    return installed;
}

// The text of a PDF file; "" when pdftotext is missing or cannot read it.
inline std::string pdf_file_text(const std::string& file) {
    std::string out;
    if (FILE* p = popen(("pdftotext -layout '" + file + "' - 2>/dev/null").c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

// The same for a PDF's bytes.
inline std::string pdf_text(const std::string& pdf) {
    char tmpl[] = "/tmp/tvx-pdf-XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd < 0) return "";
    const bool written = ::write(fd, pdf.data(), pdf.size()) == static_cast<ssize_t>(pdf.size());
    ::close(fd);
    const std::string out = written ? pdf_file_text(tmpl) : std::string();
    std::remove(tmpl);
    return out;
}

}  // namespace tvx::printer::testing

// Skips the test when pdftotext is not installed (a statement of its own,
// safe under an if without braces).
#define TVX_NEEDS_PDFTOTEXT()                             \
    if (::tvx::printer::testing::pdftotext_installed()) { \
    } else GTEST_SKIP() << "pdftotext is not installed"
