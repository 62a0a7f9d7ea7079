# The editor's pictures and vector shapes: drift_owl_artwork <folder> [<previews folder>] writes
# every picture of the editor (the meters' strips, background, panels, knobs, switches, heads),
# the logo and update icon shapes, and with a previews folder a contact sheet and the face.
# Regenerate with:  build/drift_owl_artwork resources docs/artwork
file(GLOB _artwork_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/*.cpp")
add_executable(drift_owl_artwork ${_artwork_sources})
target_include_directories(drift_owl_artwork PRIVATE "${CMAKE_CURRENT_LIST_DIR}")
target_link_libraries(drift_owl_artwork PRIVATE drift_owl_shared)
