# Writes the source file behind VersionText(): the project version, and the git description of
# the source tree when it is a checkout. Run at every build so that a new commit shows at once;
# the file is rewritten only when its text changes, so that nothing is recompiled for nothing.
# Expects VERSION, SOURCE_DIR, OUTPUT and GIT (empty when git is not installed).
set(text "${VERSION}")
if(GIT)
    execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" describe --always --dirty --tags
                    OUTPUT_VARIABLE described RESULT_VARIABLE failed
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT failed AND described)
        set(text "${VERSION} (git ${described})")
    endif()
endif()
file(CONFIGURE OUTPUT "${OUTPUT}" CONTENT [[
// Written by version/WriteVersion.cmake at build time.
#include "version/Version.h"

const char* parklane::VersionText() {
    return "@text@";
}
]] @ONLY)
