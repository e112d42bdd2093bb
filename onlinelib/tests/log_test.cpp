/*
 * Pins down the exact text the log produces: the time stamp in front of a line, the way arguments
 * are rendered, and the masking of credentials inside free text. The checks compare whole strings
 * and share no state, so they can run in any order.
 */
#include "onlinelib/log.h"

#include <gtest/gtest.h>

using namespace tvx::online;

TEST(Log, LineFormat) {
    std::tm t{};
    // std::tm counts years from 1900 and months from 0, so month 0 has to print as 01.
    t.tm_year = 2024 - 1900;
    t.tm_mon = 0;
    t.tm_mday = 5;
    t.tm_hour = 7;
    t.tm_min = 3;
    t.tm_sec = 9;
    EXPECT_EQ(log_line(t, "kvrRest - wyjscie: 200"), "05.01.2024 07:03:09: kvrRest - wyjscie: 200");
}

TEST(Log, ArgumentsAsTheEntryLineShowsThem) {
    EXPECT_EQ(LogArg::text("APlik", u"dek łą.xml").render(), "APlik: \"dek łą.xml\"");
    EXPECT_EQ(LogArg::text("APlik", static_cast<const char16_t*>(nullptr)).render(), "APlik: \"<nil>\"");
    EXPECT_EQ(LogArg::text("AKlucz", "abc", Privacy::Secret).render(), "AKlucz: \"***\"");
    // A null secret still shows as <nil>, so the log can tell a missing credential from a hidden
    // one.
    EXPECT_EQ(LogArg::text("AKlucz", static_cast<const char*>(nullptr), Privacy::Secret).render(), "AKlucz: \"<nil>\"");
    EXPECT_EQ(LogArg::number("AIndeks", -1).render(), "AIndeks: -1");
    EXPECT_EQ(LogArg::flag("ATestowa", 0).render(), "ATestowa: false (0)");
    EXPECT_EQ(LogArg::flag("ATestowa", 1).render(), "ATestowa: true (1)");
}

TEST(Log, CredentialsAreMaskedWhereverTheyAppear) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Names match whatever their case, and the separator and quotes around a value are kept. A
    // value ends at an ampersand, semicolon, space or closing quote, but Authorization is masked
    // up to the line's end. The word monkey contains key and must stay as it is.
    const Case cases[] = {
        {"akcja=nip&token=abc123&nip=1", "akcja=nip&token=***&nip=1"},
        {"Haslo=tajne;Login=jan", "Haslo=***;Login=jan"},
        {"hasło: sekret dalej", "hasło: *** dalej"},
        {"{\"apiKey\": \"k-1\", \"user\": \"u\"}", "{\"apiKey\": \"***\", \"user\": \"u\"}"},
        {"Authorization: Bearer a.b.c\r\nAccept: */*", "Authorization: ***\r\nAccept: */*"},
        {"username=u&req_sig=0f0f&api_key=Z", "username=u&req_sig=***&api_key=***"},
        {"KluczAPI='x y'", "KluczAPI='***'"},
        // Not a credential's name, or no value: left alone.
        {"monkey=1 keyboard=2 token", "monkey=1 keyboard=2 token"},
        {"Brak klucza API lub nazwy użytkownika", "Brak klucza API lub nazwy użytkownika"},
        {"token=&x", "token=&x"},
    };
    for (const Case& c : cases) EXPECT_EQ(mask_secrets(c.in), c.out) << c.in;
}
