# Whole-tool tests of the toml area.
