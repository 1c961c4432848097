# Whole-tool tests of the toml area.

# toml-decode: the TOML reader as a conformance-suite decoder (stdin to tagged JSON). Built with
# the tests, never installed.
add_executable(toml-decode ${CMAKE_CURRENT_SOURCE_DIR}/toml_decode.cc)
target_link_libraries(toml-decode PRIVATE zarn_manifest zarn_toml_test_writer)
set_target_properties(toml-decode PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# The TOML 1.0.0 conformance suite, run through its runner. The suite lives beside the
# repository (shared/ next to the checkout); without it the test reports itself skipped.
set(ZARN_CONFORMANCE_DIR ${PROJECT_SOURCE_DIR}/../shared/conformance)
add_test(NAME toml_conformance
  COMMAND sh -c "if [ ! -x \"$0/run-toml-test\" ]; then echo \"skipped: no conformance suite at $0\"; exit 77; fi; exec python3 \"$0/run-toml-test\" --show 50 --jobs 4 -- \"$1\""
          ${ZARN_CONFORMANCE_DIR} $<TARGET_FILE:toml-decode>)
set_tests_properties(toml_conformance PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600)
