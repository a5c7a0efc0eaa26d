/*
 * Finds the home, configuration and state directories from the environment with fixed fallbacks,
 * and wraps filesystem calls so errors become return values rather than exceptions.
 */
#include "base/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace qb {
namespace {

std::string EnvOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  // Only an absolute value counts: an empty or relative XDG variable falls back, so
  // XDG_CONFIG_HOME=rel gives $HOME/.config/qb7140.
  return (v != nullptr && v[0] == '/') ? std::string(v) : fallback;
}

}  // namespace

std::string HomeDir() {
  const char* home = std::getenv("HOME");
  // An empty HOME is treated as unset.
  if (home != nullptr && home[0] != '\0') return home;
  if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) {
    return pw->pw_dir;
  }
  return "/";
}

std::string ConfigDir() {
  return EnvOr("XDG_CONFIG_HOME", HomeDir() + "/.config") + "/qb7140";
}

std::string StateDir() {
  return EnvOr("XDG_STATE_HOME", HomeDir() + "/.local/state") + "/qb7140";
}

std::string CurrentDirectory() {
  std::error_code ec;
  auto p = std::filesystem::current_path(ec);
  return ec ? std::string(".") : p.string();
}

bool MakeDirectories(const std::string& strPath) {
  std::error_code ec;
  std::filesystem::create_directories(strPath, ec);
  // create_directories returns false when the directory already exists, so the result comes from
  // is_directory.
  return std::filesystem::is_directory(strPath, ec);
}

}  // namespace qb
