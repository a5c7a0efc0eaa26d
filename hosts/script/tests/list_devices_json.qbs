# args: --list-devices --json
# The same list as list_devices, as JSON for scripts.
