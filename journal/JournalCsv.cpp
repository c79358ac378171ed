// The plate journal as CSV.
#include "JournalCsv.h"

#include <charconv>
#include <cstdio>
#include <ctime>

namespace parklane::journal {

namespace {

std::string Number(std::int64_t value) {
    return std::to_string(value);
}

std::string Number(double value) {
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

} // namespace

std::string CsvCell(std::string_view text) {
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
           "scene_picture,plate_picture\r\n";
    std::int64_t count = 0;
    reader.ForEach(filter, [&](const JournalRow& row) {
        out << row.id << ',' << IsoLocalTime(row.timeMs) << ',' << CsvCell(row.camera) << ','
            << CsvCell(row.plate) << ',' << CsvCell(row.plateColor) << ',' << Number(row.confidence)
            << ',' << row.vehicleColor << ',' << row.plateType << ',' << row.direction << ','
            << row.speed << ',' << row.capTime << ',' << row.alarmType << ','
            << (row.retriggerMs ? Number(*row.retriggerMs) : std::string()) << ','
            << OptionalCell(row.truePlate) << ',' << (IsWrongRead(row) ? 1 : 0) << ','
            << (row.markedWrong ? 1 : 0) << ',' << OptionalCell(row.correctedPlate) << ','
            << PictureCell(row.scenePicture) << ',' << PictureCell(row.platePicture) << "\r\n";
        ++count;
        return static_cast<bool>(out);
    });
    return count;
}

} // namespace parklane::journal
