// The text of a PDF as the tests read it back: pdftotext (poppler-utils)
// with its layout kept.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

namespace tvx::printer::testing {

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
