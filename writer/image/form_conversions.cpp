#include "writer/image/form_conversions.h"

#include <cctype>
#include <cstdio>

#include "platform/numbers.h"
#include "platform/text.h"

namespace qb {
namespace {

uint16_t ReadHex16(std::string_view text) {
  return static_cast<uint16_t>(static_cast<uint32_t>(ReadHex32(text)) & 0xFFFFu);
}

std::string Hex4(uint16_t nValue) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(nValue));
  return buf;
}

bool IsRawBitSet(const std::string& strField) {
  return !strField.empty() && strField[0] >= '1' && strField[0] <= '9';
}

bool IsOneToFourHexDigits(std::string_view text) {
  if (text.empty() || text.size() > 4) return false;
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace

std::optional<UnwritableField> FindUnwritableIdField(const WriterForm& form) {
  if (!IsOneToFourHexDigits(form.strVendorID)) {
    return UnwritableField{"Vendor ID (VID)", form.strVendorID};
  }
  if (!IsOneToFourHexDigits(form.strProductID)) {
    return UnwritableField{"Product ID (PID)", form.strProductID};
  }
  if (!form.strReleaseNO.empty() && !IsOneToFourHexDigits(form.strReleaseNO)) {
    return UnwritableField{"Release No (BCD)", form.strReleaseNO};
  }
  return std::nullopt;
}

void ShowDcrBytes(WriterForm* pForm, uint8_t nDcr0, uint8_t nDcr1, uint8_t nDcr2) {
  const DcrBytes dcr = {nDcr0, nDcr1, nDcr2};
  for (int i = 0; i < kRawBitCount; ++i) {
    pForm->rawBits[i] = ((dcr[i / 8] >> (i % 8)) & 1) != 0 ? "1" : "0";
  }
  switch (nDcr2 & kDcr2OutputMask) {
    case kDcr2OutputDisable:
      pForm->nSerialOutput = IDC_OUTPUT_DISABLE;
      break;
    case kDcr2OutputHigh:
      pForm->nSerialOutput = IDC_OUTPUT_HIGH;
      break;
    default:
      break;
  }
  switch (nDcr0 & kDcr0FlowReadMask) {
    case kDcr0FlowNone:
      pForm->nFlowControl = IDC_NO_FLOW;
      break;
    case kDcr0FlowHardware:
      pForm->nFlowControl = IDC_HW_FLOW;
      break;
    case kDcr0FlowSoftware:
      pForm->nFlowControl = IDC_SW_FLOW;
      break;
    default:
      break;
  }
  pForm->nShutdownPin = IDC_PIN_HIGH + (nDcr0 & kDcr0ShutdownMask);
  pForm->nUsbLoad = (nDcr2 & kDcr2HeavyLoad) != 0 ? IDC_HEAVY_LOAD : IDC_LIGHT_LOAD;
  for (int i = 0; i < kWakeTriggerCount; ++i) {
    pForm->bWake[i] = (nDcr2 & (kDcr2WakeRxd >> i)) != 0;
  }
}

DcrBytes CollectDcrBytes(const WriterForm& form) {
  DcrBytes dcr = {0, 0, 0};
  for (int i = 0; i < kRawBitCount; ++i) {
    if (IsRawBitSet(form.rawBits[i])) dcr[i / 8] = static_cast<uint8_t>(dcr[i / 8] | 1u << (i % 8));
  }
  uint8_t& nDcr0 = dcr[0];
  uint8_t& nDcr2 = dcr[2];
  const auto overlay = [](uint8_t nByte, uint8_t nMask, uint8_t nBits) {
    return static_cast<uint8_t>((nByte & ~nMask) | nBits);
  };
  if (form.nSerialOutput == IDC_OUTPUT_DISABLE) {
    nDcr2 = overlay(nDcr2, kDcr2OutputMask, kDcr2OutputDisable);
  } else if (form.nSerialOutput == IDC_OUTPUT_HIGH) {
    nDcr2 = overlay(nDcr2, kDcr2OutputMask, kDcr2OutputHigh);
  }
  if (form.nFlowControl == IDC_NO_FLOW) {
    nDcr0 = overlay(nDcr0, kDcr0FlowWriteMask, kDcr0FlowNone);
  } else if (form.nFlowControl == IDC_HW_FLOW) {
    nDcr0 = overlay(nDcr0, kDcr0FlowWriteMask, kDcr0FlowHardware);
  } else if (form.nFlowControl == IDC_SW_FLOW) {
    nDcr0 = overlay(nDcr0, kDcr0FlowWriteMask, kDcr0FlowSoftware);
  }
  if (form.nShutdownPin >= IDC_PIN_HIGH && form.nShutdownPin <= IDC_PIN_HIGH_SUSPEND) {
    nDcr0 =
        overlay(nDcr0, kDcr0ShutdownMask, static_cast<uint8_t>(form.nShutdownPin - IDC_PIN_HIGH));
  }
  if (form.nUsbLoad == IDC_LIGHT_LOAD) {
    nDcr2 = overlay(nDcr2, kDcr2HeavyLoad, 0);
  } else if (form.nUsbLoad == IDC_HEAVY_LOAD) {
    nDcr2 = overlay(nDcr2, kDcr2HeavyLoad, kDcr2HeavyLoad);
  }
  for (int i = 0; i < kWakeTriggerCount; ++i) {
    const auto nBit = static_cast<uint8_t>(kDcr2WakeRxd >> i);
    nDcr2 = overlay(nDcr2, nBit, form.bWake[i] ? nBit : 0);
  }
  return dcr;
}

EepromImage BuildImage(const WriterForm& form) {
  EepromImage image;
  image.Set16(kOffsetSignature, kImageSignature);
  image.Set16(kOffsetVendorId, ReadHex16(form.strVendorID));
  image.Set16(kOffsetProductId, ReadHex16(form.strProductID));
  image.Set16(kOffsetRelease, ReadHex16(form.strReleaseNO));
  const DcrBytes dcr = CollectDcrBytes(form);
  for (size_t k = 0; k < dcr.size(); ++k) image.bytes[kOffsetDcr0 + k] = dcr[k];
  if (form.bUseSerialNumber) {
    image.bytes[kOffsetSerialFlag] = kSerialFlag;
    const std::u16string units = Utf8ToUtf16(form.strSerialNumber);
    // The form refuses a longer text before anything is built; the last unit stays the
    // terminator whatever comes.
    for (size_t i = 0; i < units.size() && i < kSerialMaxUnits; ++i) {
      image.Set16(kOffsetSerial + 2 * i, static_cast<uint16_t>(units[i]));
    }
  }
  return image;
}

void ShowImage(const EepromImage& image, WriterForm* pForm) {
  pForm->strVendorID = Hex4(image.Get16(kOffsetVendorId));
  pForm->strProductID = Hex4(image.Get16(kOffsetProductId));
  pForm->strReleaseNO = Hex4(image.Get16(kOffsetRelease));
  ShowDcrBytes(pForm, image.bytes[kOffsetDcr0], image.bytes[kOffsetDcr1], image.bytes[kOffsetDcr2]);
  if (image.bytes[kOffsetSerialFlag] == kSerialFlag) {
    pForm->bUseSerialNumber = true;
    // Every unit the chip holds, nine when the area has no terminator: the form's limit then
    // refuses to write it back rather than the reading cutting it.
    pForm->strSerialNumber = Utf16ToUtf8(ImageSerialUnits(image.bytes.data()));
  } else {
    pForm->bUseSerialNumber = false;
    pForm->strSerialNumber.clear();
  }
}

uint32_t ReadSerialNumber(std::string_view strSerial) {
  return ReadHexU32(strSerial);
}

std::string NextSerialNumber(std::string_view strSerial) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08X", static_cast<unsigned>(ReadSerialNumber(strSerial) + 1u));
  return buf;
}

}  // namespace qb
