// Resource ids of the writer beyond its form controls (writer/image/form_ids.h): the two
// dialogs, their buttons, the icon and the about item of the window menu.
#pragma once

#include "writer/image/form_ids.h"

namespace qb {

enum WriterResource : int {
  IDD_ABOUTBOX = 100,
  IDS_ABOUTBOX = 101,
  IDD_WRITER = 102,
  IDR_MAINFRAME = 128,
  IDM_ABOUTBOX = 0x0010,  // command of the about item; the low four bits are the system's

  IDC_EXIT = 1,  // the OK button
  IDC_READ_EEPROM = 1003,
  IDC_WRITE_EEPROM = 1004,
  IDC_RESET_EEPROM = 1005,
  IDC_WRITER_DEFAULT = 1025,
};

}  // namespace qb
