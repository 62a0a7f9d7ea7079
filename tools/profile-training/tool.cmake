# The programme an instrumented build runs for profile-guided optimisation
# (cmake/ProfileGuided.cmake builds and runs it in its training tree).
add_executable(drift_owl_profile_training "${CMAKE_CURRENT_LIST_DIR}/ProfileTraining.cpp")
target_link_libraries(drift_owl_profile_training PRIVATE drift_owl_shared)
