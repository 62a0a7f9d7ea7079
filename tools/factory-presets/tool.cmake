# The factory-presets generator. `cmake --build <build> --target factory_presets` rewrites
# resources/presets/Factory from tools/factory-presets/FactoryPresets.h.
add_executable(drift_owl_factory_presets "${CMAKE_CURRENT_LIST_DIR}/Main.cpp")
target_link_libraries(drift_owl_factory_presets PRIVATE drift_owl_shared)

add_custom_target(factory_presets
    COMMAND drift_owl_factory_presets "${CMAKE_SOURCE_DIR}/resources/presets/Factory"
    DEPENDS drift_owl_factory_presets
    COMMENT "Writing the factory presets"
    VERBATIM)
