// The writer's defaults file: the values its form starts with, read and never written.
#pragma once

#include <string>

#include "writer/image/writer_form.h"

namespace qb {

// Kilnmark.ini in the process's working directory.
std::string DefaultsFilePath();

// Fills the form's texts and option choices from section "Application" of the file; a missing
// file or key gives the built-in value, and a value keeps at most its first 8 characters. The
// serial number switch is left as it is. False, with the form untouched, when the file is
// there but is not text (see CProfile). A file that is there but cannot be taken (larger than
// kMaxProfileBytes, not a regular file, unreadable) gives the built-in values too, and
// *pWhyIgnored then says why; it is empty otherwise.
bool LoadDefaultsFile(const std::string& strPath, WriterForm* pForm,
                      std::string* pWhyIgnored = nullptr);

}  // namespace qb
