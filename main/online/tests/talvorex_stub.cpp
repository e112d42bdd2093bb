// Answers interface version 250000 (0 to a digest kind it does not know) and fills output buffers in known ways,
// so the binding's handling of versions, lengths and stale values shows.
#include "onlinelib/talvorex.h"

#include <algorithm>
#include <string>

namespace {

int32_t fill(char16_t* buffer, std::u16string_view text) {
    std::copy(text.begin(), text.end(), buffer);
    return static_cast<int32_t>(text.size());
}

}  // namespace

extern "C" {

// A digest kind it does not know (above 2, SHA-256) is refused.
uint32_t kvrInicjuj(uint32_t, TvxWindow, uint32_t, uint32_t hash_kind, uint32_t) { return hash_kind <= 2 ? 250000 : 0; }

// Writes ten characters and reports four.
int32_t edekCertyfikatDane(int32_t, int32_t, char16_t* buffer, int32_t capacity) {
    if (capacity < 10) return 0;
    fill(buffer, u"ABCDEFGHIJ");
    return 4;
}

// "ok" is sent with a reference that fills all 128 characters; any other
// file fails after writing into every output, which the caller must drop.
int32_t edekWyslij(const char16_t* file, int32_t, int32_t, char16_t* reference, int32_t* reference_length,
                   int32_t* status, char16_t* status_text, int32_t* status_text_length) {
    *reference_length = fill(reference, std::u16string(128, u'R'));
    *status = 200;
    *status_text_length = fill(status_text, u"Przyjęto");
    return std::u16string_view(file) == u"ok" ? 0 : 2;
}

int32_t jpkWyslij(const char16_t*, int32_t, char16_t* reference, int32_t* reference_length) {
    int32_t capacity = 0;
    while (reference[capacity] != u'\0') ++capacity;
    *reference_length = fill(reference, std::u16string_view(u"ref-ĄĘ").substr(0, capacity));
    return 200;
}

int32_t kliKonfiguracja(int32_t* check_at_start, int32_t* regon_lookup, int32_t* regon_days) {
    *check_at_start = 0;
    *regon_lookup = -1;
    *regon_days = *regon_days + 1;
    return 0;
}
}
