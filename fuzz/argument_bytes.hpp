#pragma once

// How a harness input becomes an argument vector: shared by the fuzz harnesses and the replay
// test, and written the same way by make_corpus.py.
//
// Each NUL byte ends a word; bytes after the last NUL form one more word. So the empty input is
// the empty vector, "\0" is one empty word, and every other byte (line breaks, invalid UTF-8,
// anything) can appear inside a word. Real argument words never hold NUL, so nothing is lost.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace fuzzing {

std::vector<std::string> words_from_bytes(std::span<const std::uint8_t> bytes);

}  // namespace fuzzing
