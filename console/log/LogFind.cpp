// Finding lines of the message log.
#include "console/log/LogFind.h"

#include "protocol/HexText.h"

#include <algorithm>
#include <cstring>

namespace parklane {

namespace {
std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

// A hex byte in a log line stands between a blank (or the line's start, or the colon of a send
// line) and a blank (or the line's end).
bool IsByteBoundary(std::string_view line, std::size_t at, std::size_t length) {
    const bool before = at == 0 || line[at - 1] == ' ' || line[at - 1] == ':';
    const bool after = at + length == line.size() || line[at + length] == ' ';
    return before && after;
}

std::size_t Find(std::string_view line, std::string_view needle, std::size_t from) {
    if (from > line.size() || needle.size() > line.size() - from) {
        return std::string_view::npos;
    }
#ifdef __GLIBC__
    // glibc's two-way search keeps a million-line search well inside the time an operator waits.
    const void* hit = memmem(line.data() + from, line.size() - from, needle.data(), needle.size());
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - line.data())
               : std::string_view::npos;
#else
    return line.find(needle, from);
#endif
}
} // namespace

FindQuery ParseFindQuery(std::string_view typed) {
    typed = Trimmed(typed);
    FindQuery query;
    std::string pairs;
    std::size_t i = 0;
    bool hex = !typed.empty();
    while (hex && i < typed.size()) {
        if (typed[i] == ' ') {
            ++i;
            continue;
        }
        if (i + 1 >= typed.size() || HexDigitValue(typed[i]) < 0 ||
            HexDigitValue(typed[i + 1]) < 0) {
            hex = false;
            break;
        }
        if (!pairs.empty()) {
            pairs.push_back(' ');
        }
        pairs.push_back(HexDigit(static_cast<unsigned>(HexDigitValue(typed[i]))));
        pairs.push_back(HexDigit(static_cast<unsigned>(HexDigitValue(typed[i + 1]))));
        query.bytes.push_back(
            static_cast<std::uint8_t>(HexDigitValue(typed[i]) << 4 | HexDigitValue(typed[i + 1])));
        i += 2;
    }
    query.hex = hex;
    query.needle = hex ? pairs : std::string(typed);
    if (!hex) {
        query.bytes.clear();
    }
    return query;
}

std::vector<std::pair<std::size_t, std::size_t>> MatchesInLine(const FindQuery& query,
                                                               std::string_view line) {
    std::vector<std::pair<std::size_t, std::size_t>> matches;
    if (query.empty()) {
        return matches;
    }
    const std::size_t n = query.needle.size();
    for (std::size_t at = Find(line, query.needle, 0); at != std::string_view::npos;
         at = Find(line, query.needle, at + 1)) {
        if (query.hex && !IsByteBoundary(line, at, n)) {
            continue;
        }
        matches.emplace_back(at, n);
        // Hex matches may overlap by whole bytes ("AA AA" twice in "AA AA AA"), texts may not.
        if (!query.hex) {
            at += n - 1;
        }
    }
    return matches;
}

bool LineMatches(const FindQuery& query, std::string_view line) {
    if (query.empty()) {
        return false;
    }
    for (std::size_t at = Find(line, query.needle, 0); at != std::string_view::npos;
         at = Find(line, query.needle, at + 1)) {
        if (!query.hex || IsByteBoundary(line, at, query.needle.size())) {
            return true;
        }
    }
    return false;
}

std::vector<std::uint32_t> FindLines(const FindQuery& query, std::size_t count,
                                     const std::function<std::string_view(std::size_t)>& lineAt) {
    std::vector<std::uint32_t> lines;
    for (std::size_t i = 0; i < count; ++i) {
        if (LineMatches(query, lineAt(i))) {
            lines.push_back(static_cast<std::uint32_t>(i));
        }
    }
    return lines;
}

namespace {
bool ContainsBytes(ByteView bytes, ByteView needle) {
    return std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end()) != bytes.end();
}

// True for a character that a line's hex text never holds.
bool NotInHex(char c) {
    return !(c == ' ' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'));
}
} // namespace

bool EntryMatches(const FindQuery& query, const LogEntry& entry, std::string& scratch) {
    if (query.empty()) {
        return false;
    }
    if (entry.form == LineForm::Text || entry.form == LineForm::TextAndBytes) {
        return LineMatches(query, entry.text);
    }
    scratch.clear();
    if (query.hex) {
        // In the hex every pair is a whole byte, so the pairs stand there exactly where the
        // bytes do. The head ends with a colon, which no pair crosses.
        if (ContainsBytes(entry.bytes, query.bytes)) {
            return true;
        }
        AppendLineHead(scratch, entry);
        return !scratch.empty() && LineMatches(query, scratch);
    }
    AppendLineHead(scratch, entry);
    if (std::any_of(query.needle.begin(), query.needle.end(), NotInHex)) {
        // The text cannot lie in the hex alone: it starts in the head and ends at most its own
        // length later, so the head and as many bytes as cover that are enough.
        if (scratch.empty()) {
            return false;
        }
        AppendLineHex(scratch, entry, query.needle.size() / 3 + 2);
    } else {
        AppendLineHex(scratch, entry, entry.bytes.size());
    }
    return LineMatches(query, scratch);
}

std::optional<std::size_t> NextMatch(const std::vector<std::uint32_t>& matches, std::ptrdiff_t from,
                                     bool forward) {
    if (matches.empty()) {
        return std::nullopt;
    }
    if (forward) {
        const auto it = std::upper_bound(
            matches.begin(), matches.end(), from,
            [](std::ptrdiff_t f, std::uint32_t m) { return f < static_cast<std::ptrdiff_t>(m); });
        return it == matches.end() ? matches.front() : *it;
    }
    const auto it = std::lower_bound(
        matches.begin(), matches.end(), from,
        [](std::uint32_t m, std::ptrdiff_t f) { return static_cast<std::ptrdiff_t>(m) < f; });
    return it == matches.begin() ? matches.back() : *(it - 1);
}

} // namespace parklane
