// The test console with COM7 on a tty, opened as a person opens it: the port picked from the
// list, then Open. When the holder goes the port is closed, the window destroyed and the
// device map back to its defaults, whichever way the test left.
#pragma once

#include <string>

#include "console/shell/console_dlg.h"
#include "console/shell/console_resource.h"
#include "device/device_api.h"
#include "testing/pty_test_support.h"

namespace qb {

class CConsoleOnTty {
 public:
  explicit CConsoleOnTty(const std::string& strTtyPath) : m_com7(strTtyPath) {
    m_dlg.Create();
    m_dlg.SelectItem(IDC_COM_PORT, CTtyAsCom7::kConsoleListItem);
    m_dlg.Click(IDC_OPEN_PORT);
  }
  ~CConsoleOnTty() {
    if (IsOpen()) m_dlg.Click(IDC_CLOSE_PORT);
    m_dlg.Destroy();
  }
  CConsoleOnTty(const CConsoleOnTty&) = delete;
  CConsoleOnTty& operator=(const CConsoleOnTty&) = delete;

  bool IsOpen() const { return m_dlg.m_hComPort != kInvalidHandle; }
  CConsoleDlg& Dlg() { return m_dlg; }

 private:
  CTtyAsCom7 m_com7;
  CConsoleDlg m_dlg;
};

}  // namespace qb
