// Turns one script line into a command record. Pure: looks at nothing but the line.
#pragma once

#include <string>
#include <string_view>

#include "hosts/script/script_command.h"

namespace qb {

// Blank lines and lines whose first non-blank character is '#' give ScriptVerb::kNone.
// Returns false with *pError set when the line is no valid command.
bool ParseScriptLine(std::string_view line, ScriptCommand* pCommand, std::string* pError);

// Every command with its arguments and what it does, one row each, from the table the reader
// uses: the grammar qbscript --help prints.
std::string ScriptGrammar();

}  // namespace qb
