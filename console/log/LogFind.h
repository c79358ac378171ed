// Finding lines of the message log by hex bytes ("87 BB") or by text.
#pragma once

#include "console/log/LineForm.h"
#include "protocol/Bytes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace parklane {

struct FindQuery {
    // Hex bytes are found as whole bytes in a line's hex ("87 BB" is not found in "187 BB0").
    bool hex = false;
    // Hex: upper-case pairs joined by single blanks. Text: the text as typed.
    std::string needle;
    // Hex: the bytes the pairs stand for.
    Bytes bytes;
    bool empty() const { return needle.empty(); }
};

// Pairs of hex digits, with or without blanks between the pairs ("87 BB", "87bb"), are hex
// bytes; anything else is text. Leading and trailing blanks do not count.
FindQuery ParseFindQuery(std::string_view typed);

// Where the query stands in a line: byte offset and length of each match, in order.
std::vector<std::pair<std::size_t, std::size_t>> MatchesInLine(const FindQuery& query,
                                                               std::string_view line);
bool LineMatches(const FindQuery& query, std::string_view line);

// Indices of the lines that match, in order. lineAt(i) gives the text of line i.
std::vector<std::uint32_t> FindLines(const FindQuery& query, std::size_t count,
                                     const std::function<std::string_view(std::size_t)>& lineAt);

// Whether the text of a line kept as `entry` matches, as LineMatches on that text says, mostly
// without making the text: hex bytes are looked for in the bytes, and a text that holds a
// character no hex text has is looked for only where it can start, before the hex. `scratch`
// is room for the texts that are made.
bool EntryMatches(const FindQuery& query, const LogEntry& entry, std::string& scratch);

// The match after (forward) or before `from`, wrapping around the ends; nullopt when there is
// none. `from` may be -1 to start before the first line.
std::optional<std::size_t> NextMatch(const std::vector<std::uint32_t>& matches, std::ptrdiff_t from,
                                     bool forward);

} // namespace parklane
