# Addresses fixed at build time. Both are empty by default, and an empty update address means
# no check: a default build makes no network request. The web page is what the editor's
# "Go to website" opens; the item is greyed out while it is empty.
set(DRIFT_OWL_UPDATE_INFO_URL "" CACHE STRING "HTTPS address of the update information document (empty: no update check)")
set(DRIFT_OWL_WEBSITE "" CACHE STRING "The product's web page address (empty: none)")

# Only the one source that reads them is recompiled when they change.
set_source_files_properties("${CMAKE_SOURCE_DIR}/editor/UpdateSettings.cpp" PROPERTIES
    COMPILE_DEFINITIONS "DRIFT_OWL_UPDATE_INFO_URL=\"${DRIFT_OWL_UPDATE_INFO_URL}\";DRIFT_OWL_WEBSITE=\"${DRIFT_OWL_WEBSITE}\"")
