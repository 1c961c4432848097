# Whole-tool tests of the cli area.
