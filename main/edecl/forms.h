// The table of the form variants the declaration writers produce, made by
// gen_forms.py from forms.txt (see that file for what each fact means):
// the header facts of each variant and the rules of the boxes that follow a
// plain pattern.  Private to the room and its tests.
#pragma once

#include <span>
#include <string_view>

namespace tvx::edecl::forms {

enum class Format {
    TKWOTA2,
    TKWOTA2NIEUJEMNA,
    TKWOTAC,
    TKWOTACNIEUJEMNA,
    TNATURALNY,
    TPROCENTOWY,
    TEXT,
    DATE,
    LITERAL
};
enum class When { Always, NonZero, NotBlank, Marked };
// A name; the sum or the difference of two names; a literal text; the
// `index`-th element (from 1) of a list.
enum class Kind { Name, Sum, Difference, Literal, Element };
enum class Op { True, False, Equal, NotEqual, In };

struct Condition {
    const char* name;
    Op op;
    const char* text;  // Equal / NotEqual: the text; In: the texts joined by ","
};

struct Box {
    const char* box;  // "P_10"
    Kind kind;
    const char* a;  // the name, the literal or the list
    const char* b;  // the second name of a sum or difference
    int index;      // Element: from 1
    Format format;
    When when;
    const Condition* conditions;
    int condition_count;
};

struct Text {
    const char* name;
    const char* text;
};

struct Form {
    const char* writer;  // "EDEK_PIT4R_13"
    const char* code;    // KodFormularza
    const char* system;  // kodSystemowy
    const char* tax;     // kodPodatku, "" when the form has none
    const char* liability;
    const char* schema;  // wersjaSchemy
    int variant;
    const char* purpose;  // poz of CelZlozenia, ""
    const char* header;   // the tokens of Naglowek after KodFormularza
    const char* ns;       // "" when the schema is not at hand
    const char* etd;
    const char* dto;
    const char* etd_each;
    const char* subject;
    const char* role;
    const char* role2;
    const char* instruction;  // "Pouczenia", "Pouczenie" or "none"
    const char* attachment;   // the writer of ORD-ZU, ""
    const char* xsd;          // below onlinelib/xsd, ""
    const Box* boxes;
    int box_count;
    const Text* texts;
    int text_count;

    std::span<const Box> box_rules() const { return {boxes, static_cast<size_t>(box_count)}; }
    // A fixed text of the form, "" when it has none of that name.
    std::string_view text(std::string_view name) const;
};

// Every form variant, in the order of forms.txt.
std::span<const Form> all();
// The variant of a writer, nullptr when there is none.
const Form* find(std::string_view writer);

}  // namespace tvx::edecl::forms
