# VELMORA_SANITIZER: "" (none), "address" (ASan + UBSan) or "thread" (TSan).
set(VELMORA_SANITIZER "" CACHE STRING "Sanitizer build: address or thread")

if(VELMORA_SANITIZER STREQUAL "address")
    # JUCE copies zero bytes from a null pointer in places (memcpy with size 0); not ours to mend.
    add_compile_options(-fsanitize=address,undefined -fno-sanitize=nonnull-attribute -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
elseif(VELMORA_SANITIZER STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT VELMORA_SANITIZER STREQUAL "")
    message(FATAL_ERROR "Unknown VELMORA_SANITIZER '${VELMORA_SANITIZER}'")
endif()

# Sanitizer builds run the tests several times slower, a panel's first paint most of all: the
# tests' bounds on what they wait for grow by this much.
if(VELMORA_SANITIZER STREQUAL "")
    set(VELMORA_TEST_TIME_SCALE 1)
else()
    set(VELMORA_TEST_TIME_SCALE 3)
endif()
math(EXPR VELMORA_TEST_TIMEOUT "120 * ${VELMORA_TEST_TIME_SCALE}")
