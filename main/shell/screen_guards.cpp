/*
 * Takes screen state in constructors and gives it back in destructors, so nested guards unwind
 * from the innermost outwards.
 */
#include "shell/screen_guards.h"

#include "shell/colours.h"

namespace tvx::shell {

// m_screen is declared before m_region, so it is already bound when the save uses it.
ScopedRegion::ScopedRegion(int top, int left, int bottom, int right)
    : m_screen(screen::current()), m_region(m_screen.save(top, left, bottom, right)) {}

// The guard is built directly in the caller's variable; it cannot be copied, and no temporary
// restores early.
ScopedRegion ScopedRegion::whole_screen() { return ScopedRegion(0, 0, screen::kRows - 1, screen::kCols - 1); }

ScopedRegion::~ScopedRegion() { restore(); }

void ScopedRegion::restore() {
    if (!m_pending) return;
    m_pending = false;
    m_screen.restore(m_region);
}

ScopedColour::~ScopedColour() { restore(); }

void ScopedColour::restore() {
    if (!m_pending) return;
    m_pending = false;
    SETCOLOR(m_previous);
}

ScopedCursor::ScopedCursor() : m_screen(screen::current()), m_shape(m_screen.cursor_shape()) {}

ScopedCursor::~ScopedCursor() { m_screen.set_cursor_shape(m_shape); }

}  // namespace tvx::shell
