#include "device/posix/tty_finder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <system_error>
#include <tuple>

#include "base/outside_file.h"

namespace qb {
namespace {

namespace fs = std::filesystem;

// sysfs attributes are short; a longer one is cut here.
constexpr size_t kMaxAttributeBytes = 256;
// A machine has a few hundred ttys at most; a tree with more entries is not looked at further.
constexpr size_t kMaxEntries = 4096;

// The attribute's first line, printable ASCII only (it is shown and written to files). An
// attribute that is there but is no regular file or cannot be read (a fake tree may hold
// anything) gives nothing, and the first such is noted in *pProblem.
std::string ReadAttribute(const fs::path& path, std::string* pProblem) {
  std::string text;
  const OutsideFileError error = ReadOutsideFile(path.string(), kMaxAttributeBytes, &text);
  if (error != OutsideFileError::kNone && error != OutsideFileError::kTooLarge) {
    if (error != OutsideFileError::kMissing && pProblem->empty()) {
      *pProblem = path.string() + ": " + DescribeOutsideFileError(error);
    }
    return {};
  }
  std::string r;
  for (char c : text) {
    if (c == '\n' || c == '\0') break;
    if (c >= 0x20 && c < 0x7F) r += c;
  }
  while (!r.empty() && r.back() == ' ') r.pop_back();
  return r;
}

bool ReadHex16(const fs::path& path, uint16_t* pValue, std::string* pProblem) {
  std::string text = ReadAttribute(path, pProblem);
  if (text.empty() || text.size() > 4) return false;
  char* pEnd = nullptr;
  unsigned long n = std::strtoul(text.c_str(), &pEnd, 16);
  if (*pEnd != '\0') return false;
  *pValue = static_cast<uint16_t>(n);
  return true;
}

// Keeps an identity to one word of plain characters (it is a key in the state file).
std::string IdentityWord(const std::string& s) {
  std::string r;
  for (char c : s) {
    bool bPlain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '_' || c == '.' || c == ':';
    r += bPlain ? c : '_';
  }
  return r;
}

// "ttyUSB10" -> ("ttyUSB", 10), so that ttyUSB10 sorts after ttyUSB9.
std::tuple<bool, std::string, unsigned long> SortKey(const FoundTty& tty) {
  size_t nDigits = tty.strTty.find_last_not_of("0123456789") + 1;
  unsigned long n =
      nDigits < tty.strTty.size() ? std::strtoul(&tty.strTty[nDigits], nullptr, 10) : 0;
  return {!tty.IsAdapter(), tty.strTty.substr(0, nDigits), n};
}

struct UsbPlace {
  fs::path usbDevice;        // the directory with idVendor
  std::string strInterface;  // bInterfaceNumber of the interface on the way, or empty
  std::string strPort;       // the usb-serial port number on the way, or empty
  std::string strProblem;    // an attribute on the way that could not be read
};

// Walks up from the tty's hardware to the USB device, if there is one below the sysfs root.
bool FindUsbDevice(const fs::path& hardware, const fs::path& sysRoot, UsbPlace* pPlace) {
  std::error_code ec;
  for (fs::path p = hardware; !p.empty() && p != sysRoot && p != p.root_path();
       p = p.parent_path()) {
    if (pPlace->strInterface.empty() && fs::exists(p / "bInterfaceNumber", ec)) {
      pPlace->strInterface = ReadAttribute(p / "bInterfaceNumber", &pPlace->strProblem);
    }
    if (pPlace->strPort.empty() && fs::exists(p / "port_number", ec)) {
      pPlace->strPort = ReadAttribute(p / "port_number", &pPlace->strProblem);
    }
    if (fs::exists(p / "idVendor", ec) && fs::exists(p / "idProduct", ec)) {
      pPlace->usbDevice = p;
      return true;
    }
  }
  return false;
}

// tty name -> stable link in /dev/serial/by-id.
std::map<std::string, std::string> ByIdLinks(const fs::path& devRoot) {
  std::map<std::string, std::string> links;
  std::error_code ec;
  fs::path byId = devRoot / "serial" / "by-id";
  fs::directory_iterator it(byId, ec);
  size_t nSeen = 0;
  for (; !ec && it != fs::directory_iterator() && nSeen < kMaxEntries; it.increment(ec), ++nSeen) {
    std::error_code ecLink;
    fs::path target = fs::canonical(it->path(), ecLink);
    if (ecLink || target.parent_path() != fs::canonical(devRoot, ecLink)) continue;
    links.emplace(target.filename().string(), it->path().string());
  }
  return links;
}

}  // namespace

TtyRoots DefaultTtyRoots() {
  TtyRoots roots;
  if (const char* p = std::getenv("QB7140_SYSFS_ROOT"); p != nullptr && p[0] == '/') {
    roots.strSysfs = p;
  }
  if (const char* p = std::getenv("QB7140_DEV_ROOT"); p != nullptr && p[0] == '/') {
    roots.strDev = p;
  }
  return roots;
}

std::vector<FoundTty> FindTtys(const TtyRoots& roots) {
  std::vector<FoundTty> ttys;
  std::error_code ec;
  fs::path sysRoot = fs::canonical(roots.strSysfs, ec);
  if (ec) return ttys;
  std::map<std::string, std::string> links = ByIdLinks(roots.strDev);

  fs::directory_iterator it(sysRoot / "class" / "tty", ec);
  size_t nSeen = 0;
  for (; !ec && it != fs::directory_iterator() && nSeen < kMaxEntries; it.increment(ec), ++nSeen) {
    std::error_code ecEntry;
    fs::path hardware = fs::canonical(it->path() / "device", ecEntry);
    if (ecEntry) continue;  // a virtual tty: no hardware behind it
    FoundTty tty;
    tty.strTty = it->path().filename().string();
    tty.strDevPath = (fs::path(roots.strDev) / tty.strTty).string();
    if (auto link = links.find(tty.strTty); link != links.end()) tty.strByIdPath = link->second;
    UsbPlace place;
    if (FindUsbDevice(hardware, sysRoot, &place)) {
      std::string& strProblem = place.strProblem;
      const bool bIds = ReadHex16(place.usbDevice / "idVendor", &tty.nVendorId, &strProblem) &&
                        ReadHex16(place.usbDevice / "idProduct", &tty.nProductId, &strProblem);
      if (bIds || !strProblem.empty()) {
        tty.kind = tty.strTty.compare(0, 6, "ttyACM") == 0 ? TtyKind::kUsbAcm : TtyKind::kUsbSerial;
        tty.strUsbPath = IdentityWord(place.usbDevice.filename().string());
      }
      if (bIds) {
        tty.strManufacturer = ReadAttribute(place.usbDevice / "manufacturer", &strProblem);
        tty.strProduct = ReadAttribute(place.usbDevice / "product", &strProblem);
        tty.strSerial = ReadAttribute(place.usbDevice / "serial", &strProblem);
      }
      // An adapter only partly read has no identity: a name given to it might be another's.
      if (bIds && strProblem.empty()) {
        char ids[16];
        std::snprintf(ids, sizeof ids, "%04x-%04x", tty.nVendorId, tty.nProductId);
        // Without a serial number only the USB port it is plugged into tells adapters apart.
        std::string where = tty.strSerial.empty() ? "at-" + tty.strUsbPath : tty.strSerial;
        tty.strIdentity = IdentityWord("usb-" + std::string(ids) + "-" + where);
        if (!place.strInterface.empty()) {
          tty.strIdentity += "-if" + IdentityWord(place.strInterface);
        }
        if (!place.strPort.empty() && place.strPort != "0") {
          tty.strIdentity += "-port" + IdentityWord(place.strPort);
        }
      }
      tty.strProblem = std::move(strProblem);
    }
    ttys.push_back(std::move(tty));
  }
  std::sort(ttys.begin(), ttys.end(),
            [](const FoundTty& a, const FoundTty& b) { return SortKey(a) < SortKey(b); });
  return ttys;
}

}  // namespace qb
