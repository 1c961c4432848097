/*
 * Scores how alike two texts are with the Jaro similarity over code points, and uses the score to
 * suggest candidate names close to a mistyped one. code_points decodes each text first, so a
 * multibyte character counts once. jaro_similarity pairs equal characters within a window and
 * counts the pairs out of order. similar_names keeps the candidates scoring strictly above
 * kThreshold, sorted by score.
 */
#include "tool/cli/similar.h"

#include <algorithm>
#include <utility>

#include "base/text.h"

namespace zarn::cli {
namespace {

constexpr double kThreshold = 0.7;

// The code points of the text, each invalid sequence read as U+FFFD (as lossy decoding would).
std::u32string code_points(std::string_view bytes) {
  std::u32string out;
  // i advances by each decoded length, so one sequence yields one code point.
  for (std::size_t i = 0; i < bytes.size();) {
    const base::Utf8Char c = base::decode_utf8(bytes, i);
    out.push_back(c.code_point);
    i += c.length;
  }
  return out;
}

}  // namespace

double jaro_similarity(std::string_view a_bytes, std::string_view b_bytes) {
  const std::u32string a = code_points(a_bytes);
  const std::u32string b = code_points(b_bytes);
  if (a.empty() && b.empty()) return 1.0;
  if (a.empty() || b.empty()) return 0.0;

  // Characters match when equal and no further apart than half the longer length, less one.
  const std::size_t longer = std::max(a.size(), b.size());
  // For a longer length of 8 the window is 3; for lengths 1 to 3 it is 0, so only characters at
  // the same position can match.
  const std::size_t range = longer / 2 > 0 ? longer / 2 - 1 : 0;
  std::vector<bool> a_matched(a.size(), false);
  std::vector<bool> b_matched(b.size(), false);
  std::size_t matches = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const std::size_t low = i > range ? i - range : 0;
    const std::size_t high = std::min(b.size(), i + range + 1);
    for (std::size_t j = low; j < high; ++j) {
      // Each character of b pairs at most once; the first free equal one in the window is taken.
      if (!b_matched[j] && a[i] == b[j]) {
        a_matched[i] = true;
        b_matched[j] = true;
        ++matches;
        break;
      }
    }
  }
  if (matches == 0) return 0.0;

  std::size_t out_of_order = 0;
  std::size_t j = 0;
  // The matched characters of a and of b are walked side by side in order; both have the same
  // number of matches, so j stays inside b.
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!a_matched[i]) continue;
    while (!b_matched[j])
      ++j;
    if (a[i] != b[j]) ++out_of_order;
    ++j;
  }
  // Integer division: three out-of-order characters give one transposition.
  const std::size_t transpositions = out_of_order / 2;
  const double m = static_cast<double>(matches);
  return (m / static_cast<double>(a.size()) + m / static_cast<double>(b.size()) +
          static_cast<double>(matches - transpositions) / m) /
         3.0;
}

std::vector<std::string> similar_names(std::string_view typed,
                                       const std::vector<std::string>& candidates) {
  std::vector<std::pair<double, std::string>> scored;
  for (const std::string& candidate : candidates) {
    const double similarity = jaro_similarity(typed, candidate);
    if (similarity > kThreshold) scored.emplace_back(similarity, candidate);
  }
  // Ascending, so the closest name comes last; stable_sort keeps equal scores in candidate order.
  std::stable_sort(scored.begin(), scored.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<std::string> names;
  for (auto& [similarity, name] : scored)
    names.push_back(std::move(name));
  return names;
}

}  // namespace zarn::cli
