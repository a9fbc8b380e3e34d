// Replays every committed fuzz input (seed corpora and past failures) through the same checks
// the fuzz harnesses apply, so each build re-proves them without clang or libFuzzer.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "argument_bytes.hpp"
#include "complete_property.hpp"
#include "markup_escape_property.hpp"
#include "parse_property.hpp"
#include "runner_options_property.hpp"
#include "terminfo_property.hpp"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps line endings and control bytes as they are stored, on Windows too. An empty
// file gives an empty vector and is still replayed, as the empty input.
std::vector<std::uint8_t> read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    // Stream buffer iterators take raw characters, where istream_iterator would skip whitespace
    // bytes that belong to the input.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The inputs of one harness: its seed corpus and its regressions. Notes and placeholders
// (README.md, .gitkeep) are not inputs.
std::vector<fs::path> inputs_of(const std::string& harness) {
    std::vector<fs::path> files;
    for (const char* folder : {"corpus", "regressions"}) {
        const fs::path dir = fs::path(MIRREL_FUZZ_DIR) / folder / harness;
        // A harness without one of the two folders just adds nothing from it; iterating a missing
        // directory would throw.
        if (!fs::is_directory(dir)) continue;
        for (const auto& entry : fs::directory_iterator(dir)) {
            const std::string name = entry.path().filename().string();
            // Subdirectories are passed over, not descended into. The filter goes by name alone,
            // so an input saved as "case.md" or ".case" would never be replayed.
            if (!entry.is_regular_file() || name.starts_with('.') || name.ends_with(".md"))
                continue;
            files.push_back(entry.path());
        }
    }
    // Corpus files come before regressions, but the order within a folder is unspecified, so no
    // test may rely on it.
    return files;
}

TEST(FuzzReplay, ParseInputsKeepTheirProperties) {
    const auto files = inputs_of("fuzz_parse");
    // Without this stop, a wrong directory would leave the loop nothing to do and the test would
    // pass having checked nothing.
    ASSERT_FALSE(files.empty()) << "no inputs under " << MIRREL_FUZZ_DIR;
    for (const fs::path& file : files) {
        const auto bytes = read_bytes(file);
        const auto violation = fuzzing::parse_property_violation(fuzzing::words_from_bytes(bytes));
        // EXPECT rather than ASSERT lets the loop go on, so one run names every file that breaks a
        // property.
        EXPECT_FALSE(violation.has_value()) << file << ": " << violation.value_or("");
    }
}

TEST(FuzzReplay, ParseInputsCompleteAsTheyParse) {
    // Shares the parse harness's folder and decoding, so an input added there is held to both
    // properties.
    const auto files = inputs_of("fuzz_parse");
    ASSERT_FALSE(files.empty()) << "no inputs under " << MIRREL_FUZZ_DIR;
    for (const fs::path& file : files) {
        const auto bytes = read_bytes(file);
        const auto violation =
            fuzzing::complete_property_violation(fuzzing::words_from_bytes(bytes));
        EXPECT_FALSE(violation.has_value()) << file << ": " << violation.value_or("");
    }
}

TEST(FuzzReplay, RunnerOptionInputsKeepTheirProperties) {
    const auto files = inputs_of("fuzz_runner_options");
    ASSERT_FALSE(files.empty()) << "no inputs under " << MIRREL_FUZZ_DIR;
    for (const fs::path& file : files) {
        const auto bytes = read_bytes(file);
        const auto violation =
            fuzzing::runner_options_violation(fuzzing::command_line_from_bytes(bytes));
        EXPECT_FALSE(violation.has_value()) << file << ": " << violation.value_or("");
    }
}

TEST(FuzzReplay, ReportEscapeInputsKeepTheirProperties) {
    const auto files = inputs_of("fuzz_markup_escape");
    ASSERT_FALSE(files.empty()) << "no inputs under " << MIRREL_FUZZ_DIR;
    for (const fs::path& file : files) {
        const auto bytes = read_bytes(file);
        // Built from the iterator range, so zero bytes inside the input stay part of the text.
        const std::string text(bytes.begin(), bytes.end());
        const auto violation = fuzzing::markup_escape_violation(text);
        EXPECT_FALSE(violation.has_value()) << file << ": " << violation.value_or("");
    }
}

TEST(FuzzReplay, TerminfoInputsKeepTheirProperties) {
    const auto files = inputs_of("fuzz_terminfo");
    ASSERT_FALSE(files.empty()) << "no inputs under " << MIRREL_FUZZ_DIR;
    for (const fs::path& file : files) {
        const auto bytes = read_bytes(file);
        // The view borrows from `bytes`, which outlives the call, and its explicit size carries it
        // past zero bytes.
        const auto violation = fuzzing::terminfo_violation(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        EXPECT_FALSE(violation.has_value()) << file << ": " << violation.value_or("");
    }
}

}  // namespace
