# drift-owl-render: the command-line renderer that runs a WAV file through the processor,
# installed with the Linux plug-ins (the Windows build makes the plug-in and its checks only).
if(WIN32)
    return()
endif()
add_executable(drift_owl_render "${CMAKE_SOURCE_DIR}/tools/render/RenderMain.cpp")
set_target_properties(drift_owl_render PROPERTIES OUTPUT_NAME drift-owl-render)
target_link_libraries(drift_owl_render PRIVATE drift_owl_shared)
install(TARGETS drift_owl_render RUNTIME DESTINATION bin)
