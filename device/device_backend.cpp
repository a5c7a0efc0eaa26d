/*
 * Keeps a process-wide list of device backend descriptors behind a mutex and answers lookups from
 * a copy of it. Registration either replaces by prefix in place or appends, and it hands any tty
 * finder to RegisterTtyFinder. Lookups, form checks and descriptions walk the backends in
 * registration order.
 */
#include "device/device_backend.h"

#include <mutex>

#include "device/device_api.h"

namespace qb {
namespace {

struct BackendList {
  std::mutex mutex;
  std::vector<std::shared_ptr<const DeviceBackendDescriptor>> backends;
};

BackendList& GetBackends() {
  static BackendList* p = new BackendList();  // never destroyed: devices may open during exit
  return *p;
}

// Returns a copy taken under the lock, so callers iterate without holding the mutex, and a
// registration meanwhile cannot change the list they walk.
std::vector<std::shared_ptr<const DeviceBackendDescriptor>> AllBackends() {
  BackendList& list = GetBackends();
  std::lock_guard lock(list.mutex);
  return list.backends;
}

}  // namespace

void RegisterDeviceBackend(DeviceBackendDescriptor descriptor) {
  // Copied before the descriptor is moved from.
  TtyFinder finder = descriptor.fnFindTtys;
  auto pDescriptor = std::make_shared<const DeviceBackendDescriptor>(std::move(descriptor));
  {
    BackendList& list = GetBackends();
    std::lock_guard lock(list.mutex);
    bool bReplaced = false;
    // No break: every record with this prefix is replaced where it stands, keeping registration
    // order.
    for (auto& p : list.backends) {
      if (p->strPrefix == pDescriptor->strPrefix) {
        p = pDescriptor;
        bReplaced = true;
      }
    }
    if (!bReplaced) list.backends.push_back(pDescriptor);
  }
  // Done outside the lock, so the finder is registered without holding the backend list's mutex.
  if (finder) RegisterTtyFinder(std::move(finder));
}

std::shared_ptr<const DeviceBackendDescriptor> FindDeviceBackend(std::string_view strTarget) {
  for (auto& p : AllBackends()) {
    // A plain prefix test: "bells" matches a "bell" prefix, and the first registered match wins.
    // substr clamps, so a target shorter than the prefix simply fails to match.
    if (strTarget.substr(0, p->strPrefix.size()) == p->strPrefix) return p;
  }
  return nullptr;
}

bool IsKnownTargetForm(std::string_view strTarget) {
  for (auto& p : AllBackends()) {
    if (p->fnIsTarget && p->fnIsTarget(strTarget)) return true;
  }
  return false;
}

std::string DescribeKnownTargetForms() {
  std::vector<std::string> forms;
  for (auto& p : AllBackends())
    forms.insert(forms.end(), p->targetForms.begin(), p->targetForms.end());
  if (forms.empty()) return "one a device backend serves, and none is registered";
  std::string s = forms.front();
  for (size_t i = 1; i < forms.size(); ++i) {
    // Joins with commas and " or " before the last: {"a","b","c"} gives "a, b or c", and a single
    // form gives just that form.
    s += (i + 1 == forms.size() ? " or " : ", ") + forms[i];
  }
  return s;
}

std::string DescribeTargetKind(const CDeviceMap& map, const std::string& strTarget) {
  std::shared_ptr<const DeviceBackendDescriptor> p = FindDeviceBackend(strTarget);
  std::string strKind = p && p->fnDescribe ? p->fnDescribe(map, strTarget) : std::string();
  // A missing backend, a missing fnDescribe and an empty answer all give the same fallback.
  return strKind.empty() ? "unknown kind of target" : strKind;
}

}  // namespace qb
