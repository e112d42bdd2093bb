// The text of a PDF as the tests read it back: pdftotext (poppler-utils)
// with its layout kept.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

namespace tvx::printer::testing {

// "" when pdftotext is missing or the PDF cannot be handed to it.
inline std::string pdf_text(const std::string& pdf) {
    char tmpl[] = "/tmp/tvx-pdf-XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd < 0) return "";
    const bool written = ::write(fd, pdf.data(), pdf.size()) == static_cast<ssize_t>(pdf.size());
    ::close(fd);
    std::string out;
    if (written) {
        if (FILE* p = popen((std::string("pdftotext -layout ") + tmpl + " - 2>/dev/null").c_str(), "r")) {
            char buf[4096];
            size_t n;
            while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
            pclose(p);
        }
    }
    std::remove(tmpl);
    return out;
}

}  // namespace tvx::printer::testing
