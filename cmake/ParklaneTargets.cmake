# Per-target compiler settings shared by every folder of the project.

# Warnings are set target by target, never globally.
function(parklane_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
endfunction()

# Where a library's headers are found: the project's root, so that every include names the
# header's layer ("protocol/Bytes.h").
function(parklane_include_dirs target)
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# A static library of a Qt-free layer: its sources, the libraries it uses, the project's warnings,
# and none of Qt's code generators.
#   parklane_library(NAME SOURCES file… [PUBLIC library…] [PRIVATE library…])
function(parklane_library name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;PUBLIC;PRIVATE")
    add_library(${name} STATIC ${arg_SOURCES})
    parklane_include_dirs(${name})
    target_link_libraries(${name} PUBLIC ${arg_PUBLIC} PRIVATE ${arg_PRIVATE})
    set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
    parklane_warnings(${name})
endfunction()

# A static library of a Qt layer: the same, with moc and uic run over its sources.
#   parklane_qt_library(NAME SOURCES file… [PUBLIC library…] [PRIVATE library…])
function(parklane_qt_library name)
    parklane_library(${name} ${ARGN})
    set_target_properties(${name} PROPERTIES AUTOMOC ON AUTOUIC ON)
endfunction()
