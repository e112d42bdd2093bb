/*
 * Finds text runs on a laid-out page. The pointers returned lead into the page's own texts and
 * hold only while that vector is unchanged.
 */
#include "report/page.h"

#include <algorithm>

namespace tvx::report {

std::vector<const TextRun*> Page::runs_of(std::string_view object) const {
    std::vector<const TextRun*> out;
    for (const auto& t : texts)
        if (t.object == object) out.push_back(&t);
    // Stable, so runs at the same height keep their drawing order.
    std::stable_sort(out.begin(), out.end(), [](const TextRun* a, const TextRun* b) { return a->y < b->y; });
    return out;
}

const TextRun* Page::find_text(std::string_view text) const {
    for (const auto& t : texts)
        if (t.text == text) return &t;
    return nullptr;
}

}  // namespace tvx::report
