// The runner's terminfo reader, checked against ncurses on every description installed here:
// the same capabilities, expanded to the same bytes.

#include <gtest/gtest.h>

#include <curses.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <term.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "report/terminfo.hpp"
#include "support/environment_of.hpp"

namespace {

namespace fs = std::filesystem;
using runner::terminfo::Description;

// Uses the overloads that take an error code, so a root that does not exist adds nothing instead
// of throwing, and an error in mid-walk ends that root only.
std::vector<fs::path> installed_descriptions() {
    std::vector<fs::path> files;
    for (const char* root : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator(root, error);
             !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
            // Follows symbolic links, so a name that links to a description is included.
            if (it->is_regular_file()) files.push_back(it->path());
        }
    }
    return files;
}

std::string read_bytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// ncurses' view of one description file, loaded through TERMINFO so the same file is read.
struct NcursesView {
    std::optional<std::string> setaf, sgr0;
    // Expansions of setaf by colour number; stays empty when the description has no setaf.
    std::map<int, std::string> colours;
};

std::optional<std::string> ncurses_string(const char* name) {
    const char* value = tigetstr(const_cast<char*>(name));
    // tigetstr returns null for a capability the terminal lacks and -1 for a name that is not a
    // string capability; neither may be read as text.
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return std::nullopt;
    return std::string(value);
}

// Descriptions lie at root/bucket/name, so the root is two levels up: /usr/share/terminfo/x/xterm
// is loaded as "xterm" with TERMINFO set to /usr/share/terminfo. Nothing is returned when ncurses
// refuses the file.
std::optional<NcursesView> ncurses_view(const fs::path& file) {
    const std::string directory = file.parent_path().parent_path().string();
    ::setenv("TERMINFO", directory.c_str(), 1);
    // Puts the current terminal aside, so that it can be restored below and is not mistaken for
    // the one loaded here.
    TERMINAL* previous = set_curterm(nullptr);
    int status = 0;
    // With a status pointer, setupterm reports an error instead of printing it and ending the
    // program; 1 means the entry was found.
    const bool loaded = setupterm(file.filename().c_str(), -1, &status) == OK && status == 1;
    std::optional<NcursesView> view;
    if (loaded) {
        view.emplace();
        view->setaf = ncurses_string("setaf");
        view->sgr0 = ncurses_string("sgr0");
        if (view->setaf) {
            // Descriptions often change form at 8 and at 16 colours, so the values lie on both
            // sides of those steps.
            for (int colour : {0, 1, 2, 3, 7, 8, 9, 15, 16, 255}) {
                // tiparm returns a buffer that its next call reuses; storing the result as a
                // std::string copies it in time.
                view->colours[colour] =
                    tiparm(view->setaf->c_str(), colour, 0, 0, 0, 0, 0, 0, 0, 0);
            }
        }
    }
    // Restore first, then delete, so that the terminal being freed is no longer the current one.
    TERMINAL* ours = set_curterm(previous);
    if (ours != nullptr && ours != previous) del_curterm(ours);
    ::unsetenv("TERMINFO");
    return view;
}

// The bytes of an installed description that ncurses loads.
std::string a_loadable_description() {
    for (const auto& file : installed_descriptions()) {
        if (ncurses_view(file)) return read_bytes(file);
    }
    // Empty when ncurses loads none; the tests that use it assert against that before going on.
    return {};
}

