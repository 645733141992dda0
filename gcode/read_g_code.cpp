// Reading a G-code program: the reading's life, from opening the program to how it ended.
//
// Each line is first cleaned (line_cleaning.h: comments, case and blanks, variables, expressions)
// and then read by the modal reader (modal_reader.h), which hands its records to the reading's
// output: the record list here, or the viewer's rows (path_stream.cpp). A reading ends complete,
// stopped early, failed or cancelled, and the reader's read_end, stop_message and messages say
// which.

#include "gcode/g_code_reader.h"

#include "gcode/control_flow.h"
#include "gcode/huge_pages.h"
#include "gcode/modal_reader.h"
#include "gcode/number_text.h"
#include "gcode/program_file.h"
#include "gcode/record_output.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>

namespace tessik {

// The case numbers are positions of alternatives in the GCodeRecord variant, so reordering that
// variant changes the answers without a compile error. An arc gives its own kind, and a record
// that is no move gives -1.
int move_kind(const GCodeRecord& record)
{
    switch (record.index()) {
        case 3:
            return 0;
        case 4:
            return 1;
        case 5:
            return std::get<ArcMove>(record).kind;
        default:
            return -1;
    }
}

G_Code_Reader::G_Code_Reader() = default;

std::size_t G_Code_Reader::record_budget(std::size_t input_bytes, std::size_t cap) const
{
    // Dividing before multiplying detects a product too large for size_t, which then counts as
    // SIZE_MAX instead of wrapping round to a small budget.
    const std::size_t by_size = input_bytes > SIZE_MAX / kRecordsPerInputByte
                                    ? SIZE_MAX
                                    : input_bytes * kRecordsPerInputByte;
    // A lowered max_records lowers every budget.
    const std::size_t most = max_records < kMaxRecords ? std::min(max_records, cap) : cap;
    // The floor kMinRecordBudget lets a very short program still expand, for example through
    // loops; the ceiling is applied last and wins when it is below that floor.
    return std::min(most, std::max(kMinRecordBudget, by_size));
}

void G_Code_Reader::set_message_sink(MessageSink sink)
{
    m_message_sink = std::move(sink);
}

void G_Code_Reader::fmessage(std::string_view text, bool newline) const
{
    // A sink gets the bare text and is not told about `newline`, which matters for stdout alone.
    if (m_message_sink) {
        m_message_sink(text);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (newline) std::fputc('\n', stdout);
}

std::string G_Code_Reader::units_note() const
{
    if (units_assumed_line == 0) return {};
    return std::string(
               "Note: the program sets neither G20 nor G21 before its first length; it "
               "was read in ") +
           (default_units == "mm" ? "millimetres" : "inches") +
           " ( G-Code File Line: " + std::to_string(units_assumed_line) + " )";
}

// Returns `line` without the characters s to e, both included; e == -1 means up to the end. With
// "ABCDE", s = 1 and e = 3 the result is "AE". A range that is empty after clamping, or that
// starts past the end, leaves the text unchanged.
std::string G_Code_Reader::rm_text(std::string_view line, long s, long e)
{
    const long n = static_cast<long>(line.size());
    if (e == -1 || e >= n) e = n - 1;
    if (s < 0) s = 0;
    if (s > e || s >= n) return std::string(line);
    std::string out(line.substr(0, static_cast<std::size_t>(s)));
    out.append(line.substr(static_cast<std::size_t>(e + 1)));
    return out;
}

std::string G_Code_Reader::insert_text(std::string_view line, std::string_view itext, long s)
{
    // A negative position inserts at the front and one past the end appends, so substr is not
    // given an offset beyond the text, for which it would throw.
    const std::size_t at = s < 0 ? 0 : std::min(static_cast<std::size_t>(s), line.size());
    std::string out(line.substr(0, at));
    out.append(itext);
    out.append(line.substr(at));
    return out;
}

namespace {

// The unset coordinates of the first moves become the first values of their axes: the end
// coordinates of the first moves, until every axis has met a set one (rapid moves keep theirs).
void resolve_unset(GCodeRecordList& data)
{
    GCoord first[3];
    bool found[3] = {false, false, false};
    // Counts the records looked at, including the one that supplies the last missing axis; the
    // second loop goes no further than this.
    std::size_t walked = 0;
    for (const auto& record : data) {
        ++walked;
        const GPoint* end = nullptr;
        if (const auto* r = std::get_if<RapidMove>(&record)) end = &r->end;
        if (const auto* l = std::get_if<LinearMove>(&record)) end = &l->end;
        if (const auto* a = std::get_if<ArcMove>(&record)) end = &a->end;
        if (end == nullptr) continue;
        for (int axis = 0; axis < 3; ++axis) {
            if (!found[axis]) {
                // An unset value is stored too but leaves found[axis] false, so a later move
                // overwrites it. An axis that no move sets stays unset, and resolving then changes
                // nothing for it.
                first[axis] = (*end)[axis];
                found[axis] = first[axis].is_set();
            }
        }
        if (found[0] && found[1] && found[2]) break;
    }
    auto resolve = [&](GPoint& p) {
        for (int axis = 0; axis < 3; ++axis) {
            if (!p[axis].is_set()) p[axis] = first[axis];
        }
    };
    // If the first linear move ends at X2 with Y unset and the second ends at Y5, with Z set in
    // both, the walk stops after two records and the unset Y values in them become 5. Rapid moves
    // can supply such a value although they are not altered themselves.
    for (std::size_t i = 0; i < walked; ++i) {
        if (auto* l = std::get_if<LinearMove>(&data[i])) {
            resolve(l->start);
            resolve(l->end);
        } else if (auto* a = std::get_if<ArcMove>(&data[i])) {
            resolve(a->start);
            resolve(a->end);
        }
    }
}

double accuracy_from_text(const std::string& Accuracy, const std::string& units)
{
    // The default tolerance follows the units of the result: 0.001 for inches, 0.025 for
    // millimetres.
    if (Accuracy.empty()) return units == "in" ? 0.001 : 0.025;
    const auto value = parse_gcode_number(Accuracy);
    if (!value) throw GCodeError("ERROR: Accuracy is not a number: " + Accuracy);
    return *value;
}

}  // namespace

namespace reading {

void resolve_unset_coordinates(GCodeRecordList& data)
{
    resolve_unset(data);
}

// The control flow is built on *m_program, so m_program has to be declared before m_flow in the
// class: members are initialised in declaration order, whatever the order written here.
Reading::Reading(G_Code_Reader& reader, RecordOutput& output, bool xy_arc_to_line,
                 std::size_t budget)
    : m_reader(reader),
      m_output(output),
      m_program(std::make_unique<ProgramReader>(reader, output, xy_arc_to_line, budget)),
      m_flow(std::make_unique<ControlFlow>(*m_program, reader.max_loop_passes))
{
}

Reading::~Reading() = default;

void Reading::time_with(RunTimer* timer)
{
    m_program->time_with(timer);
}

// Returns true while more lines are wanted. False means that stop() has already recorded the
// outcome, so the caller must feed no more and must not call complete(). A failure is recorded in
// the reader first and then thrown on.
bool Reading::line(std::string_view raw)
{
    // Counted before the line is handled, so the out-of-memory message numbers lines from 1.
    ++m_lines;
    try {
        // This handler must come before the one for std::exception, from which bad_alloc derives;
        // otherwise the message would lack the line number and the caller would not get a
        // GCodeError.
        if (m_flow->line(raw) == LineOutcome::go_on) return true;
    } catch (const std::bad_alloc&) {
        const std::string message =
            "ERROR: G-Code Line " + std::to_string(m_lines) + ": out of memory";
        fail(message);
        throw GCodeError(message);
    } catch (const std::exception& e) {
        fail(e.what());
        throw;
    }
    stop();
    return false;
}

void Reading::stop()
{
    m_reader.read_end = ReadEnd::stopped_early;
    // The last message collected is taken as the reason for the stop.
    m_reader.stop_message =
        m_program->messages.empty() ? std::string() : m_program->messages.back();
    m_reader.messages = m_program->messages;
    m_output.finish(false);
}

void Reading::complete()
{
    try {
        // The control flow can still end the reading at the end of the program; that counts as
        // stopped early, and finish(true) must not follow.
        if (m_flow->finish() == LineOutcome::stop) {
            stop();
            return;
        }
    } catch (const std::exception& e) {
        fail(e.what());
        throw;
    }
    // Finished before read_end is set, so an output that throws here does not leave the reading
    // marked complete.
    m_output.finish(true);
    m_reader.read_end = ReadEnd::complete;
    m_reader.messages = m_program->messages;
}

void Reading::fail(const std::string& message)
{
    m_output.finish(false);
    m_reader.read_end = ReadEnd::failed;
    // The text goes into stop_message alone; the reader's messages are those gathered up to the
    // failure.
    m_reader.stop_message = message;
    m_reader.messages = m_program->messages;
}

void Reading::cancel()
{
    m_output.finish(false);
    m_reader.read_end = ReadEnd::cancelled;
    m_reader.stop_message.clear();
    m_reader.messages = m_program->messages;
}

// FeedEnd::read means that the file itself gave no trouble, not that the program was read to its
// end: a reading stopped early returns it as well, and the reader's read_end tells the two apart.
// Exceptions from a line pass through.
FeedEnd feed_file(program_file::ProgramFile& file, const std::string& filename, Reading& reading,
                  G_Code_Reader& reader, const ReadProgress& progress)
{
    constexpr std::size_t kChunkBytes = std::size_t{64} << 10;
    constexpr std::size_t kProgressBytes = std::size_t{1} << 20;
    LineSplitter lines;
    const auto on_line = [&](std::string_view line) { return reading.line(line); };
    const auto buffer = std::make_unique_for_overwrite<char[]>(kChunkBytes);
    std::size_t total = 0;
    std::size_t told = 0;
    while (true) {
        const std::size_t got = file.read(buffer.get(), kChunkBytes);
        if (got == 0) break;
        total += got;
        // Checked against the bytes really read, before they are parsed, because the file may have
        // grown since its size was taken.
        if (total > G_Code_Reader::kMaxFileBytes) {
            reading.fail(program_file::too_large_message(filename, G_Code_Reader::kMaxFileBytes));
            return FeedEnd::file_failed;
        }
        if (!lines.feed(std::string_view(buffer.get(), got), on_line)) return FeedEnd::read;
        // Progress is reported after about each further 1 MiB and once the size at opening is
        // reached, so a file smaller than that is still reported.
        if (progress && (total - told >= kProgressBytes || total >= file.size())) {
            told = total;
            // A growing file can exceed its size at opening; the minimum keeps the reported share
            // at 100 % or below. A false answer cancels the reading.
            if (!progress(std::min<std::uint64_t>(total, file.size()), file.size())) {
                reading.cancel();
                return FeedEnd::cancelled;
            }
        }
    }
    // read() returns 0 both at the end and on an error, so the error text has to decide before the
    // reading may be completed.
    if (!file.error().empty()) {
        reading.fail(file.error());
        return FeedEnd::file_failed;
    }
    if (lines.finish(on_line)) reading.complete();
    // Has to follow complete(), which replaces the reader's messages and would wipe out this note.
    if (total == 0) program_file::say_empty(reader);
    return FeedEnd::read;
}

}  // namespace reading

namespace {

// Keeps every record in g_code_data.
class RecordListOutput final : public reading::RecordOutput {
  public:
    explicit RecordListOutput(GCodeRecordList& data) : m_data(data) {}
    void add(GCodeRecord&& record) override { m_data.push_back(std::move(record)); }
    void add_linear(const LinearMove& move) override
    {
        m_data.emplace_back(std::in_place_type<LinearMove>, move);
    }
    // Unset coordinates are filled in after a complete reading alone; a stopped, failed or
    // cancelled one keeps its records as they were added.
    void finish(bool complete) override
    {
        if (complete) resolve_unset(m_data);
    }

  private:
    GCodeRecordList& m_data;
};

}  // namespace

// Expects start_reading to have run, since records are appended to g_code_data and the settings
// are taken from the reader.
std::vector<std::string> G_Code_Reader::read_program(std::string_view program, bool XYarc2line)
{
    // Most lines make one record and arcs turned into lines make more: reserving twice the line
    // count (bounded by the size of the program, and capped) spares the copies of a growing list;
    // pages of the reserve that are never written cost nothing.
    const std::size_t line_ends =
        static_cast<std::size_t>(std::count(program.begin(), program.end(), '\n')) + 1;
    constexpr std::size_t kReserveCap = std::size_t{1} << 21;
    // A program with 1000 line feeds counts 1001 lines and reserves 2002 records; the cap is
    // 2097152. The list can still grow beyond the reserve.
    g_code_data.reserve(std::min(line_ends * 2, kReserveCap));
    advise_huge_pages(g_code_data.data(), g_code_data.capacity() * sizeof(GCodeRecord));

    RecordListOutput output(g_code_data);
    reading::Reading reading(*this, output, XYarc2line, record_budget(program.size(), kMaxRecords));
    reading::LineSplitter lines;
    const auto on_line = [&](std::string_view line) { return reading.line(line); };
    // Either call returns false once a line has stopped the reading; complete() is then skipped,
    // as it would overwrite the recorded stop.
    if (lines.feed(program, on_line) && lines.finish(on_line)) reading.complete();
    return messages;
}

// Empties the results of earlier calls and sets the reading's parameters; throws for a bad
// Accuracy, arc_angle or units before anything is read.
bool G_Code_Reader::take_program_file(const program_file::ProgramFile& file,
                                      const std::string& filename)
{
    // A file of exactly kMaxFileBytes is accepted. On refusal the reason is stored in the reader,
    // so start_reading, which clears those fields, has to run earlier.
    if (file.is_open() && file.size() <= kMaxFileBytes) return true;
    read_end = ReadEnd::unreadable;
    stop_message =
        file.is_open() ? program_file::too_large_message(filename, kMaxFileBytes) : file.error();
    messages = {stop_message};
    return false;
}

void G_Code_Reader::start_reading(double arc_angle_in, const std::string& units_in,
                                  const std::string& Accuracy)
{
    G_Code_Reader& r = *this;
    r.g_code_data.clear();
    r.scaled_trans.clear();
    r.right_side.clear();
    r.left_side.clear();
    r.probe_gcode.clear();
    r.probe_coords.clear();
    // Set to failed at the start, so that a throw from the checks below, or from a place that
    // records nothing, still leaves a truthful outcome.
    r.read_end = ReadEnd::failed;
    r.units_assumed_line = 0;
    r.stop_message.clear();
    r.messages.clear();
    if (units_in != "in" && units_in != "mm") {
        r.stop_message = "ERROR: units must be \"in\" or \"mm\", not \"" + units_in + "\"";
        throw GCodeError(r.stop_message);
    }
    if (r.default_units != "in" && r.default_units != "mm") {
        r.stop_message =
            "ERROR: default units must be \"in\" or \"mm\", not \"" + r.default_units + "\"";
        throw GCodeError(r.stop_message);
    }
    try {
        // The checks come before the new angle and units are stored: a refused call has emptied
        // the earlier results but leaves the earlier settings in place.
        check_arc_angle(arc_angle_in);
        r.accuracy = accuracy_from_text(Accuracy, units_in);
    } catch (const GCodeError& e) {
        r.stop_message = e.what();
        throw;
    }
    r.arc_angle = arc_angle_in;
    r.units = units_in;
    // The program's own units start from the default, not from units_in, which names the units of
    // the result.
    r.program_units = r.default_units;
}

std::vector<std::string> G_Code_Reader::read_g_code_buffer(std::string_view program,
                                                           bool XYarc2line, double arc_angle_in,
                                                           const std::string& units_in,
                                                           const std::string& Accuracy)
{
    start_reading(arc_angle_in, units_in, Accuracy);
    return read_program(program, XYarc2line);
}

// An unreadable file is reported through read_end and the returned messages, without an exception;
// bad parameters and failing lines throw.
std::vector<std::string> G_Code_Reader::Read_G_Code(const std::string& filename, bool XYarc2line,
                                                    double arc_angle_in,
                                                    const std::string& units_in,
                                                    const std::string& Accuracy)
{
    start_reading(arc_angle_in, units_in, Accuracy);
    std::string bytes;
    program_file::ProgramFile file(filename);
    if (!file.is_open() || !file.read_all(bytes, kMaxFileBytes)) {
        read_end = ReadEnd::unreadable;
        stop_message = file.error();
        messages = {stop_message};
        return messages;
    }
    read_program(bytes, XYarc2line);
    if (bytes.empty()) program_file::say_empty(*this);
    // Returns the member instead of read_program's result, so that the note about an empty file is
    // included.
    return messages;
}

}  // namespace tessik
