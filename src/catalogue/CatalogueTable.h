#pragma once

#include "catalogue/CatalogueRow.h"

#include <span>
#include <string_view>

namespace dtm {

// The 203 data elements of the MVC340 in the order of their creation: the seven DTM-level
// elements, then (after the trace-file size check) the groups, fields, copies and commands.
std::span<const CatalogueRow> catalogueRows();

// How many rows come before the trace-file size check.
constexpr std::size_t kDtmLevelRowCount = 7;

// A group node stands for one command exchange; its key ends in "/".
constexpr bool isGroupNode(const CatalogueRow& row) {
    return row.kind == CatalogueRowKind::Element && !row.key.empty() && row.key.back() == '/';
}

// The key of the group node that the row's element belongs to: the row's own group when it
// names one, else the part of its key up to its last "/" when the catalogue holds such a group
// node; "" for a group node itself and for an element without group.
std::string_view catalogueGroupOf(const CatalogueRow& row);

// The row of the group node that catalogueGroupOf names (a row of catalogueRows(), which comes
// before the row); null when the row has no group.
const CatalogueRow* catalogueGroupRowOf(const CatalogueRow& row);

} // namespace dtm
