#pragma once

// The runner's own options as one table: the command-line parser, the help page and the checks all
// read it, so the three cannot drift apart.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace runner {

// One identifier per option, in the order the help page lists them; `nocapture` is accepted but
// never listed.
enum class OptionId {
    include_ignored,
    ignored,
    force_run_in_process,
    exclude_should_panic,
    test,
    bench,
    list,
    fail_fast,
    help,
    logfile,
    no_capture,
    nocapture,
    test_threads,
    skip,
    quiet,
    exact,
    color,
    format,
    show_output,
    unstable_z,
    report_time,
    ensure_time,
    shuffle,
    shuffle_seed,
};

inline constexpr std::size_t option_count = static_cast<std::size_t>(OptionId::shuffle_seed) + 1;

struct OptionEntry {
    OptionId id;
    char short_name = '\0';        // '\0': no short form
    std::string_view long_name;    // empty: no long form
    std::string_view value_name;   // empty: a flag, which takes no value
    std::string_view description;  // stored lines separated by '\n'; the help page refills each
    bool unstable_only = false;    // refused unless `-Z unstable-options` is allowed
    bool repeatable = false;       // may be given more than once; every value is kept
    bool listed = true;            // shown on the help page

    bool takes_value() const { return !value_name.empty(); }
    // The name used when the option is reported as given twice: the long name if any.
    std::string_view display_name() const {
        return long_name.empty() ? std::string_view(&short_name, 1) : long_name;
    }
};

// Every option, in help-page order; entry i has OptionId i.
std::span<const OptionEntry> option_table();

const OptionEntry& option_entry(OptionId id);

const OptionEntry* find_long_option(std::string_view long_name);
const OptionEntry* find_short_option(char short_name);

inline constexpr std::size_t index_of(OptionId id) {
    return static_cast<std::size_t>(id);
}

}  // namespace runner
