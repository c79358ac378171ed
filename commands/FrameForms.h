// The frame builders by name, with their arguments as text: the one table that "lanectl build",
// the checklists and the window's own frames share. No Qt, no I/O.
#pragma once

#include "protocol/Bytes.h"

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace parklane {

struct FrameForm {
    const char* name;      // "gate-open-controller"
    const char* arguments; // "ADDRESS ARGUMENT"
};

// An argument of a form that cannot be used, or a name that is no form. what() is one line:
// "NAME: problem" for a fault of a form's arguments, the problem alone otherwise.
class FrameFormError : public std::invalid_argument {
public:
    FrameFormError(std::string form, std::string problem)
        : std::invalid_argument(form.empty() ? problem : form + ": " + problem),
          form_(std::move(form)), problem_(std::move(problem)) {}
    // The form's name; empty when the name itself is unknown or the fault is in bare hex.
    const std::string& form() const { return form_; }
    const std::string& problem() const { return problem_; }

private:
    std::string form_;
    std::string problem_;
};

// Every frame form, in the order the help lists them.
const std::vector<FrameForm>& FrameForms();
// The form of that name, or null.
const FrameForm* FindFrameForm(std::string_view name);

// The frame the named form makes from its arguments (numbers decimal or 0x hex, texts UTF-8 and
// sent as GBK). Throws FrameFormError for an unknown name (with an empty form), a missing, extra
// or malformed argument, a COUNT larger than the codes given, or a text too long for its length
// field.
Bytes BuildFrameByName(std::string_view name, std::span<const std::string> args);

// Hex bytes from one or more texts, each with or without blanks: "55D544" or "55 D5 44". Each
// blank-separated group holds an even number of hex digits. Throws FrameFormError.
Bytes ParseHexTexts(std::span<const std::string> texts);

// Text as a message may show it: quoted, control characters escaped.
std::string QuotedForMessage(std::string_view text);

} // namespace parklane
