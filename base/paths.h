// Where the programs find their configuration and state, following the XDG base directories.
#pragma once

#include <string>

namespace qb {

std::string HomeDir();           // $HOME, else the password database, else "/"
std::string ConfigDir();         // $XDG_CONFIG_HOME/qb7140 (default ~/.config/qb7140)
std::string StateDir();          // $XDG_STATE_HOME/qb7140 (default ~/.local/state/qb7140)
std::string CurrentDirectory();  // the process's working directory

// Creates a directory and its parents; true when it exists afterwards.
bool MakeDirectories(const std::string& strPath);

}  // namespace qb
