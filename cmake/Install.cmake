# Install rules: the VST3 and LV2 bundles where Linux hosts look for them, the Standalone
# application beside them. With the default prefix ($HOME/.local) they land in ~/.vst3 and ~/.lv2.
# The Windows build installs nothing: its VST3 bundle is copied to the Windows machine.

if(WIN32)
    return()
endif()

set(DRIFT_OWL_VST3_DIR "$ENV{HOME}/.vst3" CACHE PATH "Where the VST3 bundle is installed")
set(DRIFT_OWL_LV2_DIR "$ENV{HOME}/.lv2" CACHE PATH "Where the LV2 bundle is installed")

get_target_property(_drift_owl_vst3_dir DriftOwl_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
get_target_property(_drift_owl_lv2_dir DriftOwl_LV2 JUCE_PLUGIN_ARTEFACT_FILE)

install(DIRECTORY "${_drift_owl_vst3_dir}" DESTINATION "${DRIFT_OWL_VST3_DIR}" USE_SOURCE_PERMISSIONS)
install(DIRECTORY "${_drift_owl_lv2_dir}" DESTINATION "${DRIFT_OWL_LV2_DIR}" USE_SOURCE_PERMISSIONS)
install(TARGETS DriftOwl_Standalone RUNTIME DESTINATION bin)
