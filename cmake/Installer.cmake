# The Windows installer, Drift-Owl-<version>-Setup.exe in the build folder, made by the build
# machine's makensis (Debian's nsis package) from installer/DriftOwl.nsi: the VST3 bundle, the
# factory presets of resources/presets/Factory, the user manual (cmake/Manual.cmake, made by
# the build machine's groff) and the default preferences file of resources/preferences. The
# script's settings (version, paths, the list of data files) are written here.

if(NOT WIN32)
    return()
endif()

find_program(DRIFT_OWL_MAKENSIS makensis)
if(NOT DRIFT_OWL_MAKENSIS)
    message(WARNING "makensis is missing (scripts/install-deps.sh --windows installs it): no installer is made")
    return()
endif()
if(NOT TARGET drift_owl_manual)
    message(WARNING "the user manual is not built: no installer is made")
    return()
endif()

set(DRIFT_OWL_INSTALLER "${CMAKE_BINARY_DIR}/Drift-Owl-${PROJECT_VERSION}-Setup.exe")

get_target_property(_drift_owl_installer_bundle DriftOwl_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
file(GLOB _drift_owl_installer_presets CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/resources/presets/Factory/*.hbp")
set(_drift_owl_installer_preferences "${CMAKE_SOURCE_DIR}/resources/preferences/drift_owl_preferences.xml")

set(_settings "; Written by cmake/Installer.cmake.\n")
string(APPEND _settings "!define VERSION \"${PROJECT_VERSION}\"\n")
string(APPEND _settings "!define OUTPUT_FILE \"${DRIFT_OWL_INSTALLER}\"\n")
string(APPEND _settings "!define VST3_BUNDLE \"${_drift_owl_installer_bundle}\"\n")
string(APPEND _settings "!define PREFERENCES_FILE \"${_drift_owl_installer_preferences}\"\n")
# The data files go into the installer from copies whose last-write time is one fixed, whole,
# even second. The uninstaller recognises an unchanged file by that time, which makensis reads
# from the source to the second but stores with a file only to the even second: a source
# written at an odd second, or with a fraction, would never look unchanged.
set(_drift_owl_installer_file_time 1767225600) # 2026-01-01 00:00:00 UTC
set(_drift_owl_installer_data "${CMAKE_BINARY_DIR}/installer/data")
set(_drift_owl_installer_staged)
string(APPEND _settings "!macro DRIFT_OWL_DATA_FILES ACTION\n")
foreach(_source IN LISTS _drift_owl_installer_presets DRIFT_OWL_MANUAL_PDF)
    get_filename_component(_name "${_source}" NAME)
    if(_source STREQUAL DRIFT_OWL_MANUAL_PDF)
        set(_folder "Manual")
    else()
        set(_folder "Presets\\Factory")
    endif()
    set(_staged "${_drift_owl_installer_data}/${_name}")
    add_custom_command(OUTPUT "${_staged}"
        COMMAND "${CMAKE_COMMAND}" -E copy "${_source}" "${_staged}"
        COMMAND touch -d "@${_drift_owl_installer_file_time}" "${_staged}"
        DEPENDS "${_source}"
        VERBATIM)
    list(APPEND _drift_owl_installer_staged "${_staged}")
    string(APPEND _settings "    !insertmacro \${ACTION} \"${_folder}\" \"${_staged}\" \"${_name}\"\n")
endforeach()
string(APPEND _settings "!macroend\n")

set(_drift_owl_installer_settings "${CMAKE_BINARY_DIR}/installer/DriftOwlBuildSettings.nsh")
# Generated, not configured: the bundle's path is a generator expression.
file(GENERATE OUTPUT "${_drift_owl_installer_settings}" CONTENT "${_settings}")

add_custom_command(OUTPUT "${DRIFT_OWL_INSTALLER}"
    COMMAND "${DRIFT_OWL_MAKENSIS}" -V2 -NOCD "-DBUILD_SETTINGS=${_drift_owl_installer_settings}"
            "${CMAKE_SOURCE_DIR}/installer/DriftOwl.nsi"
    DEPENDS "${CMAKE_SOURCE_DIR}/installer/DriftOwl.nsi" "${_drift_owl_installer_settings}"
            "$<TARGET_FILE:DriftOwl_VST3>" ${_drift_owl_installer_staged}
            "${_drift_owl_installer_preferences}"
    COMMENT "Making the Windows installer"
    VERBATIM)
add_custom_target(drift_owl_installer ALL DEPENDS "${DRIFT_OWL_INSTALLER}")
add_dependencies(drift_owl_installer DriftOwl_VST3 drift_owl_manual)
