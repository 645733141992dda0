/*
 * Turns parsed command-line arguments into reader and writer settings and runs one pass of a
 * G-code program through the reader. The two halves are independent: writer_options only fills a
 * settings object, while stream_program sets up the reader, streams the records to the caller and
 * then judges how the reading ended. Bad option values surface as UsageError, problems of the
 * program as RunError. Records have already reached the caller when a reading turns out to have
 * stopped early, so output must be held back or discarded until stream_program returns.
 */
#include "cli/gcode_common.h"

#include <exception>

#include "cli/commands.h"
#include "cli/design_options.h"
#include "model/atomic_file.h"

namespace tessik::cli {

// The extern declaration in the header gives this const external linkage; without it the constant
// would be local to this source. The defaults "in" and 2 are repeated from ReaderSettings and have
// to change together with it.
const std::string_view gcode_reader_help =
    "Reading:\n"
    "  --units in|mm         units of the written program (default in); the program is\n"
    "                        converted as it is read\n"
    "  --arc-angle DEG       degrees per line piece of arcs outside the XY plane (default 2);\n"
    "                        XY arcs stay arcs\n"
    "  --default-units in|mm  units of a program that sets neither G20 nor G21 (default in)\n";

// The four axis names after --wrap repeat the check in writer_options, so a new mapping has to be
// added in both places.
const std::string_view gcode_writer_help =
    "Writing:\n"
    "  --gen-rapids          drop the program's rapid moves and generate retract, rapid and\n"
    "                        plunge moves between the cuts\n"
    "  --z-safe Z            safe height for generated retracts (default 0.5)\n"
    "  --plunge-feed F       feed of generated plunges (default 10)\n"
    "  --no-variables        write the safe height and plunge feed as numbers, not as\n"
    "                        #<z_safe> and #<plunge_feed>\n"
    "  --wrap X2A|Y2A|X2B|Y2B  map the X or Y axis onto a rotary axis around round stock\n"
    "  --rstock R            radius of the round stock (needed with --wrap)\n"
    "  --reverse-rotary      turn the rotary axis the other way\n"
    "  --no-comments         leave the program's comments out\n"
    "  --preamble TEXT       lines after the set-up block ('|' separates lines)\n"
    "  --postamble TEXT      lines at the program end ('|' separates lines)\n"
    "  --places L,R,F        decimals of lengths, rotary angles and feeds (default 4,3,1)\n";

std::string gcode_command_help(std::string_view usage)
{
    // Nothing is put between the usage and the reader's block, so the usage must end with its own
    // line feed. The reader's block ends with one, and the extra "\n" makes the blank line before
    // "Writing:".
    return std::string(usage) + std::string(gcode_reader_help) + "\n" +
           std::string(gcode_writer_help) +
           "\nExit status: 0 success, 1 the program could not be read or written, 2 usage "
           "error.\n";
}

WriterOptions writer_options(const Arguments& args)
{
    // Options with a value overwrite a setting only when given, so the defaults of WriterSettings
    // stand otherwise. The plain switches are assigned either way: an absent switch means false.
    WriterOptions options;
    if (auto text = args.value("--z-safe")) options.z_safe = parse_number(*text, "--z-safe");
    if (auto text = args.value("--plunge-feed")) {
        options.plunge_feed = parse_number(*text, "--plunge-feed");
    }
    options.no_variables = args.has("--no-variables");
    options.gen_rapids = args.has("--gen-rapids");
    options.Reverse_Rotary = args.has("--reverse-rotary");
    options.NoComments = args.has("--no-comments");
    if (auto text = args.value("--preamble")) options.preamble = *text;
    if (auto text = args.value("--postamble")) options.postamble = *text;
    if (auto text = args.value("--wrap")) {
        if (*text != "X2A" && *text != "Y2A" && *text != "X2B" && *text != "Y2B") {
            throw UsageError("--wrap: expected X2A, Y2A, X2B or Y2B, not '" + *text + "'");
        }
        options.Wrap = *text;
        // Only this direction is enforced: a wrap needs a radius, but --rstock without --wrap is
        // accepted, and its value is still checked below.
        if (!args.has("--rstock")) throw UsageError("--wrap needs --rstock R");
    }
    if (auto text = args.value("--rstock")) {
        options.Rstock = parse_number(*text, "--rstock");
        // Written as a negated "above" so that a NaN, which fails every comparison, is refused
        // along with 0 and negative values.
        if (!(options.Rstock > 0.0)) throw UsageError("--rstock: the radius must be above 0");
    }
    if (auto text = args.value("--places")) {
        // Three numbers are required because places[0] to places[2] are read below without a
        // further size check.
        const std::vector<double> places = parse_number_list(*text, 3, 3, "--places");
        for (double value : places) {
            if (value != static_cast<double>(static_cast<int>(value)) || value < 0 || value > 12) {
                throw UsageError("--places: each count must be a whole number 0 to 12");
            }
        }
        // The order is lengths, rotary angles, feeds: "4,3,1" gives PLACES_L 4, PLACES_R 3 and
        // PLACES_F 1.
        options.PLACES_L = static_cast<int>(places[0]);
        options.PLACES_R = static_cast<int>(places[1]);
        options.PLACES_F = static_cast<int>(places[2]);
    }
    // A text holding a line break would break the one-statement-per-line form of the program.
    for (const std::string* text : {&options.preamble, &options.postamble}) {
        // Either character alone is enough to refuse the text. The '|' separators are left in
        // place here.
        if (text->find_first_of("\r\n") != std::string::npos) {
            throw UsageError("--preamble/--postamble: use '|' to separate lines");
        }
    }
    return options;
}

namespace {

// The reader's settings of the command line: output units and the arc angle.
struct ReaderSettings {
    std::string units = "in";
    double arc_angle = 2.0;
};

ReaderSettings reader_settings(const Arguments& args)
{
    ReaderSettings settings;
    if (auto text = args.value("--units")) {
        if (*text != "in" && *text != "mm") throw UsageError("--units: expected in or mm");
        settings.units = *text;
    }
    if (auto text = args.value("--arc-angle")) {
        settings.arc_angle = parse_number(*text, "--arc-angle");
        // Both limits are themselves allowed. At 180 degrees a half circle is a single line piece;
        // at the default of 2 it takes 90.
        if (settings.arc_angle < 0.001 || settings.arc_angle > 180.0) {
            throw UsageError("--arc-angle: must be between 0.001 and 180 degrees");
        }
    }
    return settings;
}

// What a reading ended with: a file that could not be read, the reader's messages, or a reading
// that stopped early. Throws RunError when nothing may be written.
void take_reading_end(G_Code_Reader& reader, const std::string& path,
                      const std::vector<std::string>& messages)
{
    // Tested first, because without a readable file there is nothing else to report: the messages
    // and the units note are skipped, and the reader's own stop message is preferred over the
    // general one.
    if (reader.read_end == ReadEnd::unreadable) {
        throw RunError(reader.stop_message.empty() ? "Unable to open file: " + path
                                                   : reader.stop_message);
    }
    // Messages and note go out before the stopped-early test throws, so the user sees what the
    // reader said ahead of the failure.
    for (const std::string& message : messages) report_line(message);
    if (const std::string note = reader.units_note(); !note.empty()) report_line(note);
    if (reader.read_end == ReadEnd::stopped_early) {
        throw RunError(path + ": reading stopped early; no output written");
    }
}

}  // namespace

void stream_program(G_Code_Reader& reader, const std::string& path, const Arguments& args,
                    const std::function<void(GCodeRecord&&)>& on_record, bool quiet)
{
    // Settings are parsed before the reader is touched, so a bad --units or --arc-angle ends the
    // command before any record is handed out.
    const ReaderSettings settings = reader_settings(args);
    reader.default_units = default_units_option(args);
    if (quiet) {
        reader.set_message_sink([](std::string_view) {});
    } else {
        reader.set_message_sink(report_line);
    }
    // on_program puts the path in front of errors thrown by the reader or by on_record, but lets a
    // FileWriteError through unchanged because that names its output.
    const std::vector<std::string> messages = on_program(path, [&] {
        return reader.stream_g_code(path, on_record, false, settings.arc_angle, settings.units, "");
    });
    // A quiet pass withholds the returned messages, yet the end of the reading is still checked,
    // so a second pass can fail just as the first can.
    take_reading_end(reader, path, quiet ? std::vector<std::string>() : messages);
}

}  // namespace tessik::cli
