/*
 * Turns TOML text into one comparable string, either describe() of the parse or the reader's error
 * message, and checks lists of cases against it under GoogleTest.
 */
#include "tests/support/toml_test_support.h"

#include <gtest/gtest.h>

namespace zarn::manifest::toml::testing {

std::string outcome(std::string_view document) {
  auto value = parse(document);
  if (!value) return value.error();
  return describe(value.value());
}

std::string value_outcome(std::string_view text) {
  // The text becomes the value of key v; more than one root entry means the text went on past one
  // value.
  auto value = parse("v = " + std::string(text));
  if (!value) return value.error();
  if (value->entries().size() != 1) return "not one entry: " + describe(value.value());
  return describe(value->entries()[0].value);
}

void expect_values(std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    // Adds the input to any failure message from this loop pass.
    SCOPED_TRACE(c.toml);
    EXPECT_EQ(c.expected, value_outcome(c.toml));
  }
}

void expect_documents(std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.toml);
    EXPECT_EQ(c.expected, outcome(c.toml));
  }
}

}  // namespace zarn::manifest::toml::testing
