# Writes a manual page and its compressed copy: the page's source from packaging/man, with the
# sections that the program prints from its own option tables (PROGRAM --help-man) put in place
# of @OPTION_SECTIONS@, and the project's version and the dissector's folder filled in.
#   cmake -DPROGRAM=... -DSOURCE=... -DOUTPUT=... -DPROJECT_VERSION=...
#         -DPARKLANE_WIRESHARK_PLUGIN_DIR=... -P ManPage.cmake
execute_process(COMMAND ${PROGRAM} --help-man
                OUTPUT_VARIABLE OPTION_SECTIONS
                ERROR_VARIABLE errors
                RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR OPTION_SECTIONS STREQUAL "")
    message(FATAL_ERROR "${PROGRAM} --help-man failed (${status}): ${errors}")
endif()
string(STRIP "${OPTION_SECTIONS}" OPTION_SECTIONS)
file(READ ${SOURCE} page)
string(CONFIGURE "${page}" page @ONLY)
if(page MATCHES "@[A-Z_]+@")
    message(FATAL_ERROR "${SOURCE}: ${CMAKE_MATCH_0} is left unfilled")
endif()
file(WRITE ${OUTPUT} "${page}")
file(ARCHIVE_CREATE OUTPUT ${OUTPUT}.gz PATHS ${OUTPUT} FORMAT raw COMPRESSION GZip)
