// The program's own English string table, keyed by text id and independent of the section.
#pragma once

#include <string_view>
#include <vector>

// The built-in text of an id, "" when the table has none.
std::string_view BuiltInTextOf(int id);
// Every id of the table, ascending.
std::vector<int> BuiltInTextIds();
