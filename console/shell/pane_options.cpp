// The pane menu's remembered choices and the live log: "Time Stamps", "Log to File..." (and
// the settings file that "Reopen When Back" shares with them).
#include <cstdio>

#include "base/settings.h"
#include "console/shell/console_dlg.h"

namespace qb {

void CConsoleDlg::LoadSettings() {
  const CSettings settings = CSettings::Load(CSettings::DefaultPath());
  for (const std::string& strWarning : settings.Warnings()) {
    std::fprintf(stderr, "%s: %s\n", GetAppName().c_str(), strWarning.c_str());
  }
  LoadReopenWhenBack(settings);
  ShowPaneTimeStamps(settings.GetBool(kSettingsConsole, kSettingTimeStamps, false));
}

void CConsoleDlg::RememberSetting(std::string_view key, bool bValue, std::string_view strWhat) {
  // Read afresh: another console may have changed another choice meanwhile.
  CSettings settings = CSettings::Load(CSettings::DefaultPath());
  settings.SetBool(kSettingsConsole, key, bValue);
  std::string strReason;
  if (!settings.Save(CSettings::DefaultPath(), &strReason)) {
    std::fprintf(stderr, "%s: cannot remember %.*s: %s\n", GetAppName().c_str(),
                 static_cast<int>(strWhat.size()), strWhat.data(), strReason.c_str());
  }
}

void CConsoleDlg::OnTimeStamps() {
  ShowPaneTimeStamps(!PaneTimeStampsShown());
  RememberSetting(kSettingTimeStamps, PaneTimeStampsShown(), "Time Stamps");
}

void CConsoleDlg::OnLogToFile() {
  if (!PaneLogPath().empty()) {
    StopPaneLog();
    return;
  }
  ChooseAndStartPaneLog("test.log");
}

}  // namespace qb
