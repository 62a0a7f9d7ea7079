# Generators of artwork and data: each tools/<name>/tool.cmake adds its own small target.
# They are built with everything else so they keep compiling, but only run by hand; their
# output is committed in resources/. The Windows build leaves them out: they run here.
if(WIN32)
    return()
endif()
file(GLOB DRIFT_OWL_TOOL_CMAKE CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tools/*/tool.cmake")
foreach(_tool IN LISTS DRIFT_OWL_TOOL_CMAKE)
    include("${_tool}")
endforeach()
