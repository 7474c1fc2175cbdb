#include "database/header_lines.h"

#include "database/person_line.h"
#include "text/starts_with.h"

bool IsHeaderLine(HeaderLines& header, std::string_view line) {
  const std::size_t number = ++header.lineNumber;
  const bool title = StartsWith(line, TitlePrefix);
  if (number == 1) {
    header.titleFirst = title;
    return title || line == DatabaseHeading;
  }
  if (!header.titleFirst || number > 3) return false;
  return title || line == DatabaseHeading || (number == 2 && line.empty());
}
