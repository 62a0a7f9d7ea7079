# Compiler settings shared by every target of the project.

find_program(DRIFT_OWL_CCACHE ccache)
if(DRIFT_OWL_CCACHE)
    set(CMAKE_C_COMPILER_LAUNCHER "${DRIFT_OWL_CCACHE}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${DRIFT_OWL_CCACHE}")
endif()

# Warnings for the project's own sources only (JUCE's module sources are compiled in the
# same targets, and their warnings are not ours to fix).
set(DRIFT_OWL_WARNING_FLAGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor)
if(DRIFT_OWL_WARNINGS_AS_ERRORS)
    list(APPEND DRIFT_OWL_WARNING_FLAGS -Werror)
endif()
function(drift_owl_own_warnings)
    set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "${DRIFT_OWL_WARNING_FLAGS}")
endfunction()

# Keep the baseline x86-64 instruction set and IEEE semantics (no -ffast-math: it removes NaN checks).
add_compile_options(-fno-fast-math)
