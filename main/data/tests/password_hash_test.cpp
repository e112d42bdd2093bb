/*
 * Checks that a password hash is salted, never shows the password, tolerates trailing blanks after
 * the hash but not in the password, and that malformed hashes are neither recognised nor matched.
 */
#include "data/password_hash.h"

#include <gtest/gtest.h>

using namespace tvx::data;

TEST(PasswordHash, MatchesOnlyTheSamePasswordAndNeverHoldsIt) {
    auto a = password_hash("TAJNE");
    auto b = password_hash("TAJNE");
    ASSERT_TRUE(a.ok());
    ASSERT_TRUE(b.ok());
    EXPECT_NE(*a, *b) << "a fresh salt each time";
    EXPECT_EQ(a->find("TAJNE"), std::string::npos);
    EXPECT_TRUE(password_is_hash(*a));
    EXPECT_TRUE(password_matches("TAJNE", *a));
    EXPECT_TRUE(password_matches("TAJNE", *a + "   ")) << "blank padding of a settings file";
    EXPECT_FALSE(password_matches("tajne", *a));
    EXPECT_FALSE(password_matches("TAJNE ", *a));
    EXPECT_FALSE(password_matches("", *a));
    EXPECT_LT(a->size(), 100u);
}

TEST(PasswordHash, RefusesWhatIsNotAHash) {
    EXPECT_FALSE(password_hash("").ok());
    auto good = *password_hash("X");
    // "PBKDF2$" takes up indexes 0 to 6, so the search from 7 finds the "$" that ends the round
    // count. The last two entries thus keep the real salt and hash and spoil only the count.
    const std::string bad[] = {
        "",
        "        ",
        "TAJNE",
        "PBKDF2$",
        "PBKDF2$100000$$",
        "MD5$1$AAAA$BBBB",
        good.substr(0, good.size() - 4),                    // cut hash
        "PBKDF2$10$" + good.substr(good.find('$', 7) + 1),  // too few rounds
        "PBKDF2$x100000" + good.substr(good.find('$', 7)),  // not a number
    };
    for (const auto& s : bad) {
        EXPECT_FALSE(password_is_hash(s)) << s;
        EXPECT_FALSE(password_matches("TAJNE", s)) << s;
        EXPECT_FALSE(password_matches("X", s)) << s;
    }
}
