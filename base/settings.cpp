/*
 * Parses a small INI file of yes/no settings. Only the known section and key pairs whose value
 * ParseBool accepts are kept; every other line becomes a "PATH:LINE: TEXT" warning. Values are
 * stored as written under lower-case names and parsed again by GetBool, which falls back to the
 * caller's default. ToText writes them sorted by section and key, and Save puts that text in a
 * temporary file that is then renamed over the target.
 */
#include "base/settings.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "base/outside_file.h"
#include "base/paths.h"
#include "base/text.h"

namespace qb {
namespace {

// A settings file is a handful of lines; anything larger is not one.
constexpr size_t kMaxSettingsBytes = 64 * 1024;

std::string Lower(std::string_view text) {
  std::string s(text);
  // The cast to unsigned char keeps bytes above 0x7F out of the range where tolower's behaviour is
  // undefined.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::optional<bool> ParseBool(std::string_view value) {
  const std::string v = Lower(value);
  if (v == "yes" || v == "true" || v == "on" || v == "1") return true;
  if (v == "no" || v == "false" || v == "off" || v == "0") return false;
  return std::nullopt;
}

// The settings that exist, by section, with the kind of value each takes.
bool IsKnown(std::string_view section, std::string_view key) {
  // FromText passes both names already lower-cased, so a plain comparison is enough here.
  return section == kSettingsConsole &&
         (key == kSettingReopenWhenBack || key == kSettingTimeStamps);
}

// A line as it may be shown in a message: printable ASCII, the rest as \xHH, cut when long.
std::string Shown(std::string_view line) {
  // For example, the bytes 01 FF show as "\x01\xFF", and a line longer than 60 bytes shows its
  // first 60 followed by "...".
  constexpr size_t kMaxShown = 60;
  std::string s = "\"";
  for (size_t i = 0; i < line.size() && i < kMaxShown; ++i) {
    const auto c = static_cast<unsigned char>(line[i]);
    if (c >= 0x20 && c < 0x7F) {
      s += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      s += buf;
    }
  }
  return s + (line.size() > kMaxShown ? "...\"" : "\"");
}

std::string_view WithoutComment(std::string_view line) {
  std::string_view trimmed = TrimBlanks(line);
  // Only whole lines are comments; a ';' that comes after a value stays part of that value.
  if (!trimmed.empty() && (trimmed.front() == ';' || trimmed.front() == '#')) return {};
  return trimmed;
}

}  // namespace

std::string CSettings::DefaultPath() {
  return ConfigDir() + "/settings.ini";
}

CSettings CSettings::Load(const std::string& strPath) {
  std::string text;
  const OutsideFileError error = ReadOutsideFile(strPath, kMaxSettingsBytes, &text);
  if (error == OutsideFileError::kNone) return FromText(text, strPath);
  CSettings settings;
  // A missing file is the normal first run, so it gives the defaults without a warning.
  if (error != OutsideFileError::kMissing) {
    settings.m_warnings.push_back(strPath + ": " + DescribeOutsideFileError(error) +
                                  "; the built-in settings are used");
  }
  return settings;
}

CSettings CSettings::FromText(std::string_view text, const std::string& strPath) {
  CSettings settings;
  auto warn = [&](int nLine, const std::string& strText) {
    settings.m_warnings.push_back(strPath + ":" + std::to_string(nLine) + ": " + strText);
  };
  std::string strSection;
  size_t pos = 0;
  // Lines count from 1; the CR left by CRLF endings is removed with the other blanks in
  // WithoutComment.
  for (int nLine = 1; pos < text.size(); ++nLine) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view raw = text.substr(pos, end - pos);
    pos = end + 1;
    const std::string_view line = WithoutComment(raw);
    if (line.empty()) continue;
    if (line.front() == '[') {
      if (line.back() != ']') {
        warn(nLine, "a section line ends with ']': " + Shown(raw));
        // Clearing the section makes the keys that follow unknown until the next good section
        // line.
        strSection.clear();
        continue;
      }
      strSection = Lower(TrimBlanks(line.substr(1, line.size() - 2)));
      continue;
    }
    const size_t nEquals = line.find('=');
    if (nEquals == std::string_view::npos) {
      warn(nLine, "not a KEY = VALUE line: " + Shown(raw));
      continue;
    }
    const std::string key = Lower(TrimBlanks(line.substr(0, nEquals)));
    const std::string_view value = TrimBlanks(line.substr(nEquals + 1));
    if (!IsKnown(strSection, key)) {
      // A key outside any section is shown alone; otherwise it is shown as "section/key".
      warn(nLine, "unknown setting " + Shown(strSection.empty() ? key : strSection + "/" + key));
      continue;
    }
    if (!ParseBool(value)) {
      warn(nLine, key + " is yes or no, not " + Shown(value));
      continue;
    }
    // The text is kept as written (for example "OFF"), and a later line for the same key replaces
    // it.
    settings.m_values[strSection][key] = std::string(value);
  }
  return settings;
}

bool CSettings::GetBool(std::string_view section, std::string_view key, bool bDefault) const {
  auto itSection = m_values.find(Lower(section));
  if (itSection == m_values.end()) return bDefault;
  auto itKey = itSection->second.find(Lower(key));
  if (itKey == itSection->second.end()) return bDefault;
  return ParseBool(itKey->second).value_or(bDefault);
}

void CSettings::SetBool(std::string_view section, std::string_view key, bool bValue) {
  m_values[Lower(section)][Lower(key)] = bValue ? "yes" : "no";
}

std::string CSettings::ToText() const {
  std::string text = "; Remembered by the QB-7140 bridge tools; written whole on every change.\n";
  for (const auto& [section, keys] : m_values) {
    text += "[" + section + "]\n";
    for (const auto& [key, value] : keys) text += key + " = " + value + "\n";
  }
  return text;
}

bool CSettings::Save(const std::string& strPath, std::string* pReason) const {
  // A slash at position 0 means the file sits in the root folder, which needs no making.
  const size_t nSlash = strPath.rfind('/');
  if (nSlash != std::string::npos && nSlash > 0 && !MakeDirectories(strPath.substr(0, nSlash))) {
    *pReason = "cannot make the folder " + strPath.substr(0, nSlash);
    return false;
  }
  const std::string strTemp = strPath + ".new";
  const std::string text = ToText();
  // O_NOFOLLOW makes the open fail when the temporary name is a symbolic link, and mode 0600 gives
  // access to the owner only.
  const int hFd =
      ::open(strTemp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (hFd < 0) {
    *pReason = strTemp + ": " + std::strerror(errno);
    return false;
  }
  const bool bWritten = ::write(hFd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // errno is saved before close, because close may set it too.
  const int nWriteErrno = errno;
  const bool bClosed = ::close(hFd) == 0;
  // The rename swaps in the new file in one step within the same folder, so a reader finds either
  // the old file or the new one, not a half-written one. On any failure the temporary file is
  // removed.
  if (!bWritten || !bClosed || ::rename(strTemp.c_str(), strPath.c_str()) != 0) {
    *pReason = strPath + ": " + std::strerror(bWritten ? errno : nWriteErrno);
    ::unlink(strTemp.c_str());
    return false;
  }
  return true;
}

}  // namespace qb
