# Addresses of the update check, fixed at build time. Both are empty by default, and an empty
# update address means no check: a default build makes no network request.
set(DRIFT_OWL_UPDATE_INFO_URL "" CACHE STRING "HTTPS address of the update information document (empty: no update check)")
set(DRIFT_OWL_WEB_URL "" CACHE STRING "Address of the maker's web page (empty: none)")

# Only the one source that reads them is recompiled when they change.
set_source_files_properties("${CMAKE_SOURCE_DIR}/editor/UpdateSettings.cpp" PROPERTIES
    COMPILE_DEFINITIONS "DRIFT_OWL_UPDATE_INFO_URL=\"${DRIFT_OWL_UPDATE_INFO_URL}\";DRIFT_OWL_WEB_URL=\"${DRIFT_OWL_WEB_URL}\"")
