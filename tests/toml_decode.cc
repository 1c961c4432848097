// toml-decode: reads a TOML document from standard input and prints it in the tagged JSON form
// of the TOML conformance suite; an invalid document gives the reader's message on standard
// error and exit status 1. A byte-order mark at the very start is skipped, as the manifest
// reader does.
#include <cstdio>
#include <iostream>
#include <string>

#include "manifest/toml.h"
#include "tests/support/toml_test_writer.h"

int main() {
  std::string text;
  char buffer[1 << 16];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, stdin))
    text.append(buffer, n);
  if (std::ferror(stdin)) {
    std::cerr << "cannot read standard input\n";
    return 1;
  }
  std::string_view document = text;
  if (document.substr(0, 3) == "\xef\xbb\xbf") document.remove_prefix(3);
  auto value = zarn::manifest::toml::parse(document);
  if (!value) {
    std::cerr << value.error() << '\n';
    return 1;
  }
  std::string out = zarn::manifest::toml::testing::tagged_json(value.value());
  out += '\n';
  std::cout << out;
  return std::cout.flush() ? 0 : 1;
}
