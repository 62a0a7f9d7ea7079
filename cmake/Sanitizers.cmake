# Optional sanitizer build: -DDRIFT_OWL_SANITIZE=address,undefined (or thread). Applies to every
# target, JUCE's modules included, so that the whole process is instrumented.
set(DRIFT_OWL_SANITIZE "" CACHE STRING "Comma-separated sanitizers to build with (address,undefined or thread)")
if(DRIFT_OWL_SANITIZE)
    add_compile_options(-fsanitize=${DRIFT_OWL_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${DRIFT_OWL_SANITIZE})
endif()
