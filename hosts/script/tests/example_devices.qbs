# args: --list-devices
# file: packaging/examples/devices.ini .config/qb7140/devices.ini
# The package's example device map reads without a warning (the .stderr file is empty).
