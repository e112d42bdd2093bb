// The blocks of the KEDU documents: one routine writes any block by its
// name in the version of the document.  Version 1.3 writes "<NAME>", one
// line per field of the block's layout (the layout table in blocks.cpp),
// "</NAME>"; the XML version writes the form's numbered section, the 1.3
// lines unchanged, or nothing, as the block is.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "base/decimal.h"
#include "base/value.h"
#include "zus/kedu.h"

namespace tvx::zus {

// Writes the block `name` with the caller's values in the order of its
// layout: texts, amounts (Decimal), counts, dates.  An unknown block name
// is the document's error.
void block(Kedu& k, std::string_view name, const std::vector<Value>& args);

// XML only, and only for kinds 1 to 4: the form of taxation as element
// `element` (1 scale, 2 linear tax, 3 flat rate by income, 4 flat rate by revenue).
void ZUS_FORMAOPODAT(Kedu& k, int kind, const Decimal& health_base, const Decimal& health, const Decimal& income,
                     const Decimal& revenue, std::string_view element);

// The health fund's name of a code ("07R" "MAZOWIECKA RKCH"); "" for another code.
std::string_view DOKC_name(std::string_view code);

// The block names of the layout table, in its order.
std::vector<std::string_view> block_names();
// The widths of a block's 1.3 field lines in order; nothing for an unknown
// block.  Checkers of written files use it.
std::optional<std::vector<int>> block_line_widths(std::string_view name);

}  // namespace tvx::zus
