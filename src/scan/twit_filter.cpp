#include "scan/twit_filter.h"

#include "text/blanks_and_case.h"
#include "text/starts_with.h"

bool IsTwit(const PersonRecord& person, const std::vector<std::string>& twitNames,
            const UpperCaseTable& upperCase) {
  if (twitNames.empty()) return false;
  const std::string name = UpperCaseBy(upperCase, TrimBlanks(FieldText(person.name)));
  for (const std::string& entry : twitNames) {
    if (!entry.empty() && entry.back() == '*') {
      if (StartsWith(name, std::string_view(entry).substr(0, entry.size() - 1))) return true;
    } else if (entry == name) {
      return true;
    }
  }
  return false;
}
