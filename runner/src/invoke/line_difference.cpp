// A line diff for failed equalities of texts: the longest common subsequence of the lines that
// differ, shown in hunks with a little context, as a unified diff shows them.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mirrel/debugrepr/debug_text.hpp"
#include "mirrel/runner/difference.hpp"

namespace runner::detail {
namespace {

constexpr std::size_t context_lines = 2;
// Past this many cells the common subsequence is not searched for: the differing middle is
// shown as removed, then added. Keeps a failure with two huge texts quick and small in memory.
constexpr std::size_t most_compared_cells = std::size_t{1} << 22;
// A diff longer than this is cut: the first differences are the ones a reader looks at.
constexpr std::size_t most_shown_lines = 200;

struct Lines {
    std::vector<std::string_view> lines;
    bool ends_with_break = false;
};

Lines lines_of(std::string_view text) {
    Lines out;
    out.ends_with_break = !text.empty() && text.back() == '\n';
    if (out.ends_with_break) text.remove_suffix(1);
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('\n', start);
        out.lines.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}

enum class Side : char { both = ' ', left = '-', right = '+' };

struct Edit {
    Side side;
    std::size_t left_line;   // counted from 0: the next left line, for an edit of the right side
    std::size_t right_line;  // likewise
};

// The edits that turn `left` into `right`, removals before additions in each change.
std::vector<Edit> edits_between(const std::vector<std::string_view>& left,
                                const std::vector<std::string_view>& right) {
    std::size_t prefix = 0;
    while (prefix < left.size() && prefix < right.size() && left[prefix] == right[prefix]) {
        ++prefix;
    }
    std::size_t suffix = 0;
    while (suffix < left.size() - prefix && suffix < right.size() - prefix &&
           left[left.size() - 1 - suffix] == right[right.size() - 1 - suffix]) {
        ++suffix;
    }
    const std::size_t n = left.size() - prefix - suffix;
    const std::size_t m = right.size() - prefix - suffix;

    std::vector<Edit> edits;
    for (std::size_t i = 0; i < prefix; ++i) edits.push_back({Side::both, i, i});

    // common[i][j]: the longest common subsequence of the middle's left lines from i and right
    // lines from j. No more than min(n, m) <= 2048 lines, so 16 bits hold it.
    const bool searched = (n + 1) * (m + 1) <= most_compared_cells;
    std::vector<std::uint16_t> common(searched ? (n + 1) * (m + 1) : 0);
    const auto at = [&](std::size_t i, std::size_t j) -> std::uint16_t& {
        return common[i * (m + 1) + j];
    };
    if (searched) {
        for (std::size_t i = n; i-- > 0;) {
            for (std::size_t j = m; j-- > 0;) {
                at(i, j) = left[prefix + i] == right[prefix + j]
                               ? static_cast<std::uint16_t>(at(i + 1, j + 1) + 1)
                               : std::max(at(i + 1, j), at(i, j + 1));
            }
        }
    }
    std::size_t i = 0, j = 0;
    while (i < n || j < m) {
        if (searched && i < n && j < m && left[prefix + i] == right[prefix + j]) {
            edits.push_back({Side::both, prefix + i++, prefix + j++});
        } else if (i < n && (j == m || !searched || at(i + 1, j) >= at(i, j + 1))) {
            edits.push_back({Side::left, prefix + i++, prefix + j});
        } else {
            edits.push_back({Side::right, prefix + i, prefix + j++});
        }
    }
    for (std::size_t k = 0; k < suffix; ++k) {
        edits.push_back({Side::both, prefix + n + k, prefix + m + k});
    }
    return edits;
}

// "@@ -FROM,COUNT +FROM,COUNT @@" over the edits [first, last), lines counted from 1.
std::string hunk_header(const std::vector<Edit>& edits, std::size_t first, std::size_t last) {
    std::size_t left_count = 0, right_count = 0;
    for (std::size_t k = first; k < last; ++k) {
        if (edits[k].side != Side::right) ++left_count;
        if (edits[k].side != Side::left) ++right_count;
    }
    const auto range = [](std::size_t from, std::size_t count) {
        return std::to_string(count == 0 ? from : from + 1) + "," + std::to_string(count);
    };
    return "@@ -" + range(edits[first].left_line, left_count) + " +" +
           range(edits[first].right_line, right_count) + " @@";
}

}  // namespace

std::string line_difference(std::string_view left_text, std::string_view right_text) {
    const Lines left = lines_of(left_text);
    const Lines right = lines_of(right_text);
    if (left.lines.size() < 2 && right.lines.size() < 2) return {};

    const std::vector<Edit> edits = edits_between(left.lines, right.lines);
    std::string out = "\n diff (- left, + right):";
    std::size_t shown = 0;
    for (std::size_t k = 0; k < edits.size();) {
        if (edits[k].side == Side::both) {
            ++k;
            continue;
        }
        // A hunk: this change and those within twice the context of it, with the context.
        const std::size_t first = k > context_lines ? k - context_lines : 0;
        std::size_t last = k;
        for (std::size_t same = 0; last < edits.size() && same <= 2 * context_lines; ++last) {
            same = edits[last].side == Side::both ? same + 1 : 0;
        }
        // Trailing context: back to the last change, then forward by the context.
        while (last > k && edits[last - 1].side == Side::both) --last;
        last = std::min(edits.size(), last + context_lines);

        out += "\n" + hunk_header(edits, first, last);
        for (std::size_t e = first; e < last; ++e, ++shown) {
            if (shown == most_shown_lines) {
                const auto changed =
                    std::count_if(edits.begin() + static_cast<std::ptrdiff_t>(e), edits.end(),
                                  [](const Edit& later) { return later.side != Side::both; });
                return out + "\n (cut here: " + std::to_string(changed) + " more changed lines)";
            }
            const Edit& edit = edits[e];
            const std::string_view line = edit.side == Side::right ? right.lines[edit.right_line]
                                                                   : left.lines[edit.left_line];
            out += '\n';
            out += static_cast<char>(edit.side);
            out += ' ';
            out += debugrepr::escape_for_message(line);
        }
        k = last;
    }
    if (left.ends_with_break != right.ends_with_break) {
        out += left.ends_with_break
                   ? "\n (the left text ends with a line break, the right does not)"
                   : "\n (the right text ends with a line break, the left does not)";
    }
    return out;
}

}  // namespace runner::detail