TEST(Terminfo, ReadsEveryInstalledDescriptionAsNcursesDoes) {
    const auto files = installed_descriptions();
    ASSERT_FALSE(files.empty()) << "no terminfo descriptions installed";
    std::size_t compared = 0;
    for (const auto& file : files) {
        const auto ncurses = ncurses_view(file);
        if (!ncurses) continue;  // a file ncurses will not load either
        const auto ours = Description::parse(read_bytes(file));
        // A file that ncurses accepts has to parse here as well; refusing it is a failure, not a
        // reason to skip.
        ASSERT_TRUE(ours.has_value()) << file;
        // Compares optionals, so a capability absent on one side only is a difference too.
        EXPECT_EQ(ours->string_capability(runner::terminfo::setaf_position), ncurses->setaf)
            << file;
        EXPECT_EQ(ours->string_capability(runner::terminfo::sgr0_position), ncurses->sgr0) << file;
        for (const auto& [colour, expected] : ncurses->colours) {
            // There are colours only when setaf was present, so it can be dereferenced here.
            EXPECT_EQ(runner::terminfo::expand(*ncurses->setaf, colour), expected)
                << file << " colour " << colour;
        }
        ++compared;
    }
    // Without this, the test would pass having skipped all the files.
    EXPECT_GT(compared, 0u);
}

// Every operator of parameterised strings, each against ncurses' own expansion.
TEST(Terminfo, ExpandsParameterisedStringsAsNcursesDoes) {
    // Among the operators are awkward inputs: division by zero, an unknown operator, a lone "%" at
    // the end and conditionals inside conditionals. The long colour format gives "33m" for 3,
    // "91m" for 9 and "38;5;200m" for 200.
    const std::vector<std::string> formats = {
        "plain",
        "%%",
        "%p1%d",
        "%p1%03d",
        "%p1%x",
        "%p1%X",
        "%p1%o",
        "%p1%:-3d|",
        "%p1%100d|%p1%.80x|%p1%:-70d|",  // fields wider than a small formatting buffer
        "%p1%c",
        "%p1%{10}%+%d",
        "%p1%{3}%-%d",
        "%p1%{3}%*%d",
        "%p1%{2}%/%d",
        "%p1%{4}%m%d",
        "%{0}%{0}%/%d",
        "%p1%{6}%&%d",
        "%p1%{8}%|%d",
        "%p1%{5}%^%d",
        "%p1%!%d",
        "%p1%~%d",
        "%'A'%d",
        "%p2%d%p9%d",
        "%i%p1%d;%p2%d",
        "%p1%Pa%ga%ga%+%d",
        "%p1%PZ%gZ%d",
        "%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m",
        "%?%p1%{2}%=%tA%e%?%p1%{3}%=%tB%eC%;%;",
        "%?%p1%t[%?%p1%{1}%>%tbig%;]%;",
        "%?%p1%{1}%A%tx%;%?%{0}%p1%O%ty%;",
        "\x1b[%p1%{30}%+%dm",
        "%p1%{1}%=%{0}%=%d",
        "%Z",
        "trailing %",
    };
    for (int value : {0, 1, 2, 3, 7, 9, 12, 15, 200}) {
        for (const auto& format : formats) {
            // tiparm receives the value and eight zeros. `expand` is given only the value, so it
            // has to treat %p2 and %p9 as zero to agree.
            EXPECT_EQ(
                runner::terminfo::expand(format, value),
                std::optional<std::string>(tiparm(format.c_str(), value, 0, 0, 0, 0, 0, 0, 0, 0)))
                << "format \"" << format << "\" with " << value;
        }
    }
}

