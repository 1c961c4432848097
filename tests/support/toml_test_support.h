// Helpers for the TOML reader's tests: a parsed document written out compactly on one line (by
// describe(), toml_test_writer.h), so that a test case is one input and one expected text.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "manifest/toml.h"
#include "tests/support/toml_test_writer.h"

namespace zarn::manifest::toml::testing {

/// describe() of the parsed document, or the reader's message when it refuses the text.
std::string outcome(std::string_view document);

/// describe() of the value of `v` in the document `v = {text}`, or the reader's message.
std::string value_outcome(std::string_view text);

/// One case: a TOML text and what reading it gives (a describe() text or the exact message).
struct Case {
  std::string_view toml;
  std::string_view expected;
};

/// Expects value_outcome(toml) for each case, naming the case that differs.
void expect_values(std::initializer_list<Case> cases);

/// Expects outcome(toml) for each case, naming the case that differs.
void expect_documents(std::initializer_list<Case> cases);

}  // namespace zarn::manifest::toml::testing
