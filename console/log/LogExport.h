// The message log written out: as text, as CSV, or as a pcapng capture.
#pragma once

#include "console/log/LaneEvent.h"
#include "console/log/LogTimeline.h"

#include <functional>
#include <string>
#include <string_view>

namespace parklane {

enum class SaveFormat { Text, Csv, Capture };

// The format a log is saved in: the one its file name's suffix names (.txt or .log text, .csv,
// .pcapng; in any case), so that a file is what its name says; the chosen filter's for a name
// with no suffix or another one.
SaveFormat SaveFormatForFile(std::string_view path, SaveFormat chosen);

// What the writer needs of the log: its timeline, each line's text (a view that may last only
// until the next line is asked for), each line's bytes and each line's one-line decode summary.
struct LogSource {
    const LogTimeline* timeline = nullptr;
    std::function<std::string_view(std::size_t)> lineAt;
    std::function<ByteView(std::size_t)> bytesAt;
    std::function<std::string(std::size_t)> summaryOf;
    // The lane's events, in the order they happened; CSV and captures put each one between the
    // lines it came between (the text form keeps the lines alone). None when null.
    const std::vector<LaneEvent>* events = nullptr;
    // The language of the direction words of a log saved as text ("sent" or "发送"); the CSV's
    // header, its direction column and a capture's comments are the same in every language.
    TextLanguage language = TextLanguage::English;
};

// "HH:MM:SS.mmm", a TAB, and the line exactly as shown: what "copy with times" puts on the
// clipboard for each line.
std::string LineWithTime(std::int64_t wallMs, std::string_view text);

// Writes lines first..last (inclusive) in the given format to `write`, which returns false when
// the bytes could not be written; `progress` is told the number of lines written now and then
// and returns false to stop. Returns false when writing failed or was stopped.
bool WriteLog(SaveFormat format, const LogSource& source, std::size_t first, std::size_t last,
              const std::function<bool(std::string_view)>& write,
              const std::function<bool(std::size_t)>& progress = {});

// A CSV field, quoted when it holds a comma, a quote, a line break or a blank at either end.
std::string CsvField(std::string_view value);

} // namespace parklane