TEST(Terminfo, SearchesTheDirectoriesInTerminfoOrder) {
    // Goes from a map of variables through the parsed settings to the directory list. The
    // separator is a parameter, so both conventions can be tried on one platform.
    const auto dirs = [](std::map<std::string, std::string> variables, char separator) {
        const runner::Environment env = support::environment_of(variables);
        std::vector<std::string> out;
        const runner::EnvironmentSettings settings = runner::read_environment(env);
        for (const auto& path : runner::terminfo::search_directories(settings, separator))
            out.push_back(path.string());
        return out;
    };
    const std::vector<std::string> usual{"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
    EXPECT_EQ(dirs({}, ':'), usual);
    // TERMINFO comes first, then the one under HOME, then the entries of TERMINFO_DIRS. The empty
    // entry in "/a::/b" expands to the usual three, which also close the list; repeats are not
    // removed.
    std::vector<std::string> all{"/own",          "/home/u/.terminfo",   "/a", "/etc/terminfo",
                                 "/lib/terminfo", "/usr/share/terminfo", "/b"};
    all.insert(all.end(), usual.begin(), usual.end());
    EXPECT_EQ(dirs({{"TERMINFO", "/own"}, {"HOME", "/home/u"}, {"TERMINFO_DIRS", "/a::/b"}}, ':'),
              all);
    // With ";" as separator, the colon after the drive letter stays part of the path.
    EXPECT_EQ(dirs({{"TERMINFO_DIRS", "C:\\t;D:\\u"}}, ';').front(), "C:\\t");
    // Empty variables count as unset. An empty TERMINFO_DIRS is not one empty entry, which would
    // put the usual directories in twice.
    EXPECT_EQ(dirs({{"TERMINFO", ""}, {"HOME", ""}, {"TERMINFO_DIRS", ""}}, ':'), usual);
}

// Descriptions are found under their first letter or its hexadecimal code, the first directory
// that has one wins, and a name cannot reach outside the directories.
TEST(Terminfo, FindsDescriptionsByLetterOrHexadecimalBucket) {
    const std::string bytes = a_loadable_description();
    ASSERT_FALSE(bytes.empty());
    // The process id keeps test programs running at the same time out of each other's directories;
    // clearing it first removes what an earlier process with that id left.
    const fs::path root =
        fs::temp_directory_path() / ("terminfo_test_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "letters" / "m");
    // 6d is the hexadecimal code of "m", the other bucket name under which "mine" may be filed.
    fs::create_directories(root / "hex" / "6d");
    fs::create_directories(root / "broken" / "m");
    // The stream is a temporary and closes at the end of the statement, so the bytes are in the
    // file before `find` looks.
    std::ofstream(root / "letters" / "m" / "mine", std::ios::binary) << bytes;
    std::ofstream(root / "hex" / "6d" / "mine", std::ios::binary) << bytes;
    std::ofstream(root / "broken" / "m" / "mine", std::ios::binary) << "not a description";
    // A valid description one level above "letters". If "../secret" were simply appended it would
    // be found, so the refusal below is due to the name and not to the content.
    std::ofstream(root / "secret", std::ios::binary) << bytes;

    using runner::terminfo::find;
    EXPECT_TRUE(find("mine", {root / "letters"}).has_value());
    EXPECT_TRUE(find("mine", {root / "hex"}).has_value());
    // A file that does not parse does not end the search; the next directory still gets its turn.
    EXPECT_TRUE(find("mine", {root / "broken", root / "hex"}).has_value());
    EXPECT_FALSE(find("mine", {root / "broken"}).has_value());
    EXPECT_FALSE(find("other", {root / "letters", root / "hex"}).has_value());
    for (const char* name : {"", "../secret", "m/../../secret", "..", "."}) {
        EXPECT_FALSE(find(name, {root / "letters"}).has_value()) << name;
    }
    fs::remove_all(root);
}

TEST(Terminfo, RefusesMalformedDescriptions) {
    const std::string good = a_loadable_description();
    ASSERT_FALSE(good.empty());
    EXPECT_FALSE(Description::parse("").has_value());
    EXPECT_FALSE(Description::parse(std::string(12, '\0')).has_value());  // no magic number
    // Cut inside the sections the header declares, a description is refused, not overread.
    const std::size_t names =
        static_cast<unsigned char>(good[2]) | (static_cast<unsigned char>(good[3]) << 8);
    // The lengths are one byte short of the 12-byte header, the header alone, half of the names
    // section and one byte past it. `names` is that section's size, low byte first; the casts keep
    // bytes above 127 from turning negative.
    for (std::size_t length : {std::size_t{11}, std::size_t{12}, 12 + names / 2, 12 + names + 1}) {
        EXPECT_FALSE(Description::parse(good.substr(0, length)).has_value()) << length;
    }
    // The same bytes uncut, to show that the refusals above come from the cuts.
    EXPECT_TRUE(Description::parse(good).has_value());
}

// Numbers wrap as the format defines them, and no operand traps: INT_MIN / -1 would end the
// program with SIGFPE, and overflowing pushes, sums and products are undefined behaviour.
TEST(Terminfo, ArithmeticWrapsAndNeverTraps) {
    struct Case {
        const char* format;
        int first_parameter;
        const char* expected;
    };
    // Expected values are written out, not taken from ncurses. `%{0}%~` makes -1 and
    // `%{2147483647}%~` makes INT_MIN. Dividing by zero gives 0, as does its remainder. 4294967297
    // is 2^32 + 1 and leaves 1; three times 1431655766 is 2^32 + 2 and leaves 2.
    const Case cases[] = {
        {"%{2147483647}%~%{0}%~%/%d", 0, "-2147483648"},  // INT_MIN / -1
        {"%{2147483647}%~%{0}%~%m%d", 0, "0"},            // INT_MIN % -1
        {"%p1%{0}%~%/%d;%p1%{0}%~%m%d", -7, "7;0"},
        {"%p1%{0}%/%d;%p1%{0}%m%d", 5, "0;0"},
        {"%{2147483648}%d", 0, "-2147483648"},
        {"%{4294967297}%d", 0, "1"},
        {"%{99999999999999999999}%d", 0, "1661992959"},  // 10^20 - 1 modulo 2^32
        {"%p1%{1}%+%d", 2147483647, "-2147483648"},
        {"%p1%{1}%-%d", -2147483647 - 1, "2147483647"},
        {"%p1%p1%*%d", 65536, "0"},
        {"%p1%{3}%*%d", 1431655766, "2"},
        {"%i%p1%d", 2147483647, "-2147483648"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(runner::terminfo::expand(c.format, c.first_parameter),
                  std::optional<std::string>(c.expected))
            << c.format << " with " << c.first_parameter;
    }
}

// A printf field is formatted in full up to largest_field characters; a wider one, or an
// expansion past largest_expansion, refuses the whole string rather than spend seconds on it.
TEST(Terminfo, WideFieldsAndLongExpansionsAreRefused) {
    using runner::terminfo::largest_expansion;
    using runner::terminfo::largest_field;
    // Built from the limit itself, so these cases move with it when it changes.
    const std::string widest = "%p1%" + std::to_string(largest_field) + "d";
    const std::string too_wide = "%p1%" + std::to_string(largest_field + 1) + "d";
    const std::string most_precise = "%p1%." + std::to_string(largest_field) + "d";
    const std::string too_precise = "%p1%." + std::to_string(largest_field + 1) + "d";
    std::string past_the_limit;  // each field fits, together they do not
    // The size divided by `widest.size()` is the number of copies so far, each worth
    // `largest_field` characters. It stops at the first count past the limit: with a field of 10
    // and a limit of 25, after three copies.
    while (past_the_limit.size() / widest.size() * largest_field <= largest_expansion) {
        past_the_limit += widest;
    }
    struct Case {
        std::string format;
        std::optional<std::size_t> length;  // of the expansion; nothing when refused
    };
    // The 3 extra characters are the escape, the "[" and the "m". A precision over the limit is
    // refused even beside a width of 1, and so are numbers too large for an int. A field too wide
    // in a branch not taken does no harm: only the "x" is left.
    const Case cases[] = {
        {widest, largest_field},
        {most_precise, largest_field},
        {"\x1b[" + widest + "m", largest_field + 3},
        {too_wide, std::nullopt},
        {too_precise, std::nullopt},
        {"%p1%1." + std::to_string(largest_field + 1) + "x", std::nullopt},
        {"\x1b[3%p1%1000000000dm", std::nullopt},
        {"%p1%:-2147483648d", std::nullopt},
        {"%p1%99999999999999999999.99999999999999999999d", std::nullopt},
        {"%?%p1%t" + too_wide + "%;", std::nullopt},  // the taken branch decides
        {"%?%p1%!%t" + too_wide + "%;x", 1},
        {past_the_limit, std::nullopt},
        {std::string(largest_expansion, 'x'), largest_expansion},
        {std::string(largest_expansion + 1, 'x'), std::nullopt},
    };
    for (const Case& c : cases) {
        // 7 is a single digit, so the length comes from the padding, and it is not zero, so
        // `%?%p1%t` takes its branch.
        const auto expanded = runner::terminfo::expand(c.format, 7);
        // The message shows only the start of the format, which can be as long as
        // `largest_expansion`.
        EXPECT_EQ(expanded.has_value(), c.length.has_value()) << c.format.substr(0, 60);
        if (expanded && c.length) {
            EXPECT_EQ(expanded->size(), *c.length) << c.format.substr(0, 60);
        }
    }
}

// A description is looked up at paths the environment names: only regular files are read, and
// nothing there (a FIFO without a writer, a device, a directory) makes the lookup wait.
TEST(Terminfo, ReadsOnlyRegularFilesAndNeverWaits) {
    const std::string bytes = a_loadable_description();
    ASSERT_FALSE(bytes.empty());
    const fs::path root =
        fs::temp_directory_path() / ("terminfo_files_" + std::to_string(::getpid()));
    fs::remove_all(root);
    const fs::path bucket = root / "m";
    fs::create_directories(bucket);
    std::ofstream(root / "real", std::ios::binary) << bytes;
    // Lies outside the bucket, as the target of the link case; the bucket gets a FIFO of its own.
    ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0600), 0);

    struct Case {
        // Starts with "m", so that the lookup goes to the one bucket made above.
        const char* name;
        std::function<void(const fs::path&)> make;
        bool found;
    };
    // A link is judged by what it leads to: one to a regular file is read, one to a FIFO or a
    // device is not.
    const Case cases[] = {
        {"m-regular", [&](const fs::path& at) { fs::copy_file(root / "real", at); }, true},
        {"m-link", [&](const fs::path& at) { fs::create_symlink(root / "real", at); }, true},
        {"m-fifo", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }, false},
        {"m-link-to-fifo", [&](const fs::path& at) { fs::create_symlink(root / "fifo", at); },
         false},
        {"m-device", [](const fs::path& at) { fs::create_symlink("/dev/zero", at); }, false},
        {"m-directory", [](const fs::path& at) { fs::create_directory(at); }, false},
        {"m-oversized",
         [&](const fs::path& at) {
             // A valid description followed by 1048576 zero bytes: its beginning would parse, so
             // it is the size that has it refused.
             std::ofstream(at, std::ios::binary) << bytes << std::string(1 << 20, '\0');
         },
         false},
    };
    for (const Case& c : cases) {
        const fs::path at = bucket / c.name;
        c.make(at);
        // Looked up on a thread of its own, so a lookup stuck on the FIFO fails here instead of
        // hanging the suite; opening the FIFO's other end then lets it go.
        auto lookup = std::async(
            std::launch::async, [&] { return runner::terminfo::find(c.name, {root}).has_value(); });
        // The future's destructor waits for the thread, so reporting the failure is not enough; a
        // stuck lookup has to be released before the loop goes on.
        if (lookup.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            ADD_FAILURE() << c.name << ": the lookup is still waiting";
            for (const char* fifo : {"fifo", "m/m-fifo"}) {
                // Opened for reading and writing, a FIFO on Linux needs no partner, so this does
                // not block and serves as the missing writer. Closing it gives the reader its end
                // of file. A FIFO not made yet yields -1 and is passed over.
                const int fd = ::open((root / fifo).c_str(), O_RDWR | O_NONBLOCK);
                if (fd >= 0) ::close(fd);
            }
        }
        // Waits for the thread to finish, which it must before `c` and `root`, captured by
        // reference, go away.
        EXPECT_EQ(lookup.get(), c.found) << c.name;
    }
    fs::remove_all(root);
}

}  // namespace
