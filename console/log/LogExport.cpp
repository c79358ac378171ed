// Writing the message log out as text, CSV or a capture.
#include "console/log/LogExport.h"

#include "console/log/Pcapng.h"
#include "protocol/HexText.h"

#include <cctype>

namespace parklane {

namespace {
// Bytes are handed to the writer in pieces of about this size.
constexpr std::size_t ChunkSize = 1 << 20;
// Progress is reported after every 16384 lines written, counted from `first`.
constexpr std::size_t ProgressEvery = 16384;

// Text rows are neither quoted nor escaped; the line text goes in verbatim between a TAB and the
// line break.
void AppendTextRow(std::string& out, const LogSource& source, std::size_t line) {
    const LineRecord r = (*source.timeline)[line];
    out += DateTimeText(r.wallMs);
    out.push_back('\t');
    out += LineDirectionWord(r.direction(), source.language);
    out.push_back('\t');
    out += source.lineAt(line);
    out.push_back('\n');
}

void AppendCsvRow(std::string& out, const LogSource& source, std::size_t line) {
    const LogTimeline& t = *source.timeline;
    const LineRecord r = t[line];
    out += DateTimeText(r.wallMs);
    out.push_back(',');
    out += std::to_string(r.monoMs);
    out.push_back(',');
    out += LineDirectionName(r.direction());
    out.push_back(',');
    out += CsvField(t.LinkOf(line));
    out.push_back(',');
    // Notices have no bytes, so their bytes column stays empty.
    if (r.direction() != LineDirection::Notice) {
        out += HexBytes(source.bytesAt(line));
    }
    out.push_back(',');
    out += CsvField(source.lineAt(line));
    out.push_back(',');
    // With no summaryOf the summary field is written empty.
    out += CsvField(source.summaryOf ? source.summaryOf(line) : std::string());
    out.push_back(',');
    // The latency column is empty when LatencyOf gives no value for the line.
    if (const auto latency = t.LatencyOf(line)) {
        out += std::to_string(*latency);
    }
    out += "\r\n";
}

// An event's row: its kind stands where a line's summary stands.
void AppendCsvEventRow(std::string& out, const LaneEvent& event, std::int64_t monoOrigin) {
    out += DateTimeText(event.wallMs);
    out.push_back(',');
    // Made relative to the records' origin so events and lines share one monotonic column.
    out += std::to_string(event.monoMs - monoOrigin);
    out += ",event,";
    out += CsvField(event.link);
    out += ",,";
    out += CsvField(event.text);
    out.push_back(',');
    out += CsvField(LaneEventKindName(event.kind));
    // Events have no latency, so the last field is empty before the CRLF that ends every row.
    out += ",\r\n";
}

void AppendEvent(std::string& out, SaveFormat format, const LaneEvent& event,
                 const LogTimeline& timeline) {
    if (format == SaveFormat::Csv) {
        AppendCsvEventRow(out, event, timeline.records().monoOrigin());
    } else if (format == SaveFormat::Capture) {
        // pcapng timestamps are in microseconds, hence milliseconds times 1000.
        out += PcapngEventPacket(event.wallMs * 1000, event.link, LaneEventKindName(event.kind),
                                 event.text);
    }
}

void AppendPacket(std::string& out, const LogSource& source, std::size_t line) {
    const LogTimeline& t = *source.timeline;
    const LineRecord r = t[line];
    const bool notice = r.direction() == LineDirection::Notice;
    // A notice goes out with no bytes and its text as the packet's comment; other lines carry
    // their bytes and no text.
    out += PcapngPacket(r.wallMs * 1000, notice ? ByteView() : source.bytesAt(line), r.direction(),
                        t.LinkOf(line), notice ? source.lineAt(line) : std::string_view());
}
} // namespace

SaveFormat SaveFormatForFile(std::string_view path, SaveFormat chosen) {
    // Only '/' is taken as a directory separator when the file name is picked out.
    const std::size_t slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    // A name starting with its only dot, such as ".csv", counts as having no suffix.
    if (dot == std::string_view::npos || dot == 0) {
        return chosen;
    }
    std::string suffix(name.substr(dot + 1));
    // Lower-cased so "LOG.CSV" and "log.csv" both choose CSV.
    for (char& c : suffix) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (suffix == "csv") {
        return SaveFormat::Csv;
    }
    if (suffix == "pcapng") {
        return SaveFormat::Capture;
    }
    if (suffix == "txt" || suffix == "log") {
        return SaveFormat::Text;
    }
    return chosen;
}

std::string LineWithTime(std::int64_t wallMs, std::string_view text) {
    std::string s = ClockText(wallMs);
    s.push_back('\t');
    s += text;
    return s;
}

std::string CsvField(std::string_view value) {
    // Quoting is needed for a comma, quote, CR or LF, or a blank at either end; an empty value
    // stays unquoted.
    const bool quote = value.find_first_of(",\"\r\n") != std::string_view::npos ||
                       (!value.empty() && (value.front() == ' ' || value.back() == ' '));
    if (!quote) {
        return std::string(value);
    }
    std::string s = "\"";
    for (char c : value) {
        // Each quote inside is doubled: a"b becomes "a""b".
        if (c == '"') {
            s.push_back('"');
        }
        s.push_back(c);
    }
    s.push_back('"');
    return s;
}

bool WriteLog(SaveFormat format, const LogSource& source, std::size_t first, std::size_t last,
              const std::function<bool(std::string_view)>& write,
              const std::function<bool(std::size_t)>& progress) {
    std::string out;
    // The slack covers the row that carries the buffer past ChunkSize before it is flushed.
    out.reserve(ChunkSize + 4096);
    switch (format) {
    case SaveFormat::Text:
        break;
    case SaveFormat::Csv:
        // The byte-order mark lets spreadsheet programs read the Chinese texts as UTF-8.
        out += "\xEF\xBB\xBF"
               "time,monotonic_ms,direction,link,bytes,line,summary,latency_ms\r\n";
        break;
    case SaveFormat::Capture:
        out += PcapngFileHeader();
        break;
    }
    // Events go before the line that followed them; those of lines before the first are left out.
    static const std::vector<LaneEvent> noEvents;
    // The text format never writes events, even when the source has them.
    const std::vector<LaneEvent>& events =
        source.events != nullptr && format != SaveFormat::Text ? *source.events : noEvents;
    std::size_t event = 0;
    while (event < events.size() && events[event].beforeLine < first) {
        ++event;
    }
    // A `last` past the log's end writes through the final line: with 10 lines and last 50, end is
    // 10.
    const std::size_t end = last >= source.timeline->size() ? source.timeline->size() : last + 1;
    for (std::size_t line = first; line < end; ++line) {
        // Uses <= so every event up to this line, including those for lines before it that were
        // not written, lands just before it.
        for (; event < events.size() && events[event].beforeLine <= line; ++event) {
            AppendEvent(out, format, events[event], *source.timeline);
        }
        switch (format) {
        case SaveFormat::Text:
            AppendTextRow(out, source, line);
            break;
        case SaveFormat::Csv:
            AppendCsvRow(out, source, line);
            break;
        case SaveFormat::Capture:
            AppendPacket(out, source, line);
            break;
        }
        // The buffer is handed over once it reaches ChunkSize; a failed write stops at once and is
        // reported as false.
        if (out.size() >= ChunkSize) {
            if (!write(out)) {
                return false;
            }
            out.clear();
        }
        if (progress && (line - first + 1) % ProgressEvery == 0 && !progress(line - first + 1)) {
            return false;
        }
    }
    // Events after the last line written belong to it when it is the log's last.
    if (end == source.timeline->size()) {
        for (; event < events.size(); ++event) {
            AppendEvent(out, format, events[event], *source.timeline);
        }
    }
    // The rest is written at the end; when nothing is pending, write is not called and the result
    // is true.
    return out.empty() || write(out);
}

} // namespace parklane
