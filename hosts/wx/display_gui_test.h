// Shared by the display tests' sources.
#pragma once

namespace qb {

// Whether the process was started with environment variable pszName set to pszValue.
bool EnvironmentHas(const char* pszName, const char* pszValue);

}  // namespace qb
