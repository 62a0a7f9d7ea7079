# Embedded resources: every file in resources/ (but its notes) becomes a byte array of
# the drift_owl_resources library, named after the file (vu_in.png -> vu_in_png).
file(GLOB DRIFT_OWL_RESOURCE_FILES CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/resources/*.png"
    "${CMAKE_SOURCE_DIR}/resources/*.wav"
    "${CMAKE_SOURCE_DIR}/resources/*.ttf"
    "${CMAKE_SOURCE_DIR}/resources/*.otf"
    "${CMAKE_SOURCE_DIR}/resources/*.path")
# The text faces and the icon font come from Debian's font packages (scripts/install-deps.sh);
# they are copied under the names the code uses. Their licences are in resources/fonts/.
set(DRIFT_OWL_FONTS
    "proxima.ttf=/usr/share/fonts/truetype/lato/Lato-Regular.ttf"
    "proximabold.ttf=/usr/share/fonts/truetype/lato/Lato-Bold.ttf"
    "segoeui.ttf=/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf"
    "fontawesome.otf=/usr/share/fonts/opentype/font-awesome/FontAwesome.otf")
foreach(_font IN LISTS DRIFT_OWL_FONTS)
    string(REPLACE "=" ";" _font "${_font}")
    list(GET _font 0 _name)
    list(GET _font 1 _installed)
    if(NOT EXISTS "${_installed}")
        message(FATAL_ERROR "${_installed} is missing: run scripts/install-deps.sh")
    endif()
    configure_file("${_installed}" "${CMAKE_BINARY_DIR}/fonts/${_name}" COPYONLY)
    list(APPEND DRIFT_OWL_RESOURCE_FILES "${CMAKE_BINARY_DIR}/fonts/${_name}")
endforeach()

if(DRIFT_OWL_RESOURCE_FILES)
    juce_add_binary_data(drift_owl_resources
        HEADER_NAME DriftOwlResources.h
        NAMESPACE DriftOwlResources
        SOURCES ${DRIFT_OWL_RESOURCE_FILES})
else()
    add_library(drift_owl_resources INTERFACE)
endif()
