#include "platform/com_names.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace qb {
namespace {

FoundTty Adapter(const std::string& strTty, const std::string& strIdentity) {
  FoundTty tty;
  tty.strTty = strTty;
  tty.strDevPath = "/dev/" + strTty;
  tty.kind = TtyKind::kUsbSerial;
  tty.strIdentity = strIdentity;
  return tty;
}

class ComNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string strTemplate = ::testing::TempDir() + "com_names_XXXXXX";
    ASSERT_NE(::mkdtemp(strTemplate.data()), nullptr);
    m_strDir = strTemplate;
    m_strState = m_strDir + "/state/com-names";
  }
  void TearDown() override { std::filesystem::remove_all(m_strDir); }

  CDeviceMap Assign(const std::string& strMapText, std::vector<FoundTty> ttys) {
    CDeviceMap map = CDeviceMap::FromText(strMapText);
    AssignComNames(&map, std::move(ttys), m_strState);
    return map;
  }
  std::string StateText() const {
    std::ifstream in(m_strState);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string m_strDir;
  std::string m_strState;
};

TEST_F(ComNamesTest, NumbersStartAfterTheMapAndTheEmulatedChip) {
  CDeviceMap map = Assign("[devices]\nCOM3 = emulated\nCOM4 = /dev/ttyS0\nCOM6 = emulated\n",
                          {Adapter("ttyUSB0", "id-a"), Adapter("ttyUSB1", "id-b")});
  EXPECT_EQ(map.Resolve("COM5"), "/dev/ttyUSB0");
  EXPECT_EQ(map.Resolve("COM7"), "/dev/ttyUSB1");
  EXPECT_EQ(map.Resolve("COM4"), "/dev/ttyS0");
  EXPECT_EQ(StateText(), "COM5 id-a\nCOM7 id-b\n");
  // COM3 is the emulated chip's even when the map does not name it.
  CDeviceMap empty = Assign("[devices]\n", {Adapter("ttyUSB0", "id-c")});
  EXPECT_EQ(empty.Resolve("COM3"), std::nullopt);
  EXPECT_EQ(empty.Resolve("COM4"), "/dev/ttyUSB0");
  CDeviceMap more = Assign("[devices]\n", {Adapter("ttyUSB1", "id-d")});
  EXPECT_EQ(more.Resolve("COM6"), "/dev/ttyUSB1");  // COM4, COM5 and COM7 stay remembered
}

TEST_F(ComNamesTest, AnAdapterKeepsItsNameWhilePluggedOutAndIn) {
  Assign("", {Adapter("ttyUSB0", "id-a"), Adapter("ttyUSB1", "id-b")});
  // Only b is plugged in, now as ttyUSB0: it keeps COM5, and a newcomer does not take COM4.
  CDeviceMap map = Assign("", {Adapter("ttyUSB0", "id-b"), Adapter("ttyUSB1", "id-c")});
  EXPECT_EQ(map.Resolve("COM5"), "/dev/ttyUSB0");
  EXPECT_EQ(map.Resolve("COM6"), "/dev/ttyUSB1");
  EXPECT_EQ(map.Resolve("COM4"), std::nullopt);
  // a comes back: COM4 again.
  map = Assign("", {Adapter("ttyUSB2", "id-a")});
  EXPECT_EQ(map.Resolve("COM4"), "/dev/ttyUSB2");
}

TEST_F(ComNamesTest, TheMapWins) {
  Assign("", {Adapter("ttyUSB0", "id-a")});  // a remembered as COM4
  // The map now gives COM4 to something else: a gets a new name, remembered from then on.
  CDeviceMap map = Assign("[devices]\nCOM4 = emulated\n", {Adapter("ttyUSB0", "id-a")});
  EXPECT_EQ(map.Resolve("COM4"), "emulated");
  EXPECT_EQ(map.Resolve("COM5"), "/dev/ttyUSB0");
  EXPECT_EQ(StateText(), "COM5 id-a\n");
  // A tty the map names by path or by link gets no second name.
  FoundTty linked = Adapter("ttyUSB1", "id-b");
  linked.strByIdPath = "/dev/serial/by-id/usb-b";
  map = Assign("[devices]\nCOM9 = /dev/ttyUSB0\nCOM8 = /dev/serial/by-id/usb-b\n",
               {Adapter("ttyUSB0", "id-a"), linked});
  EXPECT_EQ(map.Entries().size(), 2u);
}

TEST_F(ComNamesTest, PlatformUartsAreOnlyDescribed) {
  FoundTty uart;
  uart.strTty = "ttyS0";
  uart.strDevPath = "/dev/ttyS0";
  CDeviceMap map = Assign("", {uart});
  EXPECT_TRUE(map.Entries().empty());
  ASSERT_EQ(map.FoundTtys().size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(m_strState));
}

TEST_F(ComNamesTest, ABrokenOrUnwritableStateFileStillGivesNames) {
  std::filesystem::create_directories(m_strDir + "/state");
  std::ofstream(m_strState) << "garbage\nCOM0 x\nCOMX y\nCOM12\n\nCOM9 id-a\n";
  CDeviceMap map = Assign("", {Adapter("ttyUSB0", "id-a"), Adapter("ttyUSB1", "id-b")});
  EXPECT_EQ(map.Resolve("COM9"), "/dev/ttyUSB0");
  EXPECT_EQ(map.Resolve("COM4"), "/dev/ttyUSB1");

  std::string strBadState = m_strDir + "/file/com-names";  // its folder is a file
  std::ofstream(m_strDir + "/file") << "x";
  CDeviceMap other = CDeviceMap::FromText("");
  AssignComNames(&other, {Adapter("ttyUSB0", "id-a")}, strBadState);
  EXPECT_EQ(other.Resolve("COM4"), "/dev/ttyUSB0");
}

}  // namespace
}  // namespace qb
