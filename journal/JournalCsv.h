// The plate journal as CSV: one line per read, for a spreadsheet or a script.
#pragma once

#include "journal/JournalQuery.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace parklane::journal {

// The UTF-8 byte order mark that starts the file. Spreadsheets on Chinese Windows read a CSV
// without it in the local code page and garble every plate; with it they read UTF-8, and
// scripts and other spreadsheets skip it.
inline constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";

// Text from a camera or the operator as the CSV holds it: a byte that is not part of a
// well-formed UTF-8 character becomes U+FFFD, and a control character (C0 other than tab and
// line breaks, DEL, C1) or a mark that reorders text becomes \xNN or \u{NNNN}, so that no escape
// sequence reaches a terminal and every spreadsheet reads the file. Other text is kept as is.
std::string CsvText(std::string_view text);

// One CSV cell, its text made safe by CsvText: quoted when it holds a comma, a quote or a line
// break (quotes doubled). A text cell that a spreadsheet would take for a formula (starting with =
// + - @, a tab or a carriage return) gets a leading apostrophe, so that a plate or a correction can
// never run as one.
std::string CsvCell(std::string_view text);

// A time as local time with its UTC offset, to the millisecond: "2026-12-15T19:08:13.123+08:00".
std::string IsoLocalTime(std::int64_t utcMs);

// The header line and one line per read the filter selects, oldest first, lines ending in CRLF,
// after the byte order mark. The lane is the last column, so that the columns before it stay
// where they were before plates carried their lane. Returns the number of reads written.
std::int64_t WriteCsv(JournalReader& reader, const JournalFilter& filter, std::ostream& out);

} // namespace parklane::journal
