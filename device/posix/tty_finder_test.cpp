/*
 * Tests FindTtys, and the COM naming built on its results, against a throwaway directory tree laid
 * out like sysfs and /dev. CFakeTree builds the tree in a temporary directory; Plug adds a
 * platform UART, a usb-serial adapter or an ACM device with its attributes, device symlink and
 * optional by-id link, and Unplug or UnplugAll take them away. Naming tests run FindTtys, pass the
 * result to AssignComNames with a state file kept beside the fake /dev, and compare the resulting
 * CDeviceMap. A name given in an earlier run survives only through that state file, since the tree
 * itself is rebuilt between runs.
 */
#include "device/posix/tty_finder.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "device/com_names.h"
#include "device/device_description.h"
#include "testing/special_files.h"

namespace qb {
namespace {

namespace fs = std::filesystem;

struct Plugged {
  const char* tty;       // "ttyUSB0", "ttyACM0", "ttyS0"
  const char* usbPort;   // "1-2"; null for a platform UART
  // Plug cuts this at fixed offsets, so it must be four hex digits, one space and four more; a
  // UART may give an empty string because its ids are never read.
  const char* ids;       // "0403 6001"
  const char* serial;    // null: the device has none
  const char* byIdName;  // null: no stable link
};

// A small sysfs and /dev laid out as the kernel and udev lay them out.
class CFakeTree {
 public:
  CFakeTree() {
    std::string strTemplate = ::testing::TempDir() + "tty_tree_XXXXXX";
    // mkdtemp rewrites the XXXXXX in place, which is why the string's own buffer is passed.
    if (::mkdtemp(strTemplate.data()) != nullptr) m_root = strTemplate;
    m_roots.strSysfs = (m_root / "sys").string();
    m_roots.strDev = (m_root / "dev").string();
    // FindTtys skips tty0 because resolving its missing device link fails, which is why the tests
    // find one tty fewer than there are class entries.
    fs::create_directories(m_root / "sys/class/tty/tty0");  // a virtual console: no hardware
    fs::create_directories(m_root / "dev/serial/by-id");
  }
  ~CFakeTree() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(m_root, ec);
  }
  const TtyRoots& Roots() const { return m_roots; }
  std::string Dev() const { return m_roots.strDev; }
  // Every USB device hangs under one host-controller path, so the device directory's name is the
  // port string such as 1-2, which FindTtys puts into identities.
  fs::path UsbDevice(const char* pszPort) const {
    return m_root / "sys/devices/pci0000:00/0000:00:14.0/usb1" / pszPort;
  }

  void Plug(const Plugged& p) {
    fs::path sys = m_root / "sys";
    fs::path hardware;
    if (p.usbPort == nullptr) {
      hardware = sys / "devices/platform/serial8250" / p.tty;
      fs::create_directories(hardware);
    } else {
      fs::path usb = UsbDevice(p.usbPort);
      fs::create_directories(usb);
      std::string ids = p.ids;
      Write(usb / "idVendor", ids.substr(0, 4));
      Write(usb / "idProduct", ids.substr(5, 4));
      Write(usb / "manufacturer", "Maker");
      Write(usb / "product", "Cable");
      if (p.serial != nullptr) Write(usb / "serial", p.serial);
      // The interface directory is named port:config.interface as the kernel names it;
      // bInterfaceNumber 00 gives the -if00 suffix.
      fs::path iface = usb / (std::string(p.usbPort) + ":1.0");
      fs::create_directories(iface);
      Write(iface / "bInterfaceNumber", "00");
      hardware = iface;
      // ACM ttys sit directly on the interface; usb-serial ones get a port device below it, whose
      // port_number of 0 adds no -port suffix to the identity.
      if (std::string(p.tty).rfind("ttyACM", 0) != 0) {  // usb-serial adds a port device
        hardware = iface / p.tty;
        fs::create_directories(hardware);
        Write(hardware / "port_number", "0");
      }
    }
    fs::create_directories(sys / "class/tty" / p.tty);
    // The device link points at the deepest hardware directory, from which FindTtys walks up to
    // the directory holding idVendor and idProduct.
    fs::create_symlink(hardware, sys / "class/tty" / p.tty / "device");
    // An empty file at dev/NAME is all the compared paths need.
    Write(m_root / "dev" / p.tty, "");
    if (p.byIdName != nullptr) {
      // The relative target ../.. resolves into the fake dev directory itself, which ByIdLinks
      // requires of a link's canonical target.
      fs::create_symlink(fs::path("../..") / p.tty, m_root / "dev/serial/by-id" / p.byIdName);
    }
  }

