// The online-services settings form as the program draws it: the secrets it
// holds, the account password and the document service's API key, show as
// "*" whether stored or being typed.
#include <cstring>

#include "fixture.h"
#include "onlinelib/talvorex.h"
#include "screen/keys.h"
#include "shell/online_dialogs.h"

namespace tvx::shell {
namespace {

using namespace screen;
using testing::ShellTest;

TEST_F(ShellTest, TheFormShowsThePasswordAndTheApiKeyAsStars) {
    TvxSettingsForm form{};
    std::strcpy(form.login, "jan");
    std::strcpy(form.password, "tajne");
    std::strcpy(form.document_service_key, "KLUCZ-API-123");
    std::strcpy(form.document_service_user, "biuro");
    form.program_id = "ABC123";
    t.then([&] {
        EXPECT_TRUE(t.find("biuro")) << t.dump();
        EXPECT_FALSE(t.find("tajne")) << t.dump();
        EXPECT_FALSE(t.find("KLUCZ")) << t.dump();
        EXPECT_EQ(t.at(8, 27, 6), "***** ");
        EXPECT_EQ(t.at(17, 27, 14), "************* ");
    });
    // Through the fields to the key, cleared and typed anew, then confirmed.
    t.keys({K_ENTER, K_ENTER, K_ENTER, K_ENTER, K_ENTER, K_CTRL_Y});
    t.text("NOWY-KLUCZ");
    t.then([&] {
        EXPECT_FALSE(t.find("NOWY")) << t.dump();
        EXPECT_EQ(t.at(17, 27, 11), "********** ");
    });
    t.keys({K_ENTER, K_PGDN});
    const TvxHostDialogs* d = online_dialogs();
    ASSERT_EQ(d->settings_form(d->host, "Parametry usług on-line", &form), 1);
    EXPECT_STREQ(form.document_service_key, "NOWY-KLUCZ");
    EXPECT_STREQ(form.password, "tajne");
}

}  // namespace
}  // namespace tvx::shell
