# Pictures of the framework's displays on test signals, for a person to look at:
#   build/drift_owl_display_pictures docs/displays
add_executable(drift_owl_display_pictures "${CMAKE_CURRENT_LIST_DIR}/DisplayPictures.cpp")
target_link_libraries(drift_owl_display_pictures PRIVATE drift_owl_shared)
