# Per-target compiler settings shared by every folder of the project.

# Warnings are set target by target, never globally.
function(parklane_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
endfunction()
