// Plain-words reasons for a tty that failed, with the fix where one is known: a group the user
// is not in, another program holding the port (named when /proc tells), a path that is gone.
#pragma once

#include <string>

namespace qb {

// Why opening strPath failed with nErrno.
std::string DescribeTtyOpenError(int nErrno, const std::string& strPath);
// The reason of a tty that hung up or whose adapter was unplugged.
std::string DescribeTtyGone();

}  // namespace qb
