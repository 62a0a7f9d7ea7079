# Run after JUCE's LV2 helper has written the bundle's Turtle files (a post-build step of the
# LV2 target, see cmake/Plugin.cmake):
#     cmake -Dbundle=<the .lv2 folder> -Demail=<the manufacturer's address> -P Lv2Turtle.cmake
# JUCE declares every effect a plain lv2:Plugin, so hosts file it under no category; the
# plug-in is declared a delay (lv2:DelayPlugin, a sub-class of lv2:Plugin) as well. JUCE also
# writes the manufacturer's e-mail address as it is, which Turtle reads as an address relative
# to the bundle; it becomes a mailto: IRI. Each edit is made once, so running again changes
# nothing; a file that holds neither the original text nor the edited one stops the build.

if(NOT bundle OR NOT email)
    message(FATAL_ERROR "usage: cmake -Dbundle=<.lv2 folder> -Demail=<address> -P Lv2Turtle.cmake")
endif()

function(drift_owl_edit_turtle file from to)
    file(READ "${file}" text)
    string(FIND "${text}" "${to}" edited)
    if(NOT edited EQUAL -1)
        return()
    endif()
    string(FIND "${text}" "${from}" found)
    if(found EQUAL -1)
        message(FATAL_ERROR "${file} holds no \"${from}\": JUCE's LV2 helper writes another Turtle")
    endif()
    string(REPLACE "${from}" "${to}" text "${text}")
    file(WRITE "${file}" "${text}")
endfunction()

foreach(name manifest.ttl dsp.ttl)
    drift_owl_edit_turtle("${bundle}/${name}" "\ta lv2:Plugin ;\n" "\ta lv2:Plugin, lv2:DelayPlugin ;\n")
endforeach()

drift_owl_edit_turtle("${bundle}/dsp.ttl" "foaf:mbox <${email}> ;" "foaf:mbox <mailto:${email}> ;")
