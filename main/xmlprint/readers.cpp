// The readers of stored documents.
#include "xmlprint/readers.h"

#include "base/xbase.h"
#include "edecl/xml_values.h"

namespace tvx::xmlprint {

namespace {

// Flattens parts of a parsed document into records that mappers can query by element name. A
// reader finds the first element of a given name and walks its descendants, storing texts either
// resolved or raw; a missing group yields an empty result instead of an error. The payer's reader
// also adds flags for the kind of person, which the mapping steps consult later. The correction
// step works the other way round: it reads the mapper's finished hash and adds a nested record to
// it.
std::string value_of(xml::Element e, bool convert) { return convert ? edecl::SXML2STR(e.text()) : e.text(); }

// Every element below `top` as name = text, a later one of a name winning.
void collect(Record& out, xml::Element top, bool convert) {
    // Nesting is lost here: elements of one name in different branches share a single key, and an
    // element that has children gets an entry as well.
    top.each_descendant([&](xml::Element e) {
        out.set(e.name(), Value(value_of(e, convert)));
        return true;
    });
}

// A person element's pattern must match the whole qualified name, so that
// "OsobaFizycznaX" is not taken for a person.
xml::Element find_whole(const xml::Document& document, std::string_view expression, xml::Element below) {
    // The group makes both anchors apply to the whole alternation; without it each anchor would
    // bind only to the alternative next to it. A pattern that does not compile counts as no match.
    auto pattern = xml::Pattern::compile("^(?:" + std::string(expression) + ")$");
    return pattern ? document.find(*pattern, below) : xml::Element();
}

}  // namespace

Record EDEKXMLNAGLOWEK(const xml::Document& document) {
    Record out;
    const xml::Element header = document.first("Naglowek");
    if (!header) return out;
    header.each_descendant([&](xml::Element e) {
        const std::string name = e.name();
        out.set(name, Value(edecl::SXML2STR(e.text())));
        for (const auto& [attribute, value] : e.attributes()) out.set(name + ":" + attribute, value);
        return true;
    });
    return out;
}

Record EDEKXMLPODMIOT1(const xml::Document& document) {
    Record out;
    const xml::Element subject = document.first("Podmiot1");
    if (!subject) return out;
    if (find_whole(document, R"((([\w]*:)OsobaFizyczna|(^OsobaFizyczna)))", subject)) {
        out.set("OsobaFizyczna", Value(true));
        out.set("lOsobaFizyczna", Value(true));
    } else if (find_whole(document, R"((([\w]*:)OsobaNiefizyczna|(^OsobaNiefizyczna)))", subject)) {
        out.set("OsobaFizyczna", Value(false));
        out.set("lOsobaFizyczna", Value(false));
    }
    // Collecting after the flags matters: an unprefixed "OsobaFizyczna" element replaces the flag
    // of that name with its text. "lOsobaFizyczna" is the key is_natural reads.
    collect(out, subject, true);
    return out;
}

Record EDEKXMLPODMIOT2(const xml::Document& document) { return EDEKXMLGRUPA(document, "Podmiot2"); }

Record EDEKXMLGRUPA(const xml::Document& document, std::string_view name, bool convert) {
    Record out;
    if (const xml::Element group = document.first(name)) collect(out, group, convert);
    return out;
}

List EDEKXMLGRUPATAB(const xml::Document& document, std::string_view group, std::string_view row, bool convert,
                     size_t room) {
    List out;
    const xml::Element top = document.first(group);
    if (!top) return out;
    // A file holds many rows among many more elements: their names are
    // compared in place, and each row is sized once for what it will hold.
    const size_t colon = row.find(':');
    // A row "vzd:P_B" splits into prefix "vzd" and local name "P_B"; a row without a colon matches
    // only elements without a prefix.
    const std::string_view prefix = colon == std::string_view::npos ? std::string_view() : row.substr(0, colon);
    const std::string_view local = colon == std::string_view::npos ? row : row.substr(colon + 1);
    // The walk goes on into a matched row, so a row element nested in another one yields a record
    // of its own as well.
    top.each_descendant([&](xml::Element e) {
        if (e.local_view() == local && e.prefix_view() == prefix) {
            size_t elements = 0;
            e.each_descendant([&](xml::Element) {
                ++elements;
                return true;
            });
            Record r;
            r.reserve(elements + room);
            collect(r, e, convert);
            out.push_back(Value(std::move(r)));
        }
        return true;
    });
    return out;
}

std::string EDEKXMLORDZU(const xml::Document& document) {
    const xml::Element e = document.first("zzu:P_13");
    return e ? edecl::SXML2STR(e.text()) : std::string();
}

Value EDEKXMLPOBIERZWARTOSC(const xml::Document& document, std::string_view name, const Value& fallback) {
    const xml::Element e = document.first(name);
    return e ? Value(e.text()) : fallback;
}

Value XMLWARTOSCH(const Record& record, std::string_view key, const Value& fallback) {
    // A key that is present wins even when its value is empty; the fallback covers only an absent
    // key.
    if (record.has(key)) return record.get(key);
    return fallback.is_nil() ? Value("") : fallback;
}

Date XML2DATE(std::string_view text, std::optional<Date> fallback) {
    if (ALLTRIM(std::string(text)).empty()) return fallback ? *fallback : Date::today();
    std::string digits;
    for (char c : text)
        if (c != '-') digits += c;
    // Text that is not blank but does not read as a date gives an empty Date, not the fallback.
    return Date::from_dtos(ALLTRIM(digits)).value_or(Date());
}

void add_ordzu(Record& hash, const xml::Document& document, const Record& header, const Record& names) {
    // Both early returns leave the hash untouched, so the "ORDZU" key exists only for a correction
    // with a justification.
    if (ALLTRIM(header.get("CelZlozenia").text()) != "2") return;
    const std::string justification = EDEKXMLORDZU(document);
    if (ALLTRIM(justification).empty()) return;
    Record ordzu{{"ORDZU_13", Value(justification)},
                 {"ORDZU_1_R", Value("N")},
                 {"ORDZU_1_N", hash.get("P_1")},
                 {"ORDZU_3", hash.get("P_2")}};
    for (const char* key : {"ORDZU_2_R", "ORDZU_2_N", "ORDZU_5_N1", "ORDZU_5_N2", "ORDZU_6", "ORDZU_7", "ORDZU_8",
                            "ORDZU_9", "ORDZU_10", "ORDZU_11"}) {
        const Value& from = names.get(key);
        // The lookup has two steps: "ORDZU_9" may name "P_15", whose value in the hash is then
        // copied. A missing name or a missing box gives "".
        ordzu.set(key, from.is_text() && hash.has(from.text()) ? hash.get(from.text()) : Value(""));
    }
    hash.set("ORDZU", Value(std::move(ordzu)));
}

}  // namespace tvx::xmlprint
