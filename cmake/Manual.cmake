# The user manual: docs/manual/Drift-Owl-User-Manual.ms made into PDF by groff (-ms, -Tpdf, no
# TeX needed), installed into the product data folder's Manual/, where the editor's
# "Read user manual" shows it. The data folder is worked out when the install runs
# (cmake/InstallDataFolder.cmake); DRIFT_OWL_MANUAL_DIR, when set, names the folder instead.
# The Windows build makes the PDF with the build machine's groff as well, for its installer
# (cmake/Installer.cmake), and installs nothing.

find_program(DRIFT_OWL_GROFF groff)
if(NOT DRIFT_OWL_GROFF)
    message(WARNING "groff is missing (scripts/install-deps.sh installs it): the user manual is not built")
    return()
endif()

set(DRIFT_OWL_MANUAL_SOURCE "${CMAKE_SOURCE_DIR}/docs/manual/Drift-Owl-User-Manual.ms")
set(DRIFT_OWL_MANUAL_PDF "${CMAKE_BINARY_DIR}/manual/Drift-Owl-User-Manual.pdf")

add_custom_command(OUTPUT "${DRIFT_OWL_MANUAL_PDF}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/manual"
    COMMAND "${DRIFT_OWL_GROFF}" -ms -Tpdf -P-pa4 "${DRIFT_OWL_MANUAL_SOURCE}" > "${DRIFT_OWL_MANUAL_PDF}"
    DEPENDS "${DRIFT_OWL_MANUAL_SOURCE}"
    COMMENT "Making the user manual"
    VERBATIM)
add_custom_target(drift_owl_manual ALL DEPENDS "${DRIFT_OWL_MANUAL_PDF}")

if(WIN32)
    return()
endif()

set(DRIFT_OWL_MANUAL_DIR "" CACHE PATH
    "The folder the user manual is installed into (empty: the installing user's data folder's Manual)")

install(CODE "set(_drift_owl_manual_dir [[${DRIFT_OWL_MANUAL_DIR}]])
              set(_drift_owl_manual_pdf [[${DRIFT_OWL_MANUAL_PDF}]])
              include([[${CMAKE_SOURCE_DIR}/cmake/InstallDataFolder.cmake]])"
        COMPONENT Manual)

install(CODE [[
    if(_drift_owl_manual_dir STREQUAL "")
        drift_owl_installing_users_data_folder(_drift_owl_data)
        set(_drift_owl_manual_dir "${_drift_owl_data}/Manual")
    endif()
    file(INSTALL DESTINATION "${_drift_owl_manual_dir}" TYPE FILE FILES "${_drift_owl_manual_pdf}")
]] COMPONENT Manual)
