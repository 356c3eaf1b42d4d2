# VELMORA_SANITIZER: "" (none), "address" (ASan + UBSan) or "thread" (TSan).
set(VELMORA_SANITIZER "" CACHE STRING "Sanitizer build: address or thread")

if(VELMORA_SANITIZER STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
elseif(VELMORA_SANITIZER STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT VELMORA_SANITIZER STREQUAL "")
    message(FATAL_ERROR "Unknown VELMORA_SANITIZER '${VELMORA_SANITIZER}'")
endif()
