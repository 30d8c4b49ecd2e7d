# Common settings for every target of the project.
function(phrasel_target_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(PHRASEL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
    # GCC 12 reports -Wrestrict and -Wuse-after-free falsely inside inlined std::basic_string and
    # reference-count code at -O2 and above; they stay warnings there (the sanitizer test build,
    # unoptimised, keeps them as errors).
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
      target_compile_options(${target} PRIVATE
        $<$<NOT:$<CONFIG:Debug>>:-Wno-error=restrict -Wno-error=use-after-free>)
    endif()
  endif()
endfunction()

if(PHRASEL_FUZZ)
  # Every unit is instrumented for libFuzzer and checked by AddressSanitizer and
  # UndefinedBehaviorSanitizer; only the fuzzer programs link libFuzzer's main (tests/fuzz).
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "PHRASEL_FUZZ needs clang (CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer -O1 -g)
  add_link_options(-fsanitize=address,undefined)
elseif(PHRASEL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()

if(PHRASEL_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# phrasel_library(<name> [DEPS <targets>...] [TEST_DEPS <targets>...] [TEST_ENVIRONMENT <VAR=value>...])
# Builds the static library phrasel_<name> from every .cpp in the calling folder, and, when
# tests/<name> holds tests, the GoogleTest executable test_<name> registered with CTest. TEST_DEPS
# are linked into the test program only; TEST_ENVIRONMENT is added to the environment CTest runs
# its tests in (the widget tests run on Qt's offscreen platform).
function(phrasel_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS;TEST_ENVIRONMENT" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    # A folder whose first unit has not arrived yet builds nothing.
    return()
  endif()
  add_library(phrasel_${name} STATIC ${sources})
  target_include_directories(phrasel_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(phrasel_${name} PUBLIC ${ARG_DEPS})
  phrasel_target_options(phrasel_${name})
  set_property(GLOBAL APPEND PROPERTY PHRASEL_LIBRARIES phrasel_${name})

  if(PHRASEL_TESTS)
    file(GLOB tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${name}/*.cpp)
    if(tests)
      add_executable(test_${name} ${tests})
      target_link_libraries(test_${name} PRIVATE phrasel_${name} ${ARG_TEST_DEPS}
        GTest::gtest GTest::gmock GTest::gtest_main)
      target_compile_definitions(test_${name} PRIVATE
        PHRASEL_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
      phrasel_target_options(test_${name})
      set(test_environment PHRASEL_TEST=1 ${ARG_TEST_ENVIRONMENT})
      gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "${test_environment}")
    endif()
  endif()
endfunction()
