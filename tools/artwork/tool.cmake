# The meters' image strips: drift_owl_artwork <folder> writes vu_in.png, vu_out.png and
# led.png. Regenerate with:  build/drift_owl_artwork resources
set(_artwork_sources "${CMAKE_CURRENT_LIST_DIR}/ArtworkGenerator.cpp")
add_executable(drift_owl_artwork ${_artwork_sources})
drift_owl_own_warnings(${_artwork_sources})
target_link_libraries(drift_owl_artwork PRIVATE drift_owl_shared)
