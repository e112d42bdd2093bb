// Guards for the screen state a screen changes and must give back: a
// region of the screen, the current colour and the cursor's shape.  Each
// takes what it will put back when it is made and puts it back when it
// goes, on every way out of the scope.
#pragma once

#include <string>

#include "screen/screen.h"

namespace tvx::shell {

// A region of the current screen, put back as it was.
class ScopedRegion {
public:
    ScopedRegion(int top, int left, int bottom, int right);
    // The whole screen.
    static ScopedRegion whole_screen();
    ~ScopedRegion();
    ScopedRegion(const ScopedRegion&) = delete;
    ScopedRegion& operator=(const ScopedRegion&) = delete;

    // Puts the region back now, where what follows must not see it drawn
    // over; the guard has then nothing left to do.
    void restore();

private:
    screen::Screen& m_screen;
    screen::Region m_region;
    bool m_pending = true;
};

// The colour to go back to, as a colour selector returns it:
// `ScopedColour colour(COLDLG());` draws in the dialog colour until the
// scope ends.
class ScopedColour {
public:
    explicit ScopedColour(std::string previous) : m_previous(std::move(previous)) {}
    ~ScopedColour();
    ScopedColour(const ScopedColour&) = delete;
    ScopedColour& operator=(const ScopedColour&) = delete;

    // Sets the colour back now; the guard has then nothing left to do.
    void restore();

private:
    std::string m_previous;
    bool m_pending = true;
};

// The cursor's shape of the current screen as it is now.
class ScopedCursor {
public:
    ScopedCursor();
    ~ScopedCursor();
    ScopedCursor(const ScopedCursor&) = delete;
    ScopedCursor& operator=(const ScopedCursor&) = delete;

private:
    screen::Screen& m_screen;
    screen::CursorShape m_shape;
};

}  // namespace tvx::shell
