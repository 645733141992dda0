// Reading a program record by record: each record goes to the caller as soon as it is final, so
// that a program is rewritten in memory bounded by its longest line, not by its length.

#include "gcode/g_code_reader.h"

#include "gcode/program_file.h"
#include "gcode/record_output.h"

#include <memory>

namespace tessik {

namespace {

// Holds the records until the program has set all three axes (the end of a move gives each axis
// its first value), then resolves them as a complete reading would and hands them on; every
// later record goes on at once.
class StreamOutput final : public reading::RecordOutput {
  public:
    explicit StreamOutput(const std::function<void(GCodeRecord&&)>& on_record)
        : m_on_record(on_record)
    {
    }

    void add(GCodeRecord&& record) override
    {
        if (m_resolved) {
            m_on_record(std::move(record));
            return;
        }
        const GPoint* end = nullptr;
        if (const auto* r = std::get_if<RapidMove>(&record)) end = &r->end;
        if (const auto* l = std::get_if<LinearMove>(&record)) end = &l->end;
        if (const auto* a = std::get_if<ArcMove>(&record)) end = &a->end;
        if (end != nullptr) {
            for (int axis = 0; axis < 3; ++axis)
                m_found[axis] = m_found[axis] || (*end)[axis].is_set();
        }
        m_held.push_back(std::move(record));
        if (m_found[0] && m_found[1] && m_found[2]) release();
    }

    void finish(bool complete) override
    {
        if (complete && !m_resolved) release();
    }

  private:
    void release()
    {
        reading::resolve_unset_coordinates(m_held);
        m_resolved = true;
        GCodeRecordList held;
        held.swap(m_held);
        for (GCodeRecord& record : held) m_on_record(std::move(record));
    }

    const std::function<void(GCodeRecord&&)>& m_on_record;
    GCodeRecordList m_held;
    bool m_found[3] = {false, false, false};
    bool m_resolved = false;
};

}  // namespace

std::vector<std::string> G_Code_Reader::stream_g_code(
    const std::string& filename, const std::function<void(GCodeRecord&&)>& on_record,
    bool XYarc2line, double arc_angle_in, const std::string& units_in, const std::string& Accuracy)
{
    start_reading(arc_angle_in, units_in, Accuracy);
    program_file::ProgramFile file(filename);
    if (!take_program_file(file, filename)) return messages;
    StreamOutput output(on_record);
    reading::Reading reading(*this, output, XYarc2line, record_budget(file.size(), kMaxRecords));
    if (reading::feed_file(file, filename, reading, *this, progress) ==
        reading::FeedEnd::file_failed) {
        // Nothing is written from a part of a program: the file counts as unreadable.
        read_end = ReadEnd::unreadable;
        messages = {stop_message};
    }
    return messages;
}

}  // namespace tessik
