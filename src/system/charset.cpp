#include "system/charset.h"

#include <iconv.h>
#include <locale.h>
#include <wctype.h>

#include <cerrno>

namespace {

iconv_t Handle(const CharsetConverter& converter) {
  return static_cast<iconv_t>(converter.handle);
}

// Converts a text that iconv may take whole; returns false at a byte it cannot take.
bool ConvertPiece(iconv_t handle, const char*& in, std::size_t& inLeft, std::string& out) {
  char buffer[1024];
  while (inLeft > 0) {
    char* target = buffer;
    std::size_t targetLeft = sizeof buffer;
    const std::size_t done = iconv(handle, const_cast<char**>(&in), &inLeft, &target, &targetLeft);
    out.append(buffer, static_cast<std::size_t>(target - buffer));
    if (done == static_cast<std::size_t>(-1) && errno != E2BIG) return false;
  }
  return true;
}

// The C library's case tables for every letter, whatever locale the program runs in.
locale_t UnicodeLocale() {
  static const locale_t locale = [] {
    locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return made != static_cast<locale_t>(nullptr)
               ? made
               : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
  }();
  return locale;
}

}  // namespace

CharsetConverter::~CharsetConverter() {
  if (handle != nullptr) iconv_close(Handle(*this));
}

bool OpenConverter(CharsetConverter& converter, const char* from, const char* to) {
  const iconv_t handle = iconv_open(to, from);
  if (handle == reinterpret_cast<iconv_t>(-1)) return false;
  converter.handle = handle;
  // The replacement character as the target set writes it.
  const iconv_t fromUtf8 = iconv_open(to, "UTF-8");
  if (fromUtf8 != reinterpret_cast<iconv_t>(-1)) {
    const char* replacement = "\xEF\xBF\xBD";
    std::size_t left = 3;
    if (!ConvertPiece(fromUtf8, replacement, left, converter.replacement)) {
      converter.replacement.clear();
    }
    iconv_close(fromUtf8);
  }
  if (converter.replacement.empty()) converter.replacement = "?";
  return true;
}

void ConvertText(CharsetConverter& converter, std::string_view text, std::string& out) {
  const iconv_t handle = Handle(converter);
  const char* in = text.data();
  std::size_t inLeft = text.size();
  while (!ConvertPiece(handle, in, inLeft, out)) {
    // A byte the source set lacks (or the target cannot hold): one replacement, then on.
    iconv(handle, nullptr, nullptr, nullptr, nullptr);
    out += converter.replacement;
    ++in;
    --inLeft;
  }
}

bool ConvertWhole(CharsetConverter& converter, std::string_view text, std::string& out) {
  const iconv_t handle = Handle(converter);
  iconv(handle, nullptr, nullptr, nullptr, nullptr);
  const char* in = text.data();
  std::size_t inLeft = text.size();
  std::string converted;
  if (!ConvertPiece(handle, in, inLeft, converted)) {
    iconv(handle, nullptr, nullptr, nullptr, nullptr);
    return false;
  }
  // A sequence cut short at the end of the text is no character either.
  char buffer[64];
  char* target = buffer;
  std::size_t targetLeft = sizeof buffer;
  if (iconv(handle, nullptr, nullptr, &target, &targetLeft) == static_cast<std::size_t>(-1)) {
    return false;
  }
  out += converted;
  out.append(buffer, static_cast<std::size_t>(target - buffer));
  return true;
}

void UpperCaseWide(std::wstring& text) {
  const locale_t locale = UnicodeLocale();
  for (wchar_t& c : text) c = static_cast<wchar_t>(towupper_l(static_cast<wint_t>(c), locale));
}

void LowerCaseWide(std::wstring& text) {
  const locale_t locale = UnicodeLocale();
  for (wchar_t& c : text) c = static_cast<wchar_t>(towlower_l(static_cast<wint_t>(c), locale));
}
