# Embedded resources: every file in resources/ (but its notes) becomes a byte array of
# the drift_owl_resources library, named after the file (vu_in.png -> vu_in_png).
file(GLOB DRIFT_OWL_RESOURCE_FILES CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/resources/*.png"
    "${CMAKE_SOURCE_DIR}/resources/*.wav"
    "${CMAKE_SOURCE_DIR}/resources/*.ttf"
    "${CMAKE_SOURCE_DIR}/resources/*.otf"
    "${CMAKE_SOURCE_DIR}/resources/*.path")
if(DRIFT_OWL_RESOURCE_FILES)
    juce_add_binary_data(drift_owl_resources
        HEADER_NAME DriftOwlResources.h
        NAMESPACE DriftOwlResources
        SOURCES ${DRIFT_OWL_RESOURCE_FILES})
else()
    add_library(drift_owl_resources INTERFACE)
endif()
