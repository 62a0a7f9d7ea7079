# Factory presets: the .hbp files of resources/presets/Factory are installed into the product
# data folder's Presets/Factory, where the preset menu lists them. On Linux the data folder is
# "Hollenby/Drift Owl" in the user's configuration folder: $XDG_CONFIG_HOME when it names an
# absolute path, else ~/.config. That folder belongs to whoever installs, so it is worked out
# when the install runs (from that user's environment), not when the build is configured.
# DRIFT_OWL_FACTORY_PRESETS_DIR, when set, names the presets folder instead. The Windows build
# installs nothing (cmake/Install.cmake).

if(WIN32)
    return()
endif()

set(DRIFT_OWL_FACTORY_PRESETS_DIR "" CACHE PATH
    "The presets folder the factory presets are installed into (empty: the installing user's own)")

install(CODE "set(_drift_owl_presets_dir [[${DRIFT_OWL_FACTORY_PRESETS_DIR}]])
              set(_drift_owl_factory_presets [[${CMAKE_SOURCE_DIR}/resources/presets/Factory]])
              include([[${CMAKE_SOURCE_DIR}/cmake/InstallDataFolder.cmake]])"
        COMPONENT FactoryPresets)

install(CODE [[
    if(_drift_owl_presets_dir STREQUAL "")
        drift_owl_installing_users_data_folder(_drift_owl_data)
        set(_drift_owl_presets_dir "${_drift_owl_data}/Presets")
    endif()
    file(INSTALL DESTINATION "${_drift_owl_presets_dir}" TYPE DIRECTORY
         FILES "${_drift_owl_factory_presets}" FILES_MATCHING PATTERN "*.hbp")
]] COMPONENT FactoryPresets)
