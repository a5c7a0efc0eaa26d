/*
 * Carries device failures from backends to whoever listens. Each thread keeps its own reason for
 * the last failing backend call, set and read like an error code. ReportDeviceFailure hands a full
 * record to the innermost collector on the calling thread if one lives; otherwise it stores the
 * record as the last failure and calls every failure listener outside the lock. Success reports go
 * to separate listeners and return at once when their atomic count is zero. Failure and success
 * listeners share one id counter.
 */
#include "device/device_failure.h"

#include <atomic>
#include <map>
#include <mutex>

namespace qb {
namespace {

struct ThreadReason {
  std::optional<std::string> strReason;
  bool bGone = false;
};

// Thread-local, so one thread's reason never overwrites another's.
thread_local ThreadReason t_reason;
// Top of a per-thread stack of collectors; each collector remembers the one it replaced.
thread_local CDeviceFailureCollector* t_pCollector = nullptr;

struct Listeners {
  std::mutex mutex;
  std::map<int, DeviceFailureListener> listeners;
  std::map<int, DeviceSuccessListener> successListeners;
  // Mirrors successListeners.size(); it is written under the mutex and read without it.
  std::atomic<size_t> nSuccessListeners{0};
  int nNextId = 1;
  // The most recent failure reported with no collector active.
  std::optional<DeviceFailure> last;
};

Listeners& GetListeners() {
  static Listeners* p = new Listeners();  // never destroyed: device threads may still report
  return *p;
}

}  // namespace

const char* DescribeOperation(DeviceOperation operation) {
  switch (operation) {
    case DeviceOperation::kOpen:
      return "cannot open";
    case DeviceOperation::kGetSettings:
      return "cannot read the settings";
    case DeviceOperation::kSetSettings:
      return "cannot change the settings";
    case DeviceOperation::kRead:
      return "cannot read";
    case DeviceOperation::kWrite:
      return "cannot write";
    case DeviceOperation::kRequest:
      return "bridge request failed";
    case DeviceOperation::kWait:
      return "line events stopped";
    case DeviceOperation::kFind:
      return "not found";
  }
  // Reached only for a value outside the enumerators, such as a cast integer.
  return "failed";
}

// For example, name "COM4", target "/dev/ttyUSB0", kRead and reason "x" give "COM4 (/dev/ttyUSB0):
// cannot read: x". An empty name becomes "device", and an empty target drops the parentheses.
std::string FormatDeviceFailure(const DeviceFailure& failure) {
  std::string s = failure.strName.empty() ? std::string("device") : failure.strName;
  if (!failure.strTarget.empty()) s += " (" + failure.strTarget + ")";
  return s + ": " + DescribeOperation(failure.operation) + ": " + failure.strReason;
}

void SetDeviceErrorReason(std::string strReason, bool bGone) {
  t_reason.strReason = std::move(strReason);
  t_reason.bGone = bGone;
}

void ClearDeviceErrorReason() {
  t_reason = ThreadReason{};
}

std::optional<std::string> GetDeviceErrorReason() {
  return t_reason.strReason;
}

bool IsDeviceErrorGone() {
  return t_reason.bGone;
}

void ReportDeviceFailure(const DeviceFailure& failure) {
  // A collected failure reaches neither the listeners nor the last failure.
  if (t_pCollector != nullptr) {
    t_pCollector->m_failures.push_back(failure);
    return;
  }
  Listeners& l = GetListeners();
  // Listeners are copied under the lock and called after it is released. A listener may therefore
  // add or remove listeners without deadlock, and one removed meanwhile may still get this call.
  std::vector<DeviceFailureListener> listeners;
  {
    std::lock_guard lock(l.mutex);
    l.last = failure;
    for (const auto& [nId, listener] : l.listeners) listeners.push_back(listener);
  }
  for (const DeviceFailureListener& listener : listeners) listener(failure);
}

void ReportFileFailure(const std::string& strPath, std::string strReason) {
  DeviceFailure failure;
  failure.strName = strPath;
  // A file has no target, so this reads "PATH: cannot read: REASON".
  failure.operation = DeviceOperation::kRead;
  failure.strReason = std::move(strReason);
  ReportDeviceFailure(failure);
}

std::optional<DeviceFailure> GetLastDeviceFailure() {
  Listeners& l = GetListeners();
  std::lock_guard lock(l.mutex);
  return l.last;
}

void ClearLastDeviceFailure() {
  Listeners& l = GetListeners();
  std::lock_guard lock(l.mutex);
  l.last.reset();
}

int AddDeviceFailureListener(DeviceFailureListener listener) {
  Listeners& l = GetListeners();
  std::lock_guard lock(l.mutex);
  int nId = l.nNextId++;
  l.listeners.emplace(nId, std::move(listener));
  return nId;
}

void RemoveDeviceFailureListener(int nId) {
  Listeners& l = GetListeners();
  std::lock_guard lock(l.mutex);
  l.listeners.erase(nId);
}

void ReportDeviceSuccess(const std::string& strName, DeviceOperation operation) {
  Listeners& l = GetListeners();
  // Relaxed load: a listener being added concurrently may miss a report already in flight.
  if (l.nSuccessListeners.load(std::memory_order_relaxed) == 0) return;
  std::vector<DeviceSuccessListener> listeners;
  {
    std::lock_guard lock(l.mutex);
    for (const auto& [nId, listener] : l.successListeners) listeners.push_back(listener);
  }
  for (const DeviceSuccessListener& listener : listeners) listener(strName, operation);
}

int AddDeviceSuccessListener(DeviceSuccessListener listener) {
  Listeners& l = GetListeners();
  std::lock_guard lock(l.mutex);
  int nId = l.nNextId++;
  l.successListeners.emplace(nId, std::move(listener));
  l.nSuccessListeners.store(l.successListeners.size());
  return nId;
}

void RemoveDeviceSuccessListener(int nId) {
  Listeners& l = GetListeners();
  std::lock_guard lock(l.mutex);
  l.successListeners.erase(nId);
  l.nSuccessListeners.store(l.successListeners.size());
}

bool HasDeviceSuccessListeners() {
  return GetListeners().nSuccessListeners.load(std::memory_order_relaxed) != 0;
}

int EchoDeviceFailures(const std::string& strProgram, std::FILE* pStream) {
  // The stream pointer is captured and must stay open while the listener is registered. The flush
  // makes each line appear at once.
  return AddDeviceFailureListener([strProgram, pStream](const DeviceFailure& failure) {
    std::string strLine = strProgram + ": " + FormatDeviceFailure(failure) + "\n";
    std::fputs(strLine.c_str(), pStream);
    std::fflush(pStream);
  });
}

// The destructor restores m_pOuter, so collectors must end on their own thread, in reverse order
// of creation.
CDeviceFailureCollector::CDeviceFailureCollector() : m_pOuter(t_pCollector) {
  t_pCollector = this;
}

CDeviceFailureCollector::~CDeviceFailureCollector() {
  t_pCollector = m_pOuter;
}

}  // namespace qb
