#include "base/test_output.hpp"

#include <algorithm>

namespace runner {
namespace {

// The first chunk is small (most tests write little or nothing); each next one doubles, up to a
// size at which the spare room of the last chunk no longer matters.
constexpr std::size_t first_chunk = 256;
constexpr std::size_t largest_chunk = std::size_t{1} << 20;

bool is_continuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The length of the sequence a lead byte announces (1 for anything that is not a lead byte).
std::size_t announced_length(char byte) {
    const auto b = static_cast<unsigned char>(byte);
    return b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
}

}  // namespace

void TestOutput::append(std::string_view text) {
    size_ += text.size();
    while (!text.empty()) {
        if (chunks_.empty() || chunks_.back().size() == chunks_.back().capacity()) {
            const std::size_t previous = chunks_.empty() ? 0 : chunks_.back().capacity();
            const std::size_t grown = std::clamp(previous * 2, first_chunk, largest_chunk);
            chunks_.emplace_back().reserve(std::max(grown, std::min(text.size(), largest_chunk)));
        }
        std::string& chunk = chunks_.back();
        const std::size_t room = chunk.capacity() - chunk.size();
        const std::size_t taken = std::min(room, text.size());
        chunk.append(text.substr(0, taken));
        text.remove_prefix(taken);
    }
}

std::string TestOutput::str() const {
    std::string text;
    text.reserve(size_);
    for_each_piece([&](std::string_view piece) { text.append(piece); });
    return text;
}

std::size_t TestOutput::continuation_prefix(std::string_view piece, std::string_view started) {
    const std::size_t wanted = announced_length(started.front());
    std::size_t taken = 0;
    while (started.size() + taken < wanted && taken < piece.size() &&
           is_continuation(piece[taken])) {
        ++taken;
    }
    return taken;
}

bool TestOutput::sequence_complete(std::string_view started) {
    return started.size() >= announced_length(started.front());
}

std::size_t TestOutput::unfinished_tail(std::string_view piece) {
    for (std::size_t back = 1; back <= 3 && back <= piece.size(); ++back) {
        const char byte = piece[piece.size() - back];
        if (is_continuation(byte)) continue;
        return announced_length(byte) > back ? back : 0;
    }
    return 0;
}

}  // namespace runner
