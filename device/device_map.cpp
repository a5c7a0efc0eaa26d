#include "device/device_map.h"

#include <algorithm>
#include <cctype>

#include "base/outside_file.h"
#include "base/profile.h"
#include "base/text.h"
#include "device/device_backend.h"

namespace qb {
namespace {

// The line without its comment: ';' or '#' at its start or after white space.
std::string_view StripComment(std::string_view line) {
  for (size_t i = 0; i < line.size(); ++i) {
    if ((line[i] == ';' || line[i] == '#') && (i == 0 || IsBlankChar(line[i - 1]))) {
      return line.substr(0, i);
    }
  }
  return line;
}

std::string_view Unquote(std::string_view value) {
  if (value.size() >= 2 && ((value.front() == '"' && value.back() == '"') ||
                            (value.front() == '\'' && value.back() == '\''))) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool HasUtf16Bom(std::string_view text) {
  return text.substr(0, 2) == "\xFF\xFE" || text.substr(0, 2) == "\xFE\xFF";
}

bool HasControlChar(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c < 0x20 || c == 0x7F;
  });
}

// What the reader shows of a user's text in a warning: printable ASCII, bounded.
std::string Shown(std::string_view s) {
  constexpr size_t kMaxShown = 60;
  std::string r;
  for (unsigned char c : s.substr(0, kMaxShown)) {
    r += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
  }
  if (s.size() > kMaxShown) r += "...";
  return r;
}

}  // namespace

std::string NormalizeDeviceName(std::string_view strName) {
  // One optional prefix, and a name never starts with another: stored names and names looked
  // up go through this one rule, so every entry is reached by its own name.
  constexpr std::string_view kPrefix = "\\\\.\\";
  if (strName.substr(0, kPrefix.size()) == kPrefix) strName.remove_prefix(kPrefix.size());
  if (strName.substr(0, kPrefix.size()) == kPrefix) return {};
  std::string r(strName);
  std::transform(r.begin(), r.end(), r.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return r;
}

std::optional<Family> ParseFamily(std::string_view value) {
  if (AsciiLower(value) == "nt") return Family::kNt;
  if (AsciiLower(value) == "9x") return Family::k9x;
  return std::nullopt;
}

CDeviceMap CDeviceMap::Defaults() {
  CDeviceMap map;
  map.Set("COM3", "emulated");
  map.Set("USBCOM-1", "emulated:COM3");
  return map;
}

CDeviceMap CDeviceMap::FromFile(const std::string& strPath, std::string* pWhyDefaults) {
  if (pWhyDefaults != nullptr) pWhyDefaults->clear();
  std::string text;
  const OutsideFileError error = ReadOutsideFile(strPath, kMaxProfileBytes, &text);
  if (error == OutsideFileError::kNone) return FromText(text);
  CDeviceMap map = Defaults();
  if (error != OutsideFileError::kMissing) {
    std::string strWhy = std::string(DescribeOutsideFileError(error)) +
                         "; using the built-in devices COM3 and USBCOM-1";
    if (pWhyDefaults != nullptr) *pWhyDefaults = strPath + ": " + strWhy;
    map.AddWarning(0, std::move(strWhy));
  }
  return map;
}

CDeviceMap CDeviceMap::FromText(std::string_view text) {
  enum class Section { kNone, kDevices, kPlatform, kUnknown };
  CDeviceMap map;
  // Editors that save with a byte-order mark are common: the mark is no part of the first line.
  // A file that is not UTF-8 is still read byte by byte (a tty's path need not be text).
  std::string decoded;
  if (text.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
    text.remove_prefix(kUtf8Bom.size());
  } else if (HasUtf16Bom(text) && DecodeTextFile(text, &decoded)) {
    text = decoded;
  }
  Section section = Section::kNone;
  size_t pos = 0;
  for (int nLine = 1; pos <= text.size(); ++nLine) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = TrimBlanks(StripComment(text.substr(pos, end - pos)));
    pos = end + 1;
    if (line.empty()) continue;
    if (line.front() == '[') {
      if (line.back() != ']') {
        map.AddWarning(nLine, "a section line ends with ']': " + Shown(line));
        section = Section::kUnknown;
        continue;
      }
      std::string name = AsciiLower(TrimBlanks(line.substr(1, line.size() - 2)));
      if (name == "devices") {
        section = Section::kDevices;
      } else if (name == "platform") {
        section = Section::kPlatform;
      } else {
        map.AddWarning(nLine, "unknown section " + Shown(line) + "; its lines are ignored");
        section = Section::kUnknown;
      }
      continue;
    }
    if (section == Section::kUnknown) continue;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      map.AddWarning(nLine, "not a NAME = VALUE line: " + Shown(line));
      continue;
    }
    std::string_view key = TrimBlanks(line.substr(0, eq));
    std::string_view value = Unquote(TrimBlanks(line.substr(eq + 1)));
    if (section == Section::kNone) {
      map.AddWarning(nLine, "a line before [devices] or [platform]: " + Shown(line));
    } else if (section == Section::kPlatform) {
      if (AsciiLower(key) != "family") {
        map.AddWarning(nLine, "unknown key " + Shown(key) + " in [platform]");
      } else if (const std::optional<Family> family = ParseFamily(value)) {
        map.m_family = *family;
      } else {
        map.AddWarning(nLine, "family is nt or 9x, not " + Shown(value));
      }
    } else {
      std::string name = NormalizeDeviceName(key);
      if (name.empty()) {
        map.AddWarning(nLine, "a device line without a name: " + Shown(line));
      } else if (HasControlChar(name)) {
        // A name nobody can type or see, and a NUL would cut it short wherever it is passed on.
        map.AddWarning(
            nLine, "a device name holds a control character; the line is ignored: " + Shown(line));
      } else if (value.find('\0') != std::string_view::npos) {
        // The path opened would end at the NUL, not where the line shows it.
        map.AddWarning(
            nLine, name + "'s target holds a NUL character; the line is ignored: " + Shown(line));
      } else if (map.m_entries.count(name) != 0) {
        map.AddWarning(nLine, name + " is named again; the first line stays");
      } else {
        // Kept even when unknown: a backend registered for it may still serve it.
        if (!IsKnownTargetForm(value)) {
          map.AddWarning(
              nLine, name + " = " + Shown(value) + ": a target is " + DescribeKnownTargetForms());
        }
        map.m_entries.emplace(name, std::string(value));
      }
    }
  }
  return map;
}

void CDeviceMap::Set(const std::string& strName, const std::string& strTarget) {
  std::string name = NormalizeDeviceName(strName);
  if (!name.empty()) m_entries[name] = strTarget;
}

void CDeviceMap::AddWarning(int nLine, std::string strText) {
  m_warnings.push_back(MapWarning{nLine, std::move(strText)});
}

std::optional<std::string> CDeviceMap::Resolve(std::string_view strName) const {
  auto it = m_entries.find(NormalizeDeviceName(strName));
  if (it == m_entries.end()) return std::nullopt;
  return it->second;
}

std::string CDeviceMap::CanonicalName(std::string_view strName) const {
  std::string name = NormalizeDeviceName(strName);
  return m_entries.count(name) != 0 ? name : std::string();
}

const FoundTty* CDeviceMap::FindTty(std::string_view strTarget) const {
  for (const FoundTty& tty : m_ttys) {
    if (tty.strDevPath == strTarget || (!tty.strByIdPath.empty() && tty.strByIdPath == strTarget)) {
      return &tty;
    }
  }
  return nullptr;
}

}  // namespace qb
