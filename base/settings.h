// The few things the windows remember between runs, in one small INI file of the user's:
// $XDG_CONFIG_HOME/qb7140/settings.ini. It is read like every file from outside (outside_file.h):
// a file that is missing gives the defaults; one that is not a small regular text file, a line
// the reader does not know and a value it cannot take are reported, and the defaults stand for
// them. Writing replaces the file whole, through a temporary file in the same folder.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qb {

// "[console]" / "reopen-when-back = yes": whether the console reopens a port whose device
// went away once it is back.
inline constexpr std::string_view kSettingsConsole = "console";
inline constexpr std::string_view kSettingReopenWhenBack = "reopen-when-back";
// "[console]" / "time-stamps = yes": whether the console's panes show each line's time.
inline constexpr std::string_view kSettingTimeStamps = "time-stamps";

class CSettings {
 public:
  // ConfigDir()/settings.ini.
  static std::string DefaultPath();

  // Reads strPath; what cannot be taken goes to Warnings() as "PATH:LINE: TEXT".
  static CSettings Load(const std::string& strPath);
  static CSettings FromText(std::string_view text, const std::string& strPath);

  // The value of section/key: "yes"/"no" (also "true"/"false", "on"/"off", "1"/"0"), else
  // bDefault. A value of another kind was reported when the file was read.
  bool GetBool(std::string_view section, std::string_view key, bool bDefault) const;
  void SetBool(std::string_view section, std::string_view key, bool bValue);

  // Writes every setting to strPath; false, with *pReason set, when that fails.
  bool Save(const std::string& strPath, std::string* pReason) const;
  std::string ToText() const;

  const std::vector<std::string>& Warnings() const { return m_warnings; }

 private:
  std::map<std::string, std::map<std::string, std::string>> m_values;  // lower-case names
  std::vector<std::string> m_warnings;
};

}  // namespace qb
