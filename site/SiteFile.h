// A car park's site file: its name and its lanes in order, each with the camera it is reached
// through, the link to the lane's serial line, the video template, how the lane is wired and the
// controller's address. The file is JSON in UTF-8; it never holds a secret (a plugin's config names
// a file of its own). Qt-free, shared by the console and lanectl.
#pragma once

#include "camera/links/LinkAddress.h"
#include "commands/LaneCommands.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace parklane {

struct SiteLane {
    std::string name = {};   // "1号入口"
    std::string camera = {}; // the camera's address, as typed in 摄像机IP
    LinkAddress link = {};   // a tcp link's host is the camera address
    std::string video = {};  // the video template; may be empty
    SystemType system = SystemType::Simple;
    std::uint8_t address = 1; // the lane controller's address
    std::string note = {};

    bool operator==(const SiteLane&) const = default;
};

struct Site {
    std::string name = {};
    std::vector<SiteLane> lanes = {};

    bool operator==(const Site&) const = default;
    // The lane of that name, or null.
    const SiteLane* Lane(std::string_view laneName) const;
};

// A site file that cannot be used. line and column (1-based, the column in characters) say where
// the fault is; both are 0 for a fault of the whole file (it cannot be read, two lanes share a
// line). what() is the whole text for the operator: "第 3 行第 12 列：…".
class SiteFileError : public std::runtime_error {
public:
    SiteFileError(int line, int column, const std::string& reason);
    int line() const { return line_; }
    int column() const { return column_; }
    // The reason without its place.
    const std::string& reason() const { return reason_; }

private:
    int line_;
    int column_;
    std::string reason_;
};

// Reads a site from the file's text. An unknown key, a missing field, a value of the wrong kind, a
// bad link, a key given twice, text that is not JSON or not UTF-8, a site without lanes, two lanes
// of the same name or two lanes on one line are refused with SiteFileError.
Site ParseSite(std::string_view json);

// The site as the file's text (two-space indents, keys in the file's order, UTF-8 as it is),
// which ParseSite reads back to the same site.
std::string FormatSite(const Site& site);

// The text naming two lanes that reach the same line (the same camera address and TCP port, or
// the same serial device), or nothing when every lane has a line of its own. Lanes that share an
// address on different ports are fine: a serial device server has one port per lane.
std::optional<std::string> SharedLineFault(const Site& site);

// Reads and parses the file at path; a file that cannot be read is a SiteFileError at 0, 0.
Site ReadSiteFile(const std::string& path);

// Writes the site to path through a temporary file and a rename, so that a failure leaves the old
// file whole. Refuses (SiteFileError) a site that ParseSite would refuse; throws
// std::runtime_error with the system's reason when the file cannot be written.
void WriteSiteFile(const std::string& path, const Site& site);

} // namespace parklane
