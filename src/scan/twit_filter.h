#pragma once

#include <string>
#include <vector>

#include "people/person_record.h"
#include "text/letter_case.h"

// True when the sender's normalised name, trimmed and upper-cased by the table, equals an entry of
// the twit list, or begins with the text of an entry that ends in "*".
bool IsTwit(const PersonRecord& person, const std::vector<std::string>& twitNames,
            const UpperCaseTable& upperCase = AsciiUpperCase());
