// The writer's dialogs as data: the main form (dialog 102) and the about box (dialog 100).
#pragma once

#include <string>

#include "dialog/dialog_template.h"

namespace qb {

const DialogTemplate& WriterDialogTemplate();
const DialogTemplate& WriterAboutTemplate();

// String 101: the about item of the window menu.
const std::string& WriterAboutMenuText();

}  // namespace qb
