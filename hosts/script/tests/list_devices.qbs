# args: --list-devices
# blanks squeezed
# Lists the map's names and the adapters found in the fake sysfs tree of the home.
