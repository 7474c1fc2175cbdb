// The program's version, as the console's banner and the database's title line show it.
#pragma once

#include <string_view>

constexpr std::string_view ProgramVersion = "1.3";
