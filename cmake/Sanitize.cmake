# VELMORA_SANITIZE: build everything with AddressSanitizer and UndefinedBehaviorSanitizer
# (CI runs the tests that start no office in such a build). The tests then run with the options
# below: any finding fails the test; only what tools/sanitizers/lsan.supp names (leaks proven to lie
# outside our code) is let through.
option(VELMORA_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

if(VELMORA_SANITIZE)
  set(VELMORA_SANITIZE_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer)
  add_compile_options(${VELMORA_SANITIZE_FLAGS})
  add_link_options(${VELMORA_SANITIZE_FLAGS})
  # halt_on_error: a finding ends the process, so the test fails instead of printing and going on.
  set(VELMORA_SANITIZER_ENVIRONMENT
    "ASAN_OPTIONS=halt_on_error=1:abort_on_error=0:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1"
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tools/sanitizers/lsan.supp:print_suppressions=0"
    "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
  # The same for every test however it was added (tools/test-sanitized.sh reads this file).
  set(exports "")
  foreach(assignment ${VELMORA_SANITIZER_ENVIRONMENT})
    string(APPEND exports "export \"${assignment}\"\n")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/sanitizer-environment.sh "${exports}")
endif()
