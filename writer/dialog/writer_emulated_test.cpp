// The writer's commands on the emulated bridge behind the default device map.
#include <gtest/gtest.h>
#include <unistd.h>

#include "driver/bridge_requests.h"
#include "testing/emulator_fixture.h"
#include "testing/recording_host.h"
#include "testing/writer_boxes.h"
#include "writer/dialog/writer_dlg.h"
#include "writer/dialog/writer_resource.h"

namespace qb {
namespace {

using Events = std::vector<std::string>;

// Fixture run once per platform family against the emulator that CEmulatorTest sets up; each test
// drives the real dialog and compares the message boxes the recording host saw.
class WriterEmulatedTest : public CEmulatorTest, public ::testing::WithParamInterface<Family> {
 protected:
  // The order matters: the working directory and the family override are both set before Create,
  // so the dialog starts in that directory under that family; the final Take discards what
  // creation recorded, so tests see only their own events.
  void SetUp() override {
    CEmulatorTest::SetUp();
    // getcwd returns null when the path does not fit the 4096 bytes, and the assertion then stops
    // the test before anything is changed.
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    m_strOldDir = old;
    ASSERT_EQ(chdir(m_strDir.c_str()), 0);  // no defaults file: the built-in values
    const Family family = GetParam();
    SetPlatformFamilyOverride(&family);
    m_dlg.Create();
    m_host.Take();
  }
  // Destroy runs before the leak check, so every handle the dialog opened should be closed by the
  // time they are counted; the override and the directory are restored before the base fixture
  // tears down.
  void TearDown() override {
    m_dlg.Destroy();
    EXPECT_EQ(CountOpenHandlesForLeakCheck(), 0u);
    SetPlatformFamilyOverride(nullptr);
    EXPECT_EQ(chdir(m_strOldDir.c_str()), 0);
    CEmulatorTest::TearDown();
  }
  // Take before the click throws away earlier events, so the returned list holds only what this
  // one click recorded, usually a single message box line.
  Events Click(int nId) {
    m_host.Take();
    m_dlg.Click(nId);
    return m_host.Take();
  }
  // COM3 is the port the tests expect the emulated chip to answer on; the status test shows the
  // other ports as absent from the map.
  std::shared_ptr<CEmulatedChip> Chip() { return FindEmulatedChip("COM3"); }

  CRecordingHost m_host;
  CWriterDlg m_dlg;
  std::string m_strOldDir;
};

// A write with the serial switch on, then a read and a reset, all checked against the chip's own
// EEPROM dump and the form.
TEST_P(WriterEmulatedTest, WriteResetAndReadReachTheChipsEeprom) {
  m_dlg.Click(IDC_USE_SERIAL_NUMBER);
  m_dlg.TypeText(IDC_VENDOR_ID, "1a2b");
  m_dlg.TypeText(IDC_SERIAL_NUMBER, "00000009");
  EXPECT_EQ(Click(IDC_WRITE_EEPROM), (Events{kWriteOkSerialBox.Line()}));
  std::vector<uint8_t> eeprom = Chip()->DumpEeprom();
  EXPECT_EQ(std::vector<uint8_t>(eeprom.begin(), eeprom.begin() + 12),
            (std::vector<uint8_t>{0x3C, 0x0E, 0x2B, 0x1A, 0x40, 0x71, 0x00, 0x03, 0x01, 0x00, 0x44,
                                  0x69}));
  EXPECT_EQ(eeprom[26], '9');
  // A successful write moves the serial field on by one in hex, from 00000009 to 0000000A.
  EXPECT_EQ(m_dlg.GetDlgItemText(IDC_SERIAL_NUMBER), "0000000A");

  // Typing FFFF first shows that a read replaces the field with the chip's value, 1A2B, rather
  // than keeping what was typed.
  m_dlg.TypeText(IDC_VENDOR_ID, "FFFF");
  EXPECT_EQ(Click(IDC_READ_EEPROM), (Events{kReadOkBox.Line()}));
  EXPECT_EQ(m_dlg.GetDlgItemText(IDC_VENDOR_ID), "1A2B");
  EXPECT_EQ(m_dlg.GetDlgItemText(IDC_SERIAL_NUMBER), "00000009");

  // After the reset, the read reports an unprogrammed chip and leaves the fields as the previous
  // read set them.
  EXPECT_EQ(Click(IDC_RESET_EEPROM), (Events{kResetOkBox.Line()}));
  EXPECT_EQ(Click(IDC_READ_EEPROM), (Events{kNotProgrammedBox.Line()}));
  EXPECT_EQ(m_dlg.GetDlgItemText(IDC_VENDOR_ID), "1A2B");
}

TEST_P(WriterEmulatedTest, InjectedFailuresAndAnUnpluggedChip) {
  // Each FailNextRequests call fails exactly one request of that code, so only the following click
  // fails; unplugging gives the no-cable box, and replugging lets the write succeed again.
  Chip()->FailNextRequests(IOCTL_BRIDGE_EEPROM_WRITE, 1);
  EXPECT_EQ(Click(IDC_WRITE_EEPROM), (Events{kWriteFailedBox.Line()}));
  Chip()->FailNextRequests(IOCTL_BRIDGE_EEPROM_READ, 1);
  EXPECT_EQ(Click(IDC_READ_EEPROM), (Events{kReadFailedBox.Line()}));
  Chip()->Unplug();
  EXPECT_EQ(Click(IDC_READ_EEPROM), (Events{kNoCableBox.Line()}));
  Chip()->Replug();
  EXPECT_EQ(Click(IDC_WRITE_EEPROM), (Events{kWriteOkBox.Line()}));
}

TEST_P(WriterEmulatedTest, TheStatusBarSaysWhichDeviceWasFoundOrWhyNone) {
  // Returns the empty string while the status bar has no fields, so the comparison fails cleanly
  // instead of indexing an empty list.
  auto field = [this] { return m_dlg.StatusFields().empty() ? "" : m_dlg.StatusFields()[0]; };
  EXPECT_EQ(field(), "No QB-7140 looked for yet: Read, Write and Reset look for it");
  Click(IDC_READ_EEPROM);
  EXPECT_EQ(field(), GetParam() == Family::kNt
                         ? "QB-7140 found: COM3 \u2192 emulated, emulated chip"
                         : "Bridge driver: USBCOM-1 \u2192 emulated:COM3, bridge driver of COM3's "
                           "emulated chip");
  if (GetParam() != Family::kNt) return;  // 9x reaches the driver by its one name
  Chip()->Unplug();
  Click(IDC_READ_EEPROM);
  // This follows DescribeProbeMisses: the port that answered wrongly comes first, with its target
  // and reason, and then the nine unmapped ports in one comma list.
  EXPECT_EQ(field(),
            "No QB-7140 found: COM3 (emulated): no such device: the emulated chip is unplugged; "
            "COM1, COM2, COM4, COM5, COM6, COM7, COM8, COM9, COM10: not in the device map");
}

INSTANTIATE_TEST_SUITE_P(Families, WriterEmulatedTest, ::testing::Values(Family::kNt, Family::k9x),
                         [](const auto& param) {
                           // Gives the two instantiations readable test names, Nt and W9x.
                           return param.param == Family::kNt ? "Nt" : "W9x";
                         });

}  // namespace
}  // namespace qb
