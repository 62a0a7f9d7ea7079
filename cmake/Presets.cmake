# Factory presets: the .hbp files of resources/presets/Factory are installed into the product
# data folder's Presets/Factory, where the preset menu lists them. On Linux the data folder
# lies in JUCE's user application-data folder, ~/.config (JUCE does not read the
# XDG_CONFIG_HOME environment variable), then "Hollenby/Drift Owl".

set(DRIFT_OWL_PRESETS_DIR "$ENV{HOME}/.config/Hollenby/Drift Owl/Presets"
    CACHE PATH "The presets folder the factory presets are installed into")

install(DIRECTORY "${CMAKE_SOURCE_DIR}/resources/presets/Factory"
        DESTINATION "${DRIFT_OWL_PRESETS_DIR}"
        FILES_MATCHING PATTERN "*.hbp")
