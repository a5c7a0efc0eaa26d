// Text crosses between the dialogs (UTF-8 std::string) and the toolkit (wxString) here only.
#pragma once

#include <wx/string.h>

#include <string>

namespace qb {

inline wxString FromUtf8(const std::string& s) {
  return wxString::FromUTF8(s.data(), s.size());
}

inline std::string ToUtf8(const wxString& s) {
  const wxScopedCharBuffer utf8 = s.utf8_str();
  return std::string(utf8.data(), utf8.length());
}

}  // namespace qb
