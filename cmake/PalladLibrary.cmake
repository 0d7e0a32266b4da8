# pallad_library(NAME SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...] [EXTERNAL ...])
#
# Builds NAME for the programs and NAME_san, the same sources under
# AddressSanitizer and UndefinedBehaviorSanitizer (ThreadSanitizer with
# PALLAD_TSAN), for the unit tests. Project
# dependencies listed in PUBLIC_DEPS are linked in the matching variant;
# EXTERNAL libraries are linked as they are in both.
if(PALLAD_TSAN)
  # `make tsan`: the same variants under ThreadSanitizer instead.
  set(PALLAD_SANITIZE_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
else()
  set(PALLAD_SANITIZE_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer
                            -fno-sanitize-recover=undefined)
endif()
# The checked variants also bounds-check the standard library's containers.
set(PALLAD_CHECKED_DEFINES _GLIBCXX_ASSERTIONS)

function(pallad_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_DEPS;EXTERNAL" ${ARGN})
  foreach(variant IN ITEMS "" "_san")
    set(target ${name}${variant})
    add_library(${target} STATIC ${ARG_SOURCES})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    foreach(dep IN LISTS ARG_PUBLIC_DEPS)
      target_link_libraries(${target} PUBLIC ${dep}${variant})
    endforeach()
    target_link_libraries(${target} PUBLIC ${ARG_EXTERNAL})
    if(variant STREQUAL "_san")
      target_compile_options(${target} PUBLIC ${PALLAD_SANITIZE_FLAGS})
      target_compile_definitions(${target} PUBLIC ${PALLAD_CHECKED_DEFINES})
      target_link_options(${target} PUBLIC ${PALLAD_SANITIZE_FLAGS})
    endif()
  endforeach()
endfunction()

# pallad_test(NAME SOURCES ... DEPS ...): a GoogleTest program against the
# sanitized variants of DEPS, registered with CTest test by test.
function(pallad_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  foreach(dep IN LISTS ARG_DEPS)
    target_link_libraries(${name} PRIVATE ${dep}_san)
  endforeach()
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1")
endfunction()

# pallad_plugin_library(NAME ...): a plugin package's library, as
# pallad_library, whose users include its headers by their bare names.
function(pallad_plugin_library name)
  pallad_library(${name} ${ARGN})
  foreach(variant IN ITEMS "" "_san")
    target_include_directories(${name}${variant} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  endforeach()
endfunction()
