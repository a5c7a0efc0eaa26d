// The test console's dialog 102 and its pane menu 130, as data.
#pragma once

#include "dialog/dialog_template.h"

namespace qb {

const DialogTemplate& ConsoleDialogTemplate();
const MenuTemplate& ConsolePaneMenu();

}  // namespace qb