  void Unplug(const char* pszTty) {
    fs::remove_all(m_root / "sys/class/tty" / pszTty);
    fs::remove(m_root / "dev" / pszTty);
  }

  // Only sys and dev are removed; the state file under the root's state directory stays, so a
  // later run can learn names from an earlier one.
  void UnplugAll() {
    fs::remove_all(m_root / "sys");
    fs::remove_all(m_root / "dev");
    fs::create_directories(m_root / "sys/class/tty");
    fs::create_directories(m_root / "dev/serial/by-id");
  }

 private:
  static void Write(const fs::path& path, const std::string& text) {
    // Each attribute gets a trailing newline as sysfs files do; ReadAttribute keeps only the first
    // line.
    std::ofstream(path) << text << '\n';
  }

  fs::path m_root;
  TtyRoots m_roots;
};

// Targets under the fake dev are shown as {dev}/..., so expected lines do not depend on the
// temporary directory.
std::vector<std::string> NamesAndTargets(const CDeviceMap& map, const std::string& strDev) {
  std::vector<std::string> lines;
  for (const auto& [name, target] : map.Entries()) {
    std::string shown = target;
    if (shown.rfind(strDev, 0) == 0) shown = "{dev}" + shown.substr(strDev.size());
    lines.push_back(name + " " + shown);
  }
  return lines;
}

struct TreeCase {
  const char* what;
  std::vector<Plugged> before;  // plugged in, named, then unplugged
  std::vector<Plugged> now;
  std::vector<std::string> expected;
};

TEST(TtyFinderTest, AdaptersGetComNamesOfTheirOwn) {
  const Plugged kFtdiA{"ttyUSB0", "1-1", "0403 6001", "A1", "usb-FTDI_Cable_A1-if00-port0"};
  const Plugged kFtdiB{"ttyUSB1", "1-2", "0403 6001", "B2", "usb-FTDI_Cable_B2-if00-port0"};
  // Units a maker sold with one serial number.
  const Plugged kTwin1{"ttyUSB0", "1-1", "1a86 7523", "0", nullptr};
  const Plugged kTwin2{"ttyUSB1", "1-2", "1a86 7523", "0", nullptr};
  const Plugged kTwin3{"ttyUSB2", "1-3", "1a86 7523", "0", nullptr};
  // The first new name is COM4 in each case. Units sharing one serial are told apart by the USB
  // port they were on, so their names follow the port, and a unit on a port never seen gets a
  // fresh name (COM7) rather than a freed one.
  const TreeCase cases[] = {
      {"one adapter", {}, {kFtdiA}, {"COM4 {dev}/serial/by-id/usb-FTDI_Cable_A1-if00-port0"}},
      {"two of a kind, told apart by serial",
       {},
       {kFtdiB, kFtdiA},
       {"COM4 {dev}/serial/by-id/usb-FTDI_Cable_A1-if00-port0",
        "COM5 {dev}/serial/by-id/usb-FTDI_Cable_B2-if00-port0"}},
      {"an ACM device",
       {},
       {{"ttyACM0", "1-3", "2341 0043", "753", "usb-Maker_Board_753-if00"}},
       {"COM4 {dev}/serial/by-id/usb-Maker_Board_753-if00"}},
      {"a platform UART is never taken", {}, {{"ttyS0", nullptr, "", nullptr, nullptr}}, {}},
      {"no stable link: the tty itself",
       {},
       {{"ttyUSB3", "1-4", "1a86 7523", nullptr, nullptr}},
       {"COM4 {dev}/ttyUSB3"}},
      {"re-plugged as another tty keeps its name",
       {kFtdiB, kFtdiA},
       {{"ttyUSB7", "2-1", "0403 6001", "A1", "usb-FTDI_Cable_A1-if00-port0"}},
       {"COM4 {dev}/serial/by-id/usb-FTDI_Cable_A1-if00-port0"}},
      {"re-plugged without its twin keeps its name",
       {kFtdiA, kFtdiB},
       {{"ttyUSB0", "1-2", "0403 6001", "B2", "usb-FTDI_Cable_B2-if00-port0"}},
       {"COM5 {dev}/serial/by-id/usb-FTDI_Cable_B2-if00-port0"}},
      {"same serial twice: both get names",
       {},
       {{"ttyUSB0", "1-1", "1a86 7523", "0", nullptr},
        {"ttyUSB1", "1-2", "1a86 7523", "0", nullptr}},
       {"COM4 {dev}/ttyUSB0", "COM5 {dev}/ttyUSB1"}},
      {"same serial three times, the first unplugged: the others keep theirs",
       {kTwin1, kTwin2, kTwin3},
       {kTwin2, kTwin3},
       {"COM5 {dev}/ttyUSB1", "COM6 {dev}/ttyUSB2"}},
      {"same serial, a unit on a new port: a new name",
       {kTwin1, kTwin2, kTwin3},
       {{"ttyUSB0", "2-1", "1a86 7523", "0", nullptr}, kTwin3},
       {"COM6 {dev}/ttyUSB2", "COM7 {dev}/ttyUSB0"}},
  };
  for (const TreeCase& c : cases) {
    SCOPED_TRACE(c.what);
    CFakeTree tree;
    // The state file lies outside the fake sys and dev, so UnplugAll leaves it and the second
    // AssignComNames sees what the first remembered.
    std::string strState = tree.Dev() + "/../state/com-names";
    if (!c.before.empty()) {
      for (const Plugged& p : c.before) tree.Plug(p);
      // This map is thrown away; only the state file written by AssignComNames carries its names
      // forward.
      CDeviceMap first;
      AssignComNames(&first, FindTtys(tree.Roots()), strState);
      tree.UnplugAll();
    }
    for (const Plugged& p : c.now) tree.Plug(p);
    CDeviceMap map;
    AssignComNames(&map, FindTtys(tree.Roots()), strState);
    EXPECT_EQ(NamesAndTargets(map, tree.Dev()), c.expected);
  }
}

TEST(TtyFinderTest, ReadsWhatTheUsbDeviceSaysOfItself) {
  CFakeTree tree;
  tree.Plug({"ttyUSB0", "1-1", "0403 6001", "A1", "usb-FTDI_Cable_A1-if00-port0"});
  tree.Plug({"ttyS0", nullptr, "", nullptr, nullptr});
  tree.Plug({"ttyACM0", "1-5", "2341 0043", nullptr, nullptr});
  std::vector<FoundTty> ttys = FindTtys(tree.Roots());
  ASSERT_EQ(ttys.size(), 3u);  // tty0 has no hardware
  EXPECT_EQ(ttys[0].strTty, "ttyACM0");
  EXPECT_EQ(ttys[0].kind, TtyKind::kUsbAcm);
  // No serial, so the identity uses at- and the USB port; an ACM device has no port_number and so
  // no -port part.
  EXPECT_EQ(ttys[0].strIdentity, "usb-2341-0043-at-1-5-if00");
  EXPECT_EQ(ttys[1].strTty, "ttyUSB0");
  EXPECT_EQ(ttys[1].kind, TtyKind::kUsbSerial);
  EXPECT_EQ(ttys[1].nVendorId, 0x0403);
  EXPECT_EQ(ttys[1].nProductId, 0x6001);
  EXPECT_EQ(ttys[1].strManufacturer, "Maker");
  EXPECT_EQ(ttys[1].strProduct, "Cable");
  EXPECT_EQ(ttys[1].strSerial, "A1");
  // port_number 0 adds nothing, so this identity ends at the interface.
  EXPECT_EQ(ttys[1].strIdentity, "usb-0403-6001-A1-if00");
  EXPECT_EQ(ttys[1].strDevPath, tree.Dev() + "/ttyUSB0");
  EXPECT_EQ(ttys[1].strByIdPath, tree.Dev() + "/serial/by-id/usb-FTDI_Cable_A1-if00-port0");
  EXPECT_EQ(ttys[2].strTty, "ttyS0");
  EXPECT_EQ(ttys[2].kind, TtyKind::kPlatformUart);
  EXPECT_TRUE(ttys[2].strIdentity.empty());

  // COM9 is given by hand to the UART, which AssignComNames never names on its own; the USB serial
  // adapter, second in order, gets COM5.
  CDeviceMap map = CDeviceMap::FromText("[devices]\nCOM9 = " + tree.Dev() + "/ttyS0\n");
  AssignComNames(&map, ttys, tree.Dev() + "/../state/com-names");
  DeviceDescription d;
  ASSERT_TRUE(DescribeDevice(map, "COM5", &d));
  EXPECT_EQ(
      FormatDeviceDescription(d),
      "COM5: " + ttys[1].strByIdPath + ", USB serial adapter 0403:6001 Maker Cable, serial A1");
  ASSERT_TRUE(DescribeDevice(map, "COM9", &d));
  EXPECT_EQ(d.strKind, "platform UART");
}

TEST(TtyFinderTest, ANameStaysWithItsUnitAmongUnitsOfOneSerial) {
  const Plugged kTwins[] = {{"ttyUSB0", "1-1", "1a86 7523", "0", nullptr},
                            {"ttyUSB1", "1-2", "1a86 7523", "0", nullptr},
                            {"ttyUSB2", "1-3", "1a86 7523", "0", nullptr}};
  CFakeTree tree;
  const std::string strState = tree.Dev() + "/../state/com-names";
  for (const Plugged& p : kTwins) tree.Plug(p);
  CDeviceMap map;
  AssignComNames(&map, FindTtys(tree.Roots()), strState);
  ASSERT_EQ(
      NamesAndTargets(map, tree.Dev()),
      (std::vector<std::string>{"COM4 {dev}/ttyUSB0", "COM5 {dev}/ttyUSB1", "COM6 {dev}/ttyUSB2"}));

  // The unit on 1-1 goes: COM4 stays its own, and says where it was.
  tree.Unplug("ttyUSB0");
  map = CDeviceMap();
  AssignComNames(&map, FindTtys(tree.Roots()), strState);
  // The absent unit's name resolves to nothing but stays reserved; FindAbsentAdapter matches it
  // regardless of case ("com4") and tells where the unit was last plugged.
  EXPECT_EQ(map.Resolve("COM4"), std::nullopt);
  EXPECT_EQ(map.Resolve("COM5"), tree.Dev() + "/ttyUSB1");
  EXPECT_EQ(map.Resolve("COM6"), tree.Dev() + "/ttyUSB2");
  ASSERT_NE(map.FindAbsentAdapter("com4"), nullptr);
  EXPECT_EQ(*map.FindAbsentAdapter("com4"), "usb-1a86-7523-0-if00, last on USB port 1-1");
  EXPECT_EQ(map.FindAbsentAdapter("COM5"), nullptr);

  // It comes back, now as ttyUSB3: COM4 again.
  tree.Plug({"ttyUSB3", "1-1", "1a86 7523", "0", nullptr});
  map = CDeviceMap();
  AssignComNames(&map, FindTtys(tree.Roots()), strState);
  EXPECT_EQ(map.Resolve("COM4"), tree.Dev() + "/ttyUSB3");
  EXPECT_EQ(map.FindAbsentAdapter("COM4"), nullptr);
}

TEST(TtyFinderTest, NamesRememberedBeforePortsWereKeptStayWithTheirUnits) {
  // Then the first unit of a serial had the plain identity and the others carried their port.
  CFakeTree tree;
  const std::string strState = tree.Dev() + "/../state/com-names";
  fs::create_directories(tree.Dev() + "/../state");
  // An older state file without ports: one unit has the bare identity and another carries -at-1-2;
  // the unit on 1-2 must keep COM8, so the bare identity goes to the unit on 1-1.
  std::ofstream(strState) << "COM7 usb-1a86-7523-0-if00\nCOM8 usb-1a86-7523-0-if00-at-1-2\n";
  tree.Plug({"ttyUSB0", "1-2", "1a86 7523", "0", nullptr});
  tree.Plug({"ttyUSB1", "1-1", "1a86 7523", "0", nullptr});
  CDeviceMap map;
  AssignComNames(&map, FindTtys(tree.Roots()), strState);
  EXPECT_EQ(NamesAndTargets(map, tree.Dev()),
            (std::vector<std::string>{"COM7 {dev}/ttyUSB1", "COM8 {dev}/ttyUSB0"}));
  std::ostringstream text;
  text << std::ifstream(strState).rdbuf();
  // The file is rewritten with the bare identity for both and each unit's port as a third word.
  EXPECT_EQ(text.str(), "COM7 usb-1a86-7523-0-if00 1-1\nCOM8 usb-1a86-7523-0-if00 1-2\n");
}

// sysfs attributes are plain files; in a fake tree one may be a FIFO, which must not stall
// the search, and an adapter whose attributes cannot be read gets no name.
TEST(TtyFinderTest, AnAttributeThatIsNoFileIsNotWaitedOn) {
  const char* attributes[] = {"idVendor", "serial", "1-1:1.0/bInterfaceNumber"};
  for (const char* pszAttribute : attributes) {
    SCOPED_TRACE(pszAttribute);
    CFakeTree tree;
    tree.Plug({"ttyUSB0", "1-1", "0403 6001", "A1", nullptr});
    // The FIFO takes the place of one plugged attribute: the vendor id, the serial, or the
    // interface number found on the walk up.
    const std::string strFifo = (tree.UsbDevice("1-1") / pszAttribute).string();
    fs::remove(strFifo);
    ASSERT_TRUE(qb::testing::MakeSpecialFile(qb::testing::SpecialFile::kFifo, strFifo));
    const std::string strState = tree.Dev() + "/../state/com-names";
    // Run in a child with a time limit of 20000, so a search blocked opening the FIFO fails this
    // test instead of hanging it.
    auto outcome = qb::testing::RunInChildWithin(20000, [&] {
      CDeviceMap map;
      AssignComNames(&map, FindTtys(tree.Roots()), strState);
      std::string s = std::to_string(map.Entries().size()) + " names";
      for (const std::string& line : map.NamingProblems()) s += "\n" + line;
      return s;
    });
    ASSERT_TRUE(outcome.has_value()) << "the search waited on a FIFO";
    // Whichever attribute is unreadable, the adapter gets no identity and so no name, and the
    // problem is reported with the FIFO's path.
    EXPECT_EQ(*outcome, "0 names\nttyUSB0 gets no COM name: " + strFifo + ": not a regular file");
  }
}

TEST(TtyFinderTest, MissingOrOddTreesGiveNothingOrWhatIsSound) {
  // Roots that do not exist: resolving the sysfs root fails and FindTtys returns an empty list.
  TtyRoots missing{"/nonexistent/sys", "/nonexistent/dev"};
  EXPECT_TRUE(FindTtys(missing).empty());

  CFakeTree tree;
  // ReadAttribute drops the control byte but keeps the printable semicolon and space in strSerial;
  // IdentityWord then turns both into underscores.
  tree.Plug({"ttyUSB0", "1-1", "0403 6001", "A\x01;B C", nullptr});
  // A stable link pointing outside /dev is not the tty's.
  fs::create_symlink("/etc/hostname", tree.Dev() + "/serial/by-id/usb-elsewhere");
  // ByIdLinks keeps a link only when its canonical target's parent is the canonical dev root;
  // /etc/hostname is not, so no by-id path is set.
  std::vector<FoundTty> ttys = FindTtys(tree.Roots());
  ASSERT_EQ(ttys.size(), 1u);
  EXPECT_EQ(ttys[0].strSerial, "A;B C");  // control bytes dropped
  EXPECT_EQ(ttys[0].strIdentity, "usb-0403-6001-A_B_C-if00");
  EXPECT_TRUE(ttys[0].strByIdPath.empty());
}

}  // namespace
}  // namespace qb
