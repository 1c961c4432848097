# Whole-tool tests of the service area.
