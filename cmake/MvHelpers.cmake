# One way to declare a library, a program and a test, so that warnings, include paths
# and test registration stay the same everywhere. Each area folder then adds its
# sources and headers to the target with target_sources.
#
#   mv_add_library(mv_files DEPENDS mv_core PRIVATE_DEPENDS ZLIB::ZLIB)
#   add_subdirectory(zip)          # zip/CMakeLists.txt: target_sources(mv_files PRIVATE ...)

option(MV_WERROR "Treat warnings in the project's own code as errors" ON)
set(MV_WARNINGS -Wall -Wextra)
# GCC 12's optimised builds report overlapping copies inside libstdc++'s own string code
# (-Wrestrict false positives, fixed in GCC 13); they say nothing about our code.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND MV_WARNINGS -Wno-restrict)
endif()
if(MV_WERROR)
  list(APPEND MV_WARNINGS -Werror)
endif()

# mv_add_library(NAME [DEPENDS lib ...] [PRIVATE_DEPENDS lib ...])
function(mv_add_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;PRIVATE_DEPENDS" ${ARGN})
  add_library(${name} STATIC)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated)
  target_compile_options(${name} PRIVATE ${MV_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} PRIVATE ${ARG_PRIVATE_DEPENDS})
endfunction()

# mv_add_hooks(LIBRARY) makes LIBRARY_hooks: the definitions behind the library's
# *_testing.h and *_override.h headers, which tests and benchmarks link and the programs
# never do. It brings the library and the hooks of the libraries below it. Area folders
# add their hook sources with target_sources(LIBRARY_hooks ...).
function(mv_add_hooks library)
  add_library(${library}_hooks STATIC)
  target_compile_options(${library}_hooks PRIVATE ${MV_WARNINGS})
  target_link_libraries(${library}_hooks PUBLIC ${library})
  get_target_property(below ${library} LINK_LIBRARIES)
  foreach(dependency IN LISTS below)
    if(TARGET ${dependency}_hooks)
      target_link_libraries(${library}_hooks PUBLIC ${dependency}_hooks)
    endif()
  endforeach()
endfunction()

# The libraries of a DEPENDS list with the test hooks of every library they bring.
function(mv_with_hooks out)
  set(result ${ARGN})
  set(pending ${ARGN})
  set(seen)
  while(pending)
    list(POP_FRONT pending dependency)
    if(NOT TARGET ${dependency} OR dependency IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${dependency})
    if(TARGET ${dependency}_hooks)
      list(APPEND result ${dependency}_hooks)
    endif()
    get_target_property(below ${dependency} LINK_LIBRARIES)
    if(below)
      list(APPEND pending ${below})
    endif()
  endwhile()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# mv_add_program(NAME [DEPENDS lib ...])
function(mv_add_program name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  add_executable(${name})
  target_compile_options(${name} PRIVATE ${MV_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS})
endfunction()

# mv_add_test(NAME [DEPENDS lib ...] [LABELS l ...] [TIMEOUT s])
# One GoogleTest binary, linked with the test-support library (which holds its main) and
# with the test hooks of the libraries it depends on; each TEST becomes its own CTest
# case. The test folder adds the sources with target_sources.
function(mv_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "DEPENDS;LABELS" ${ARGN})
  add_executable(${name})
  target_compile_options(${name} PRIVATE ${MV_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  mv_with_hooks(libraries ${ARG_DEPENDS})
  target_link_libraries(${name} PRIVATE ${libraries} mv_test_support GTest::gtest GTest::gmock)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  # Tests find the source and build trees through these definitions.
  target_compile_definitions(${name} PRIVATE
    MV_SOURCE_DIR="${PROJECT_SOURCE_DIR}" MV_BINARY_DIR="${PROJECT_BINARY_DIR}")
  set(props TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "MV_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  # NO_PRETTY_VALUES: parameter values (often byte dumps with addresses) stay
  # out of the CTest names; tables name their cases instead. Suites named *Child hold the
  # halves that a parent test reruns in a sandbox or a fresh process: they are not tests of
  # their own (run directly, each would only skip).
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES TEST_FILTER "-*Child.*"
    PROPERTIES ${props})
endfunction()
