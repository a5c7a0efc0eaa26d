# A folder stands where the emulated chip keeps its EEPROM: "dump eeprom" says that the
# EEPROM could not be read and why, and the run ends with the script-error status.
start Kilnmark
device COM3 dump eeprom
