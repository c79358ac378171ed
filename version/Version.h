// The version both programs print for --version: the project's version, and the git
// description of the checkout it was built from, when it was built from one.
#pragma once

namespace parklane {

// "0.1", or "0.1 (git 86166c4-dirty)" when built from a checkout.
const char* VersionText();

} // namespace parklane
