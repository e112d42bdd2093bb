// A page device: pages of A4 paper, upright, addressed in device pixels,
// with fonts chosen by face, size and width, and text put at a position.
// The program's own printer class draws on it; PdfDevice turns the pages
// into a PDF document that goes to the printer as one job.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tvx::printer {

struct DeviceFont {
    std::string face = "Courier New";
    double size_pt = 12;
    // Width as a ratio: `chars` characters take `inches` inches.  0 keeps
    // the font's own width.
    double chars = 0;
    double inches = 0;
};

class PageDevice {
public:
    virtual ~PageDevice() = default;
    virtual int dpi_x() const = 0;
    virtual int dpi_y() const = 0;
    virtual int page_width() const = 0;   // pixels
    virtual int page_height() const = 0;  // pixels
    // The first page is open once the document starts; a new page closes
    // the one before it.
    virtual void new_page() = 0;
    virtual void set_font(const DeviceFont& font) = 0;
    // Advance of one character of the current font, in pixels.
    virtual int char_width() const = 0;
    // The current font's own line height, in pixels.
    virtual int font_height() const = 0;
    // Text whose top-left corner is at (x, y); each character advances by char_width().
    virtual void text(int x, int y, std::string_view utf8) = 0;
};

// Pages rendered to a PDF document in memory with cairo and pango; fonts
// are found through fontconfig (a face that is missing falls back to a
// font that has every Polish letter).
class PdfDevice final : public PageDevice {
public:
    static constexpr int kDpi = 600;

    PdfDevice();
    ~PdfDevice() override;
    PdfDevice(const PdfDevice&) = delete;
    PdfDevice& operator=(const PdfDevice&) = delete;

    // Starts the document with its first page.
    Status begin(std::string_view title);
    // Ends the last page and hands back the document.
    Result<std::string> finish();
    int pages() const { return m_pages; }

    int dpi_x() const override { return kDpi; }
    int dpi_y() const override { return kDpi; }
    int page_width() const override;
    int page_height() const override;
    void new_page() override;
    void set_font(const DeviceFont& font) override;
    int char_width() const override { return m_char_width; }
    int font_height() const override { return m_font_height; }
    void text(int x, int y, std::string_view utf8) override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    int m_pages = 0;
    int m_char_width = 0;
    int m_font_height = 0;
    double m_scale_x = 1;
};

// Names of the fixed-pitch font families the system has, sorted.
std::vector<std::string> fixed_pitch_fonts();

}  // namespace tvx::printer
