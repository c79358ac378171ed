// A lane of a site file as lanectl reaches it: --site FILE --lane NAME in place of --link.
#pragma once

#include "camera/links/LinkAddress.h"
#include "site/SiteFile.h"
#include "tools/Subcommand.h"

#include <optional>
#include <string>
#include <string_view>

namespace parklane::lanectl {

// --site and --lane in the option tables of the subcommands that take --link.
inline constexpr OptionInfo SiteOption = {
    "site", "FILE",
    "the car park's site file; with --lane, in place of --link (and --ip): the lane's link, "
    "camera address, system and controller address come from it."};
inline constexpr OptionInfo LaneOption = {"lane", "NAME", "the lane of the --site file, by name."};

// What --site and --lane were given, as a subcommand reads its options.
struct SiteLaneOptions {
    std::string site;
    std::string lane;
    bool given() const { return !site.empty() || !lane.empty(); }
};

// Takes --site or --lane and its value; false for any other option.
bool TakeSiteLaneOption(const std::string& option, const std::string& value,
                        SiteLaneOptions& options);

// The site file at path. A file that cannot be used is a UsageError (exit 2) with the file's line
// and the reason.
Site RequireSite(const std::string& path);

// The lane named by the options, read from its site file. A missing --site or --lane, a file
// that cannot be used or a lane it does not have is a UsageError (exit 2) with the reason;
// linkGiven says that --link or --ip was given too, which a lane replaces.
SiteLane RequireSiteLane(const SiteLaneOptions& options, bool linkGiven);

// The line the lane is reached on, as --link would name it: a TCP link's host is the lane's
// camera address.
LinkAddress LaneLineAddress(const SiteLane& lane);

} // namespace parklane::lanectl
