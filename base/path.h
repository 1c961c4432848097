// Joining paths as the tool and the library show and use them.
#pragma once

#include <string>
#include <string_view>

namespace zarn::base {

/// The left path, one "/" unless it already ends in one, then the right part; an empty left
/// part gives the right part alone. Bytes are kept as they are.
std::string join_path(std::string_view left, std::string_view right);

}  // namespace zarn::base
