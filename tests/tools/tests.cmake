# The command-line renderer turns a click into a WAV with the heads' echoes.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
add_test(NAME Renderer.WritesAWavWithTheEchoesOfTheThreeHeads
         COMMAND Python3::Interpreter "${CMAKE_CURRENT_LIST_DIR}/render_check.py" $<TARGET_FILE:drift_owl_render>)

# The factory presets install into the installing user's configuration folder.
add_test(NAME Install.FactoryPresetsLandInTheInstallingUsersConfigurationFolder
         COMMAND "${CMAKE_CURRENT_LIST_DIR}/install_presets_check.sh" "${CMAKE_BINARY_DIR}" "${CMAKE_SOURCE_DIR}")

# The user manual installs into the installing user's product data folder.
if(TARGET drift_owl_manual)
    add_test(NAME Install.UserManualLandsInTheProductDataFolder
             COMMAND "${CMAKE_CURRENT_LIST_DIR}/install_manual_check.sh" "${CMAKE_BINARY_DIR}")
endif()
