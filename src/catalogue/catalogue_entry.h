#pragma once

#include "catalogue/catalogue.h"

#include <cstddef>
#include <string_view>

// The catalogue's tables, shared by the files that hold them. Not for use outside src/catalogue.
namespace postern::catalogue_detail {

using Text = std::u16string_view;

struct Entry {
    Msg key; // only to check the order of a table at compile time
    Text es;
    Text en;
    Text de;
};

// The first key of the notices' table (catalogue_notices.cpp), and its entry for key (at or after that one).
inline constexpr Msg FirstNotice = Msg::msgLoginRefused;
const Entry& noticeEntry(Msg key);

} // namespace postern::catalogue_detail
