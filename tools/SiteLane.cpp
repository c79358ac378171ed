// lanectl's --site FILE --lane NAME.
#include "tools/SiteLane.h"

namespace parklane::lanectl {

// A repeated --site or --lane keeps only its last value, and an empty value leaves the field
// empty, which given() and RequireSiteLane then treat as if the option were missing.
bool TakeSiteLaneOption(const std::string& option, const std::string& value,
                        SiteLaneOptions& options) {
    if (option == "--site") {
        options.site = value;
    } else if (option == "--lane") {
        options.lane = value;
    } else {
        return false;
    }
    return true;
}

Site RequireSite(const std::string& path) {
    try {
        return ReadSiteFile(path);
    } catch (const SiteFileError& error) {
        std::string where = "site file " + path;
        if (error.line() > 0) {
            where += ", line " + std::to_string(error.line()) + " column " +
                     std::to_string(error.column());
        }
        throw UsageError(where + ": " + error.reason());
    }
}

SiteLane RequireSiteLane(const SiteLaneOptions& options, bool linkGiven) {
    if (options.site.empty()) {
        throw UsageError("--lane needs --site FILE, the site file that names the lane");
    }
    if (options.lane.empty()) {
        throw UsageError("--site needs --lane NAME, the lane to reach");
    }
    // All three command-line checks come before the file is read, so a wrong combination is
    // reported without opening the site file.
    if (linkGiven) {
        throw UsageError("--site and --lane name the lane's link and camera: give them without "
                         "--link and --ip");
    }
    const Site site = RequireSite(options.site);
    const SiteLane* lane = site.Lane(options.lane);
    if (lane == nullptr) {
        std::string names;
        for (const SiteLane& each : site.lanes) {
            names += (names.empty() ? "" : ", ") + each.name;
        }
        throw UsageError("site file " + options.site + " has no lane named \"" + options.lane +
                         "\"; its lanes: " + names);
    }
    // The lane is returned by value, since site, which the lookup searched, ends with this call.
    return *lane;
}

LinkAddress LaneLineAddress(const SiteLane& lane) {
    LinkAddress address = lane.link;
    // Only a TCP link with no host of its own takes the camera address; a named host and any other
    // kind of link pass through unchanged.
    if (address.kind == LinkAddress::Kind::Tcp && address.host.empty()) {
        address.host = lane.camera;
    }
    return address;
}

} // namespace parklane::lanectl
