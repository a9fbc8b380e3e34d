/*
 * Splits a byte buffer into words at its NUL bytes in one pass.
 */
#include "argument_bytes.hpp"

namespace fuzzing {

std::vector<std::string> words_from_bytes(std::span<const std::uint8_t> bytes) {
    std::vector<std::string> words;
    std::string current;
    for (const std::uint8_t byte : bytes) {
        if (byte == 0) {
            words.push_back(std::move(current));
            // A moved-from string has an unspecified value, so it is emptied before the next word.
            current.clear();
        } else {
            current.push_back(static_cast<char>(byte));
        }
    }
    if (!current.empty()) words.push_back(std::move(current));
    return words;
}

}  // namespace fuzzing
