# Start-up of the whole tool. bench/startup.sh times `zarn-driver --version` against /bin/true
# with hyperfine; spawn_compare times whole processes in turns, which keeps the ratio steady on
# a machine whose load changes during the run.
add_executable(spawn_compare ${CMAKE_CURRENT_SOURCE_DIR}/spawn_compare.cc)
