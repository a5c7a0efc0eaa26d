/*
 * Reads INI-style profiles into a map from lower-case section names to maps from lower-case key
 * names, where each entry keeps the key as written and its value. Load reads the file through
 * ReadOutsideFile, decodes it with DecodeTextFile and parses the result. Lookup and Section only
 * read that map, and GetProfileString wraps one load and one lookup.
 */
#include "base/profile.h"

#include "base/text.h"

namespace qb {

bool CProfile::Load(const std::string& strPath) {
  return Load(strPath, nullptr);
}

// Both are reset first, so a failed load leaves an empty profile that reports text.
bool CProfile::Load(const std::string& strPath, OutsideFileError* pError) {
  m_sections.clear();
  m_bText = true;
  std::string text;
  const OutsideFileError error = ReadOutsideFile(strPath, kMaxProfileBytes, &text);
  if (pError != nullptr) *pError = error;
  if (error != OutsideFileError::kNone) return false;
  std::string decoded;
  // When decoding fails, decoded still holds the raw bytes, and those are parsed as they are.
  m_bText = DecodeTextFile(text, &decoded);
  Parse(decoded);
  return true;
}

void CProfile::Parse(std::string_view text) {
  m_sections.clear();
  std::map<std::string, Entry>* pSection = nullptr;
  size_t pos = 0;
  // Using "<=" gives one more pass after the last newline, so a final line without one is still
  // read.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = TrimBlanks(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      size_t close = line.find(']');
      // Without a ']' the rest of the line is the name; a section that appears twice adds to the
      // same map.
      std::string_view name = TrimBlanks(
          line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
      pSection = &m_sections[AsciiLower(name)];
      continue;
    }
    if (pSection == nullptr) continue;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = TrimBlanks(line.substr(0, eq));
    std::string_view value = TrimBlanks(line.substr(eq + 1));
    // Quotes are stripped after trimming and only as a matching pair, so "\" a \"" gives " a "
    // with its inner blanks kept.
    if (value.size() >= 2 && ((value.front() == '"' && value.back() == '"') ||
                              (value.front() == '\'' && value.back() == '\''))) {
      value = value.substr(1, value.size() - 2);
    }
    if (key.empty()) continue;
    // emplace leaves an existing key alone, so the first occurrence wins.
    pSection->emplace(AsciiLower(key), Entry{std::string(key), std::string(value)});
  }
}

bool CProfile::Lookup(std::string_view section, std::string_view key, std::string* pValue) const {
  auto s = m_sections.find(AsciiLower(section));
  if (s == m_sections.end()) return false;
  auto k = s->second.find(AsciiLower(key));
  if (k == s->second.end()) return false;
  *pValue = k->second.strValue;
  return true;
}

std::map<std::string, std::string> CProfile::Section(std::string_view section) const {
  std::map<std::string, std::string> r;
  auto s = m_sections.find(AsciiLower(section));
  if (s == m_sections.end()) return r;
  for (const auto& [lower, entry] : s->second) r.emplace(entry.strKey, entry.strValue);
  return r;
}

std::string GetProfileString(const std::string& strPath, std::string_view section,
                             std::string_view key, std::string_view strDefault,
                             size_t nBufferSize) {
  CProfile profile;
  std::string value(strDefault);
  if (profile.Load(strPath)) profile.Lookup(section, key, &value);
  // With 9 bytes, "123456789" keeps "12345678", which leaves room for a terminator; a zero size
  // gives an empty text.
  if (nBufferSize == 0) return {};
  if (value.size() > nBufferSize - 1) value.resize(nBufferSize - 1);
  return value;
}

}  // namespace qb
