/*
 * Builds the listener that writes a run in the chosen format. The pretty and terse factories first
 * go through console_palette, which settles the colours and prepares the output stream for them.
 * The JSON and JUnit factories take no palette and leave the stream as it is.
 */
#include "report/report_formats.hpp"

#include "report/console_report.hpp"
#include "report/json_report.hpp"
#include "report/junit_report.hpp"
#include "report/palette.hpp"

namespace runner {
namespace {

Palette console_palette(const ReportContext& context) {
    Palette palette = use_colour(context.options, context.stdout_is_terminal)
                          ? Palette::for_terminal(context.options.environment)
                          : Palette();
    // Set up the stream before the report that will write to it exists. A default palette has no
    // console attributes, so this call then changes nothing.
    context.out.render_colours_of(palette);
    return palette;
}

}  // namespace

std::unique_ptr<RunListener> make_pretty_report(const ReportContext& context) {
    return std::make_unique<PrettyReport>(context.out, console_palette(context), context.options);
}

std::unique_ptr<RunListener> make_terse_report(const ReportContext& context) {
    return std::make_unique<TerseReport>(context.out, console_palette(context), context.options);
}

std::unique_ptr<RunListener> make_json_report(const ReportContext& context) {
    return std::make_unique<JsonReport>(context.out, context.options.show_output,
                                        context.options.report_time);
}

std::unique_ptr<RunListener> make_junit_report(const ReportContext& context) {
    return std::make_unique<JunitReport>(context.out, std::string(context.suite_name));
}

}  // namespace runner
