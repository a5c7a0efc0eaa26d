// The EEPROM writer: its application object, the main form dialog and the about box. The
// dialog binds the controls to a WriterForm and runs the four EEPROM commands; each command
// finds and opens the bridge device, sends its requests, closes it and reports by message box.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/device_api.h"
#include "dialog/dialog.h"
#include "writer/image/eeprom_image.h"
#include "writer/image/writer_form.h"

namespace qb {

class CFailureKeeper;
struct DeviceFailure;

// "COM4 (/dev/ttyUSB0): REASON; COM1, COM2: not in the device map": why a probe found nothing.
std::string DescribeProbeMisses(const std::vector<DeviceFailure>& failures);

class CWriterDlg : public CDialog {
 public:
  CWriterDlg();
  ~CWriterDlg() override;

  // The texts the data exchange moves and the serial number switch, under the names the
  // commands use.
  WriterFormTexts m_texts;
  std::string& m_strVendorID = m_texts.strVendorID;          // edit 1000
  std::string& m_strProductID = m_texts.strProductID;        // edit 1001
  std::string& m_strReleaseNO = m_texts.strReleaseNO;        // edit 1002
  std::string& m_strSerialNumber = m_texts.strSerialNumber;  // edit 1017

  EepromImage m_lastImage;      // the image of the last write request
  std::string m_strDevicePath;  // the bridge device FindDevice chose; empty until then
  bool m_bWin9x = false;
  DeviceHandle m_hDevice = kInvalidHandle;
  bool& m_bUseSerialNumber = m_texts.bUseSerialNumber;  // mirrors check box 1006
  std::optional<EepromImage> m_readBackImage;  // what the last read-back read; none when it failed

  // Commands.
  void OnReadEeprom();
  void OnWriteEeprom();
  void OnResetEeprom();
  void OnWriterDefault();
  void OnUseSerialNumber();

  // Steps of the commands.
  void FindDevice();
  bool OpenDevice();  // false (after its message) when the command must stop
  void CloseDevice();
  bool CompareEeprom();
  void IncrementSerialNumber();
  // False (after its message, with the form as it was) when the file is not text.
  bool LoadDefaults();

  // The production ledger's steps (nothing without a ledger): the chip's record with its
  // serial before the write (false, after the error box, when the chip must not be written),
  // the write request's and the read-back's outcome, and the next free serial in the form.
  bool OpenLedgerRecord();
  void RecordLedgerWrite(bool bWritten);
  void RecordLedgerReadBack();
  void ShowLedgerSerial();

  // The form: texts from the members, everything else from the controls; ShowForm sets the
  // members (not the edits) and the controls.
  WriterForm GetForm() const;
  void ShowForm(const WriterForm& form);

  std::optional<uint32_t> GetControlTextColor(int nId) const override;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnSysCommand(int nCommand) override;
  const MessageMapEntry* GetMessageMap() const override;
  void OnDestroy() override;
  void OnIdleUpdate() override;  // the status bar

 private:
  void StartStatusBar();
  void StopStatusBar();
  std::string m_strFoundStatus;  // which device the last command found, or why none
  std::unique_ptr<CFailureKeeper> m_pFailures;
};

class CWriterAboutDlg : public CDialog {
 public:
  CWriterAboutDlg();
};

class CWriterApp : public CWinApp {
 public:
  CWriterApp() : CWinApp("Kilnmark") {}
  ~CWriterApp() override;
  bool InitInstance() override;
};

}  // namespace qb
