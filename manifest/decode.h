// Decoding a parsed TOML document into the manifest records. Every reader walks its table in
// document order and stops at the first fault with one message; nothing partial is returned.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "manifest/manifest.h"
#include "manifest/toml.h"

namespace zarn::manifest {

/// The root table's entries to a Manifest (manifest_path left empty); not validated. The
/// entries are taken as changeable so that `config` can be moved out of them.
Result<Manifest> manifest_from_table(std::span<toml::Entry> entries);

}  // namespace zarn::manifest
