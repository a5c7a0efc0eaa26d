// Why a device operation failed, in plain words, with the device it concerned. Backends set
// the reason of the failing call on the calling thread (like an error code); the handle layer
// adds the name, target and operation and hands the record to everyone listening: the
// programs' status bars and each host's standard-error echo.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qb {

enum class DeviceOperation {
  kOpen,
  kGetSettings,
  kSetSettings,
  kRead,
  kWrite,
  kRequest,
  kWait,
  kFind,  // a program looked for its device among several names
};

struct DeviceFailure {
  std::string strName;    // the canonical name ("COM4"), or the name as given when unmapped
  std::string strTarget;  // what the map sends it to ("/dev/ttyUSB0"); empty when unmapped
  DeviceOperation operation = DeviceOperation::kOpen;
  std::string strReason;   // plain words, with the fix where one is known
  bool bGone = false;      // the device went away (hang-up, unplugged)
  bool bNotInMap = false;  // the name is not in the device map
};

// "COM4 (/dev/ttyUSB0): cannot open: permission denied: ...".
std::string FormatDeviceFailure(const DeviceFailure& failure);
// "cannot open", "cannot change the settings", ...
const char* DescribeOperation(DeviceOperation operation);

// The calling thread's reason for the backend call that just failed. bGone marks a device
// that has gone away, which is said once per handle.
void SetDeviceErrorReason(std::string strReason, bool bGone = false);
void ClearDeviceErrorReason();
// The reason set since the last clear, if any.
std::optional<std::string> GetDeviceErrorReason();
bool IsDeviceErrorGone();

// Hands a failure to the listeners (or to the calling thread's collector) and keeps it as the
// last one.
void ReportDeviceFailure(const DeviceFailure& failure);
// A file the programs take from outside (the data file, the defaults file) that could not be
// read goes the same way, named by its path: "/home/u/DATA.TXT: cannot read: REASON".
void ReportFileFailure(const std::string& strPath, std::string strReason);
std::optional<DeviceFailure> GetLastDeviceFailure();
void ClearLastDeviceFailure();

// Listeners run on the thread that failed; they must not call back into device operations.
using DeviceFailureListener = std::function<void(const DeviceFailure&)>;
int AddDeviceFailureListener(DeviceFailureListener listener);
void RemoveDeviceFailureListener(int nId);

// An operation on the device strName (canonical) succeeded: a failure kept for the same
// operation on it, or any failure of it after a successful open, is out of date. Cheap when
// nobody listens. Listeners run on the thread that succeeded and must not call back into
// device operations.
void ReportDeviceSuccess(const std::string& strName, DeviceOperation operation);
using DeviceSuccessListener =
    std::function<void(const std::string& strName, DeviceOperation operation)>;
int AddDeviceSuccessListener(DeviceSuccessListener listener);
void RemoveDeviceSuccessListener(int nId);
bool HasDeviceSuccessListeners();

// Prints every failure as "PROGRAM: TEXT" on pStream (standard error for the programs).
// Returns the listener's id.
int EchoDeviceFailures(const std::string& strProgram, std::FILE* pStream = stderr);

// While one lives, failures on the creating thread are gathered here instead of being
// reported: for probes whose misses are expected and summed up by the caller.
class CDeviceFailureCollector {
 public:
  CDeviceFailureCollector();
  ~CDeviceFailureCollector();
  CDeviceFailureCollector(const CDeviceFailureCollector&) = delete;
  CDeviceFailureCollector& operator=(const CDeviceFailureCollector&) = delete;
  const std::vector<DeviceFailure>& Failures() const { return m_failures; }

 private:
  friend void ReportDeviceFailure(const DeviceFailure& failure);
  CDeviceFailureCollector* m_pOuter;
  std::vector<DeviceFailure> m_failures;
};

}  // namespace qb
