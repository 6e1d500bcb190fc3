# VELMORA_SANITIZE: build everything with sanitizers (CI runs the tests that start no office in
# such builds). ON: AddressSanitizer and UndefinedBehaviorSanitizer; thread: ThreadSanitizer (the
# two cannot share a build). The tests then run with the options below: any finding fails the
# test; only what tools/sanitizers/*.supp names (proven to lie outside our code) is let through.
set(VELMORA_SANITIZE OFF CACHE STRING "OFF, ON (AddressSanitizer and UndefinedBehaviorSanitizer) or thread (ThreadSanitizer)")
set_property(CACHE VELMORA_SANITIZE PROPERTY STRINGS OFF ON thread)

if(VELMORA_SANITIZE STREQUAL "thread")
  set(VELMORA_SANITIZE_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
  add_compile_options(${VELMORA_SANITIZE_FLAGS})
  add_link_options(${VELMORA_SANITIZE_FLAGS})
  # A thread-sanitized test runs some five to ten times slower than a plain one.
  set(VELMORA_SANITIZE_SLOWDOWN 6)
  set(VELMORA_SANITIZER_ENVIRONMENT
    "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1:suppressions=${PROJECT_SOURCE_DIR}/tools/sanitizers/tsan.supp")
elseif(VELMORA_SANITIZE)
  set(VELMORA_SANITIZE_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer)
  add_compile_options(${VELMORA_SANITIZE_FLAGS})
  add_link_options(${VELMORA_SANITIZE_FLAGS})
  # halt_on_error: a finding ends the process, so the test fails instead of printing and going on.
  set(VELMORA_SANITIZER_ENVIRONMENT
    "ASAN_OPTIONS=halt_on_error=1:abort_on_error=0:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1"
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tools/sanitizers/lsan.supp:print_suppressions=0"
    "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
  # The sanitized build runs about two to three times slower.
  set(VELMORA_SANITIZE_SLOWDOWN 3)
endif()

if(VELMORA_SANITIZE)
  # The same for every test however it was added (tools/test-sanitized.sh reads this file).
  set(exports "")
  foreach(assignment ${VELMORA_SANITIZER_ENVIRONMENT})
    string(APPEND exports "export \"${assignment}\"\n")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/sanitizer-environment.sh "${exports}")
endif()
