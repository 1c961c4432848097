# Whole-command tests of the service area against a private dbus-daemon and a stand-in service.
add_executable(fake_drivers_service fake_drivers_service.cc)
target_link_libraries(fake_drivers_service PRIVATE PkgConfig::SYSTEMD)

add_executable(service_tests service_test.cc)
target_link_libraries(service_tests PRIVATE zarn_tool zarn_tool_runner zarn_bus_support
                      GTest::gtest_main)
# The 50 MB reply test needs time under the sanitizers on a small machine.
gtest_discover_tests(service_tests PROPERTIES TIMEOUT 300)
