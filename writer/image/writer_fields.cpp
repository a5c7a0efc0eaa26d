/*
 * Formats factory image values as the form's built-in texts: an ID field as four upper-case hex
 * digits of its 16-bit word, and an option byte as two.
 */
#include "writer/image/writer_fields.h"

#include <cstdio>

namespace qb {

std::string FactoryText(const WriterIdField& field) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X",
                static_cast<unsigned>(ImageField16(kFactoryImage.data(), field.nOffset)));
  return buf;
}

std::string FactoryText(const WriterOptionByte& option) {
  char buf[4];
  std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned>(kFactoryImage[option.nOffset]));
  return buf;
}

}  // namespace qb
