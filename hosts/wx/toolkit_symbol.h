// A call of the toolkit's own libraries, which the toolkit has already loaded: looked up by
// name, so that no toolkit-internal header is needed. Null when the library lacks it.
#pragma once

#include <dlfcn.h>

#include <cstring>

namespace qb {

template <class TFunction>
TFunction LookupToolkitSymbol(const char* pszName) {
  void* pSymbol = dlsym(RTLD_DEFAULT, pszName);
  TFunction pFunction = nullptr;
  static_assert(sizeof pFunction == sizeof pSymbol);
  std::memcpy(&pFunction, &pSymbol, sizeof pFunction);
  return pFunction;
}

}  // namespace qb
