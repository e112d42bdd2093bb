/*
 * Makes the e-declaration functions callable by name with a list of Values. The lambdas unpack
 * positional arguments through small readers that supply a fallback for a missing one, and wrap
 * the result in a Value; functions without a result hand back an empty Value.
 */
#include "edecl/ui/edecl_routines.h"

#include "edecl/ui/manager.h"
#include "edecl/ui/store_screens.h"
#include "shell/routine_registry.h"

namespace tvx::edecl::ui {

namespace {

using Args = std::span<const Value>;

// The empty Value is static so that the returned reference stays valid for an index past the end.
const Value& arg(Args a, size_t i) {
    static const Value none;
    return i < a.size() ? a[i] : none;
}
// The fallback also replaces an argument that is present but not a number, such as a text.
int number(Args a, size_t i, int fallback) {
    const Value& v = arg(a, i);
    return v.is_number() ? static_cast<int>(v.number().to_int()) : fallback;
}
std::string text(Args a, size_t i) { return arg(a, i).text(); }
bool logical(Args a, size_t i) { return arg(a, i).logical(); }

}  // namespace

void register_edecl_routines() {
    using shell::register_routine;
    register_routine("POKAZEDEKLARACJE", [](Args) {
        POKAZEDEKLARACJE();
        return Value();
    });
    register_routine("EDEKCZYKOREKTA",
                     [](Args a) { return Value(EDEKCZYKOREKTA(number(a, 0, 10), number(a, 1, 22))); });
    register_routine("EDEKRODZAJKOREKTY",
                     [](Args a) { return Value(EDEKRODZAJKOREKTY(number(a, 0, 10), number(a, 1, 22))); });
    register_routine("EDEKORDZUTRESCPOBIERZ", [](Args a) {
        const auto t = EDEKORDZUTRESCPOBIERZ(text(a, 0), number(a, 1, 0), number(a, 2, 0));
        // An empty result is passed on as logical false, so the caller has to look at the type
        // before using it.
        return t ? Value(*t) : Value(false);
    });
    register_routine("EDEKZAPISZXML", [](Args a) {
        return Value(EDEKZAPISZXML(text(a, 0), text(a, 1), logical(a, 2), text(a, 3), logical(a, 4), number(a, 5, 0),
                                   number(a, 6, 0)));
    });
    register_routine("EDEKZAPISZWEWN", [](Args a) {
        return Value(EDEKZAPISZWEWN(text(a, 0), text(a, 1), logical(a, 2), number(a, 3, 0), number(a, 4, 0)));
    });
    register_routine("EDEKWERYFIKUJ", [](Args a) {
        // A missing or non-text option means kSaveDespiteError, and a missing or non-logical fifth
        // argument means true.
        const Value& option = arg(a, 3);
        return Value(EDEKWERYFIKUJ(text(a, 0), text(a, 1), logical(a, 2) ? Content::File : Content::Text,
                                   option.is_text() ? std::string_view(option.text()) : kSaveDespiteError,
                                   arg(a, 4).is_logical() ? logical(a, 4) : true));
    });
    register_routine("EDEKINICJUJ", [](Args) {
        EDEKINICJUJ();
        return Value();
    });
    register_routine("EDEKKONCZ", [](Args) {
        EDEKKONCZ();
        return Value();
    });
    register_routine("EDEKWYBIERZCERTYFIKAT", [](Args) { return Value(EDEKWYBIERZCERTYFIKAT()); });
}

}  // namespace tvx::edecl::ui
