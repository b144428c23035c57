# ZEL_SANITIZE=address builds with the address, undefined-behaviour and leak sanitizers;
# ZEL_SANITIZE=thread with the thread sanitizer.
if(ZEL_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(ZEL_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT ZEL_SANITIZE STREQUAL "")
  message(FATAL_ERROR "ZEL_SANITIZE must be address, thread or empty, not '${ZEL_SANITIZE}'")
endif()
