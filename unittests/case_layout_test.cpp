// Every parse case stands at its registered line, its name starting in column 4. Reports and IDEs
// point at these positions, so a line inserted above a case is a fault.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// Scans the source file that the CASE_SOURCE macro names, notes the name and line number of each
// line beginning with `TC(`, and compares the result with this fixed table. Whole maps are
// compared, so a moved, renamed, missing or unlisted case fails the test. An edit that shifts
// cases in that source therefore needs the same change here. Both sides are sorted by name, so the
// order in which entries are written here has no effect.
const std::map<std::string, int> registered_lines{{"parse_ask_alias", 197},
                                                  {"parse_cleanup_session", 253},
                                                  {"parse_cleanup_session_with_id", 264},
                                                  {"parse_deliver_alias", 158},
                                                  {"parse_doctor", 80},
                                                  {"parse_doctor_fix", 91},
                                                  {"parse_gsd_setup", 275},
                                                  {"parse_list", 223},
                                                  {"parse_live_amend_signoff", 414},
                                                  {"parse_live_clear_psyche", 469},
                                                  {"parse_live_commune", 392},
                                                  {"parse_live_commune_no_id", 403},
                                                  {"parse_live_context_save", 446},
                                                  {"parse_live_list", 383},
                                                  {"parse_live_list_psyches", 437},
                                                  {"parse_live_psyche_download", 458},
                                                  {"parse_live_pulse_wait", 426},
                                                  {"parse_live_revive", 480},
                                                  {"parse_live_revive_period", 492},
                                                  {"parse_live_start", 335},
                                                  {"parse_live_start_period", 347},
                                                  {"parse_live_stop", 359},
                                                  {"parse_live_stop_all", 371},
                                                  {"parse_poll_all_flags", 52},
                                                  {"parse_poll_minimal", 36},
                                                  {"parse_poll_session_id", 68},
                                                  {"parse_reboot", 281},
                                                  {"parse_reboot_without_id", 292},
                                                  {"parse_reply_deprecated", 210},
                                                  {"parse_ring", 173},
                                                  {"parse_ring_without_from", 185},
                                                  {"parse_send", 102},
                                                  {"parse_send_deferred", 144},
                                                  {"parse_send_with_reply_to", 130},
                                                  {"parse_send_without_from", 116},
                                                  {"parse_session_resume", 327},
                                                  {"parse_setup", 12},
                                                  {"parse_setup_with_mode", 24},
                                                  {"parse_stash", 303},
                                                  {"parse_stash_with_psyche", 315},
                                                  {"parse_stop_all", 241},
                                                  {"parse_stop_id", 229},
                                                  {"reject_unknown_subcommand", 506}};

TEST(CaseLayout, EveryCaseStandsAtItsRegisteredLine) {
    std::ifstream source(CASE_SOURCE);
    // Stops here with the path when the file cannot be opened. Without it the loop would read
    // nothing and the failure would show only an empty map.
    ASSERT_TRUE(source) << CASE_SOURCE;
    std::map<std::string, int> found;
    std::string line;
    // Lines count from 1, as editors show them. The `continue` below still runs the increment, so
    // blank lines and other code are counted too.
    for (int number = 1; std::getline(source, line); ++number) {
        // `TC(` fills columns 1 to 3, so finding it at the very start of a line also proves that
        // the name begins in column 4. An indented case is skipped and then shows as missing.
        if (!line.starts_with("TC(")) continue;
        // For `TC(parse_setup)` the parenthesis is at index 14, and 14 - 3 gives the 11 characters
        // of the name.
        const auto close = line.find(')');
        // A name that occurs twice keeps the line of its last occurrence.
        found[line.substr(3, close - 3)] = number;
    }
    EXPECT_EQ(found, registered_lines);
}

}  // namespace
