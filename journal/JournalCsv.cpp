// The plate journal as CSV.
#include "journal/JournalCsv.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <utility>

namespace parklane::journal {

namespace {

std::string Number(std::int64_t value) {
    return std::to_string(value);
}

// Empty for a confidence the camera gave no number for, as for any other absent value.
std::string Number(double value) {
    if (std::isnan(value)) {
        return {};
    }
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string OptionalCell(const std::optional<std::string>& text) {
    return text ? CsvCell(*text) : std::string();
}

std::string PictureCell(const std::string& name) {
    return IsPictureName(name) ? name : std::string();
}

// The code point of the well-formed UTF-8 character at `at` and its length in bytes, or -1.
std::pair<long, std::size_t> DecodeCharacter(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    long code = 0;
    if (lead < 0x80) {
        return {lead, 1};
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return {-1, 1};
    }
    if (at + length > text.size()) {
        return {-1, 1};
    }
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80) {
            return {-1, 1};
        }
        code = code << 6 | (next & 0x3F);
    }
    static constexpr long Smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < Smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return {-1, 1};
    }
    return {code, length};
}

bool IsHiddenControl(long code) {
    return (code < 0x20 && code != '\t' && code != '\n' && code != '\r') || code == 0x7F ||
           (code >= 0x80 && code <= 0x9F) || code == 0x200E || code == 0x200F ||
           (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

} // namespace

std::string CsvText(std::string_view text) {
    std::string clean;
    clean.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto [code, length] = DecodeCharacter(text, at);
        if (code < 0) {
            clean += "\xEF\xBF\xBD"; // U+FFFD REPLACEMENT CHARACTER
        } else if (IsHiddenControl(code)) {
            char escape[16];
            std::snprintf(escape, sizeof escape, code < 0x80 ? "\\x%02lX" : "\\u{%04lX}", code);
            clean += escape;
        } else {
            clean.append(text.substr(at, length));
        }
        at += length;
    }
    return clean;
}

std::string CsvCell(std::string_view raw) {
    const std::string clean = CsvText(raw);
    const std::string_view text = clean;
    std::string cell;
    if (!text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@' ||
                          text[0] == '\t' || text[0] == '\r')) {
        cell += '\'';
    }
    cell += text;
    if (cell.find_first_of(",\"\r\n") == std::string::npos) {
        return cell;
    }
    std::string quoted = "\"";
    for (const char c : cell) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + '"';
}

std::string IsoLocalTime(std::int64_t utcMs) {
    std::int64_t seconds = utcMs / 1000;
    std::int64_t millis = utcMs % 1000;
    if (millis < 0) {
        millis += 1000;
        --seconds;
    }
    const auto t = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    char text[80];
    const int offset = static_cast<int>(local.tm_gmtoff / 60);
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec, static_cast<int>(millis), offset < 0 ? '-' : '+',
                  (offset < 0 ? -offset : offset) / 60, (offset < 0 ? -offset : offset) % 60);
    return text;
}

std::int64_t WriteCsv(JournalReader& reader, const JournalFilter& filter, std::ostream& out) {
    out << Utf8Bom
        << "id,time,camera,plate,plate_color,confidence,vehicle_color,plate_type,direction,speed,"
           "cap_time,alarm_type,retrigger_ms,true_plate,wrong,marked_wrong,corrected_plate,"
           "scene_picture,plate_picture,lane\r\n";
    std::int64_t count = 0;
    reader.ForEach(filter, [&](const JournalRow& row) {
        out << row.id << ',' << IsoLocalTime(row.timeMs) << ',' << CsvCell(row.camera) << ','
            << CsvCell(row.plate) << ',' << CsvCell(row.plateColor) << ',' << Number(row.confidence)
            << ',' << row.vehicleColor << ',' << row.plateType << ',' << row.direction << ','
            << row.speed << ',' << row.capTime << ',' << row.alarmType << ','
            << (row.retriggerMs ? Number(*row.retriggerMs) : std::string()) << ','
            << OptionalCell(row.truePlate) << ',' << (IsWrongRead(row) ? 1 : 0) << ','
            << (row.markedWrong ? 1 : 0) << ',' << OptionalCell(row.correctedPlate) << ','
            << PictureCell(row.scenePicture) << ',' << PictureCell(row.platePicture) << ','
            << CsvCell(row.lane) << "\r\n";
        ++count;
        return static_cast<bool>(out);
    });
    return count;
}

} // namespace parklane::journal
