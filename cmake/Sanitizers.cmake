# Optional sanitizer build: -DDRIFT_OWL_SANITIZE=address,undefined (or thread). Applies to every
# source of the project and to the JUCE modules that the audio path and its threads run through
# (DRIFT_OWL_SANITIZED_JUCE_MODULES): the processor, the DSP library and the tests call into
# these, and ThreadSanitizer must see their atomics and locks. JUCE's other modules (graphics,
# windows, plug-in hosting, audio devices, file formats) are compiled without instrumentation
# (cmake/JuceModuleSources.cmake): instrumenting them costs most of a sanitizer build's time
# and finds nothing of ours. AddressSanitizer still checks every allocation they make.
set(DRIFT_OWL_SANITIZE "" CACHE STRING "Comma-separated sanitizers to build with (address,undefined or thread)")
set(DRIFT_OWL_SANITIZED_JUCE_MODULES juce_core juce_events juce_audio_basics juce_dsp)
if(DRIFT_OWL_SANITIZE)
    add_compile_options(-fsanitize=${DRIFT_OWL_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${DRIFT_OWL_SANITIZE})
endif()
