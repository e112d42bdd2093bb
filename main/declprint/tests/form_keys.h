// The keys a form reads: the values of its text objects, as the tests that
// hold a form against its mapper compare them.
#pragma once

#include <filesystem>
#include <set>
#include <string>

#include "xml/xml.h"

namespace tvx::declprint::testing {

// Empty for a form that cannot be read.
inline std::set<std::string> keys_read(const std::filesystem::path& frf) {
    std::set<std::string> out;
    auto d = xml::Document::parse_file(frf);
    if (!d.ok()) return out;
    for (xml::Element e : d->elements())
        if (e.name() == "text" && !e.attribute("value").empty()) out.insert(e.attribute("value"));
    return out;
}

}  // namespace tvx::declprint::testing
