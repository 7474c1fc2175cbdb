#include "lookup/code_page.h"

#include <cstring>

#include "system/stop.h"

namespace {

void Open(CharsetConverter& converter, const char* from, const char* to) {
  if (!OpenConverter(converter, from, to)) {
    StopWithText(std::string("the C library's iconv cannot convert ") + from + " into " + to);
  }
}

}  // namespace

const char* IconvCodePageName(std::string_view codePage) {
  struct Known {
    std::string_view key;
    const char* iconvName;
  };
  static constexpr Known kCodePages[] = {{"CP437", "CP437"},
                                         {"CP866", "CP866"},
                                         {"CP850", "CP850"},
                                         {"LATIN-1", "ISO-8859-1"},
                                         {"UTF-8", "UTF-8"}};
  for (const Known& known : kCodePages) {
    if (known.key == codePage) return known.iconvName;
  }
  return nullptr;
}

void OpenCodePage(CodePage& codePage, std::string_view name) {
  const char* iconvName = IconvCodePageName(name);
  if (iconvName == nullptr) StopWithText("unknown code page " + std::string(name));
  Open(codePage.toUtf8, iconvName, "UTF-8");
  Open(codePage.toWide, iconvName, "WCHAR_T");
}

bool IsAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 128) return false;
  }
  return true;
}

bool IsEightBitCodePage(std::string_view name) {
  return IconvCodePageName(name) != nullptr && name != "UTF-8";
}

UpperCaseTable CodePageUpperCase(std::string_view name) {
  UpperCaseTable table = AsciiUpperCase();
  if (!IsEightBitCodePage(name)) return table;
  CharsetConverter toWide;
  CharsetConverter fromWide;
  Open(toWide, IconvCodePageName(name), "WCHAR_T");
  Open(fromWide, "WCHAR_T", IconvCodePageName(name));
  for (std::size_t byte = 128; byte < table.size(); ++byte) {
    const char c = static_cast<char>(static_cast<unsigned char>(byte));
    std::string wide;
    if (!ConvertWhole(toWide, std::string_view(&c, 1), wide) || wide.size() != sizeof(wchar_t)) {
      continue;
    }
    std::wstring letter(1, L'\0');
    std::memcpy(&letter[0], wide.data(), sizeof(wchar_t));
    UpperCaseWide(letter);
    std::string upper;
    const std::string_view bytes(reinterpret_cast<const char*>(letter.data()), sizeof(wchar_t));
    if (ConvertWhole(fromWide, bytes, upper) && upper.size() == 1) table[byte] = upper[0];
  }
  return table;
}

Utf8Reading ConvertUtf8IntoCodePage(std::string_view name, std::string_view text,
                                    std::string& out) {
  CharsetConverter check;
  CharsetConverter into;
  Open(check, "UTF-8", "WCHAR_T");
  Open(into, "UTF-8", IconvCodePageName(name));
  std::string wide;
  if (!ConvertWhole(check, text, wide)) return Utf8Reading::kNotUtf8;
  out.clear();
  return ConvertWhole(into, text, out) ? Utf8Reading::kConverted : Utf8Reading::kNotInCodePage;
}

void AppendUtf8(CodePage& codePage, std::string_view text, std::string& out) {
  if (IsAscii(text)) {
    out.append(text);
  } else {
    ConvertText(codePage.toUtf8, text, out);
  }
}

void AppendUtf8ByIconv(CodePage& codePage, std::string_view text, std::string& out) {
  ConvertText(codePage.toUtf8, text, out);
}

void FoldedText(CodePage& codePage, std::string_view text, std::wstring& folded) {
  std::string wide;
  ConvertText(codePage.toWide, text, wide);
  folded.resize(wide.size() / sizeof(wchar_t));
  if (!folded.empty()) std::memcpy(&folded[0], wide.data(), folded.size() * sizeof(wchar_t));
  LowerCaseWide(folded);
}
