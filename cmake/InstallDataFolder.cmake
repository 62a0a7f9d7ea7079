# Included by install code (cmake/Presets.cmake, cmake/Manual.cmake) when the install runs: the
# product data folder of the user who installs, "Hollenby/Drift Owl" in $XDG_CONFIG_HOME when
# that names an absolute path, else in ~/.config, as the plug-in itself works it out on Linux.
function(drift_owl_installing_users_data_folder out)
    if(IS_ABSOLUTE "$ENV{XDG_CONFIG_HOME}")
        set(config "$ENV{XDG_CONFIG_HOME}")
    elseif(NOT "$ENV{HOME}" STREQUAL "")
        set(config "$ENV{HOME}/.config")
    else()
        message(FATAL_ERROR "Neither XDG_CONFIG_HOME nor HOME is set: nowhere to install the product's data")
    endif()
    set(${out} "${config}/Hollenby/Drift Owl" PARENT_SCOPE)
endfunction()
