// Similar-name suggestions for mistyped subcommands and options, by the Jaro similarity.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zarn::cli {

/// The Jaro similarity of two texts, compared by code point (invalid UTF-8 decoded lossily):
/// 0 when nothing matches, 1 for equal texts. Transpositions are the whole-number half of the
/// matched characters that are out of order.
double jaro_similarity(std::string_view a, std::string_view b);

/// The candidates more similar to `typed` than 0.7, in ascending order of similarity; equally
/// similar ones keep the candidates' order.
std::vector<std::string> similar_names(std::string_view typed,
                                       const std::vector<std::string>& candidates);

}  // namespace zarn::cli
