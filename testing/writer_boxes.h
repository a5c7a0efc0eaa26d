// The writer's message boxes whose words never change: title, icon and text as a person sees
// them, and the line a headless host records for each.
#pragma once

#include <string>

#include "dialog/box_line.h"
#include "dialog/dialog.h"

namespace qb {

struct WriterBox {
  const char* pszTitle;
  MessageIcon icon;
  const char* pszText;
  // "box| TITLE| ICON| TEXT", as the recording host and the script host write it.
  std::string Line() const { return FormatBoxLine(pszTitle, icon, pszText); }
};

inline constexpr WriterBox kReadOkBox{"Notification", MessageIcon::kInformation,
                                      "Read EEPROM successfully!"};
inline constexpr WriterBox kReadFailedBox{"ERROR", MessageIcon::kError, "Read EEPROM failed!"};
inline constexpr WriterBox kNotProgrammedBox{"Notification", MessageIcon::kInformation,
                                             "The EEPROM isn't programmed yet!"};
inline constexpr WriterBox kWriteOkBox{"Notification", MessageIcon::kInformation,
                                       "Write EEPROM successfully!"};
inline constexpr WriterBox kWriteOkSerialBox{
    "Notification", MessageIcon::kInformation,
    "Write EEPROM successfully!\n\nSerial Number will add one"};
inline constexpr WriterBox kWriteFailedBox{"ERROR", MessageIcon::kError, "Write EEPROM failed!"};
inline constexpr WriterBox kCompareFailedBox{"ERROR", MessageIcon::kError,
                                             "Compare EEPROM failed!"};
inline constexpr WriterBox kFillInBox{"ERROR", MessageIcon::kError, "Please fill in VID & PID"};
inline constexpr WriterBox kZeroSerialBox{"ERROR", MessageIcon::kError,
                                          "Serial Number cannot be zero!"};
inline constexpr WriterBox kNoCableBox{"ERROR", MessageIcon::kError,
                                       "No QB-7140 USB-Serial cable found!"};
inline constexpr WriterBox kResetOkBox{"Notification", MessageIcon::kInformation,
                                       "Reset EEPROM successfully!"};
// Says "Notification" over an error icon, as the writer has always shown it.
inline constexpr WriterBox kResetFailedBox{"Notification", MessageIcon::kError,
                                           "Reset EEPROM failed!"};

}  // namespace qb
