# Profile-guided optimisation of the shared code (GCC, native release builds; the install and
# CI scripts switch it on). A training tree inside the build tree builds the shared code
# instrumented and runs the processor through a fixed programme (tools/profile-training); this
# tree then compiles the shared code with the counts of that run. Only where code is laid out,
# inlined and unrolled changes: the output is the same to the bit.
#
# Every retraining (after any change to the sources) writes a new profile and recompiles the
# shared code here; ccache does not cache compilations that read or write profiles.
option(DRIFT_OWL_PROFILE_GUIDED "Optimise the shared code with the profile of a training run" OFF)
set(DRIFT_OWL_PROFILE_TRAINING_TREE OFF CACHE BOOL "This tree is the training tree of another")
set(DRIFT_OWL_PROFILE_DIR "" CACHE PATH "Where the training tree writes its profile")
mark_as_advanced(DRIFT_OWL_PROFILE_TRAINING_TREE DRIFT_OWL_PROFILE_DIR)

# Profile files are named after the objects' paths below this prefix, the same in both trees.
set(_drift_owl_profile_prefix "-fprofile-prefix-path=${CMAKE_BINARY_DIR}")

if(DRIFT_OWL_PROFILE_TRAINING_TREE)
    target_compile_options(DriftOwl PRIVATE "-fprofile-generate=${DRIFT_OWL_PROFILE_DIR}"
                           -fprofile-update=atomic "${_drift_owl_profile_prefix}")
    target_link_options(drift_owl_profile_training PRIVATE -fprofile-generate)

    # The header the optimised tree's objects include changes with each training, so that they
    # are compiled again with the new profile.
    set(_stamp "${DRIFT_OWL_PROFILE_DIR}/ProfileStamp.h")
    add_custom_command(OUTPUT "${_stamp}"
        COMMAND "${CMAKE_COMMAND}" -E rm -rf "${DRIFT_OWL_PROFILE_DIR}"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${DRIFT_OWL_PROFILE_DIR}"
        COMMAND drift_owl_profile_training
        COMMAND "${CMAKE_COMMAND}" "-Dstamp=${_stamp}" -P "${CMAKE_SOURCE_DIR}/cmake/ProfileStamp.cmake"
        DEPENDS drift_owl_profile_training
        COMMENT "Training run for profile-guided optimisation"
        VERBATIM)
    add_custom_target(drift_owl_profile DEPENDS "${_stamp}")
    return()
endif()

if(NOT DRIFT_OWL_PROFILE_GUIDED)
    return()
endif()

if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR CMAKE_CROSSCOMPILING OR DRIFT_OWL_SANITIZE)
    message(STATUS "Profile-guided optimisation needs GCC building for this machine, without sanitizers: off")
    return()
endif()

include(ExternalProject)
set(_drift_owl_profile_dir "${CMAKE_BINARY_DIR}/profile")
ExternalProject_Add(drift_owl_profile_training_tree
    SOURCE_DIR "${CMAKE_SOURCE_DIR}"
    BINARY_DIR "${CMAKE_BINARY_DIR}/profile-training"
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
               -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}
               -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
               -DDRIFT_OWL_BUILD_TESTS=OFF
               -DDRIFT_OWL_PROFILE_TRAINING_TREE=ON
               -DDRIFT_OWL_PROFILE_DIR=${_drift_owl_profile_dir}
    BUILD_COMMAND "${CMAKE_COMMAND}" --build <BINARY_DIR> --target drift_owl_profile
    BUILD_ALWAYS TRUE
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS "${_drift_owl_profile_dir}/ProfileStamp.h")

add_dependencies(DriftOwl drift_owl_profile_training_tree)
target_compile_options(DriftOwl PRIVATE "-fprofile-use=${_drift_owl_profile_dir}" -fprofile-partial-training
                       -Wno-missing-profile -Wno-coverage-mismatch "${_drift_owl_profile_prefix}"
                       -include "${_drift_owl_profile_dir}/ProfileStamp.h")
