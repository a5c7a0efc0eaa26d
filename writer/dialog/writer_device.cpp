// Finding, opening and closing the bridge device. No handle is held between commands.
#include <string>

#include "device/device_failure.h"
#include "device/port_status.h"
#include "dialog/failure_keeper.h"
#include "driver/bridge_requests.h"
#include "writer/dialog/writer_dlg.h"

namespace qb {
namespace {

constexpr int kLastProbedPort = 10;
// The name the status bar gives the chip a probe looks for.
const char kProbedName[] = "QB-7140";
// The 9x family reaches the bridge driver under a fixed name.
const char kBridgeDriverPath[] = "\\\\.\\USBCOM-1";

}  // namespace

void CWriterDlg::FindDevice() {
  const uint32_t nPlatformId = GetPlatformId();
  if (nPlatformId == kPlatformId9x) {
    m_bWin9x = true;
  } else if (nPlatformId == kPlatformIdNt) {
    m_bWin9x = false;
  } else {
    MessageBox("Cannot detect Windows version", "ERROR", MessageIcon::kError);
  }
  if (m_bWin9x) {
    m_strDevicePath = kBridgeDriverPath;
    m_strFoundStatus = "Bridge driver: " + DescribeDeviceName(m_strDevicePath);
    return;
  }
  // On the NT family the bridge is the first COM port that answers a descriptor request; when
  // none does, the path found last stays.
  DeviceFailure notFound;
  {
    CDeviceFailureCollector misses;  // expected on most names: summed up below
    for (int n = 1; n <= kLastProbedPort; ++n) {
      const std::string strPath = "COM" + std::to_string(n);
      const DeviceHandle h = qb::OpenDeviceHandle(strPath, ShareMode::kShared);
      if (h == kInvalidHandle) continue;
      uint8_t descriptor[kDeviceDescriptorSize] = {};
      const bool bAnswered = BridgeGetDeviceDescriptor(h, descriptor);
      qb::CloseDevice(h);
      if (bAnswered) {
        m_strDevicePath = strPath;
        m_strFoundStatus = "QB-7140 found: " + DescribeDeviceName(strPath);
        if (m_pFailures) m_pFailures->Clear();  // a "not found" of an earlier probe is over
        return;
      }
    }
    notFound.strReason = DescribeProbeMisses(misses.Failures());
  }
  notFound.strName = kProbedName;
  notFound.strTarget = "COM1 to COM" + std::to_string(kLastProbedPort);
  notFound.operation = DeviceOperation::kFind;
  m_strFoundStatus = "No QB-7140 found: " + notFound.strReason;
  ReportDeviceFailure(notFound);
}

bool CWriterDlg::OpenDevice() {
  if (m_hDevice == kInvalidHandle) {
    // No device was ever found: the probe's reason stands; an empty name would only add that
    // "nothing" is not in the device map.
    if (!m_strDevicePath.empty()) {
      m_hDevice = qb::OpenDeviceHandle(m_strDevicePath, ShareMode::kShared);
    }
    if (m_hDevice == kInvalidHandle) {
      MessageBox("No QB-7140 USB-Serial cable found!", "ERROR", MessageIcon::kError);
      return false;
    }
  }
  return true;
}

void CWriterDlg::CloseDevice() {
  qb::CloseDevice(m_hDevice);
  m_hDevice = kInvalidHandle;
}

}  // namespace qb
