# Per-target compiler settings shared by every folder of the project.

# Warnings are set target by target, never globally.
function(parklane_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
endfunction()

# Adds each listed folder that has a CMakeLists.txt of its own.
macro(parklane_add_if_present)
    foreach(dir ${ARGN})
        if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
            add_subdirectory(${dir})
        endif()
    endforeach()
endmacro()
