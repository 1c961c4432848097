# Whole-tool tests of the project area.
