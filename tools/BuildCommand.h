// "lanectl build": turns a builder's name and arguments into the frame it makes.
#pragma once

#include "tools/Subcommand.h"

#include "commands/FrameForms.h"
#include "protocol/Bytes.h"

#include <string>
#include <string_view>
#include <vector>

namespace parklane::lanectl {

using BuildForm = FrameForm;

// Every frame form of "lanectl build", in the order the help lists them (plate-codes, which
// prints codes rather than a frame, is not among them).
const std::vector<BuildForm>& BuildForms();

// The frame that "lanectl build NAME ARGS..." prints, as bytes. Throws UsageError for an
// unknown name, a missing, extra or malformed argument, a COUNT larger than the codes given,
// or a text too long for its length field.
Bytes BuildFrameFromArguments(std::string_view name, Args args);

// "3A 13 00 06 07 05 01 count=7": the voice codes of a plate given in UTF-8.
std::string PlateCodesLine(std::string_view utf8Plate);

// The help of "lanectl build --help": every form, one a line.
std::string BuildHelpText();

extern const Subcommand BuildSubcommand;

} // namespace parklane::lanectl
