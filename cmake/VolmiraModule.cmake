# One module a folder. Files are picked up by their names, so that adding a file needs no
# change here:
#   *.cpp                 the module's library (static)
#   *_test.cpp            its GoogleTest executable <target>_tests, run by CTest
#   *_testprog.cpp        a helper program for tests that need real processes
#                         (built into tests/<stem>)
#   *_bench.cpp           a benchmark program bench/<stem>; with the tests its quick run
#                         (VOLMIRA_BENCH_QUICK, tools/testing/bench_timing.h) is the test
#                         bench_quick_<stem>
#   *_main.cpp            a program entry; the folder's CMakeLists makes the program
#
# volmira_module(<target> LIBS <libs...> [TEST_LIBS <libs...>] [TEST_ALONE <files...>])
# TEST_ALONE names test files kept out of the unity batches (their names clash with others').

function(volmira_module target)
  cmake_parse_arguments(ARG "" "" "LIBS;TEST_LIBS;TEST_ALONE" ${ARGN})
  file(GLOB all_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(lib_sources "")
  set(test_sources "")
  set(testprogs "")
  set(benches "")
  foreach(src ${all_sources})
    get_filename_component(name ${src} NAME_WE)
    if(name MATCHES "_test$")
      list(APPEND test_sources ${src})
    elseif(name MATCHES "_testprog$")
      list(APPEND testprogs ${src})
    elseif(name MATCHES "_bench$")
      list(APPEND benches ${src})
    elseif(name MATCHES "_main$")
    else()
      list(APPEND lib_sources ${src})
    endif()
  endforeach()

  if(lib_sources)
    add_library(${target} STATIC ${lib_sources})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_LIBS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_LIBS})
  endif()

  foreach(src ${testprogs})
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    target_link_libraries(${name} PRIVATE ${target} ${ARG_TEST_LIBS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VOLMIRA_TEST_BIN_DIR})
    list(APPEND testprog_targets ${name})
  endforeach()

  if(VOLMIRA_BENCHMARKS)
    foreach(src ${benches})
      get_filename_component(name ${src} NAME_WE)
      add_executable(${name} ${src})
      target_link_libraries(${name} PRIVATE ${target} ${ARG_TEST_LIBS})
      set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VOLMIRA_BENCH_DIR})
      if(VOLMIRA_TESTS)
        # It runs through on small sizes and keeps to its own folder; its figures mean nothing.
        add_test(NAME bench_quick_${name} COMMAND ${name})
        set_tests_properties(bench_quick_${name} PROPERTIES TIMEOUT 600
          FIXTURES_REQUIRED ${VOLMIRA_TEST_FIXTURE}
          ENVIRONMENT "VOLMIRA_BENCH_QUICK=1;QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=0")
      endif()
    endforeach()
  endif()

  if(VOLMIRA_TESTS AND test_sources)
    add_executable(${target}_tests ${test_sources})
    target_link_libraries(${target}_tests PRIVATE ${target} ${ARG_TEST_LIBS}
                          volmira_test_main GTest::gtest GTest::gmock)
    target_compile_definitions(${target}_tests PRIVATE
      VOLMIRA_TEST_BIN_DIR="${VOLMIRA_TEST_BIN_DIR}"
      VOLMIRA_PROGRAM_DIR="${VOLMIRA_PROGRAM_DIR}"
      VOLMIRA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      VOLMIRA_SHARED_DIR="${VOLMIRA_SHARED_DIR}")
    set_target_properties(${target}_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VOLMIRA_TEST_BIN_DIR})
    # GoogleTest's header costs every test file about two seconds of the build's CPU time.
    target_precompile_headers(${target}_tests REUSE_FROM volmira_test_pch)
    # GCC 12 optimising (the Release build's -O3) takes std::string's operator+ on a temporary
    # ("k" + std::to_string(i)), inlined into the long test bodies of a unity batch, for a copy
    # of more than PTRDIFF_MAX bytes or past its buffer: -Wstringop-overflow and -Warray-bounds
    # on char_traits' memcpy, false positives of that compiler. Only the tests' optimised
    # builds are spared them; the programs and the sanitized test build keep both warnings.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
      target_compile_options(${target}_tests PRIVATE
        $<$<NOT:$<CONFIG:Debug>>:-Wno-stringop-overflow> $<$<NOT:$<CONFIG:Debug>>:-Wno-array-bounds>)
    endif()
    if(VOLMIRA_UNITY_TESTS)
      set_target_properties(${target}_tests PROPERTIES
        UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VOLMIRA_UNITY_BATCH})
      foreach(alone ${ARG_TEST_ALONE})
        set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/${alone}
          PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endforeach()
    endif()
    if(testprog_targets)
      add_dependencies(${target}_tests ${testprog_targets})
    endif()
    # The tests that start an X server or the built programs run a few at once (the
    # resource "desktop", VOLMIRA_DESKTOP_SLOTS of it), the rest of the suite beside them.
    volmira_process_suites(process_suites ${test_sources})
    set(filter "")
    foreach(suite ${process_suites})
      list(APPEND filter "${suite}.*" "${suite}/*" "*/${suite}.*" "*/${suite}/*")
    endforeach()
    list(JOIN filter ":" filter)
    if(filter)
      gtest_discover_tests(${target}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
        TEST_FILTER "${filter}"
        PROPERTIES TIMEOUT 600 FIXTURES_REQUIRED ${VOLMIRA_TEST_FIXTURE} RESOURCE_GROUPS "desktop:1"
                   ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=0")
      set(filter "-${filter}")
    endif()
    gtest_discover_tests(${target}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      TEST_FILTER "${filter}"
      PROPERTIES TIMEOUT 600 FIXTURES_REQUIRED ${VOLMIRA_TEST_FIXTURE}
                 ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=0")
  endif()
endfunction()

# The test suites of these files that start an X server or the built programs: those of an
# *_e2e_test.cpp or *_process_test.cpp, of a file that uses the virtual screen or the built
# viewer's helpers (tools/testing/virtual_screen.h, desktop_viewer.h, viewer_process.h,
# viewer_start.h), and of a file that spawns a program of the program folder.
function(volmira_process_suites out)
  set(suites "")
  foreach(src ${ARGN})
    get_filename_component(name ${src} NAME_WE)
    file(READ ${src} text)
    set(process OFF)
    if(name MATCHES "_(e2e|process)_test$"
       OR text MATCHES "#include \"tools/testing/(virtual_screen|desktop_viewer|viewer_process|viewer_start)\\.h\""
       OR (text MATCHES "VOLMIRA_PROGRAM_DIR" AND text MATCHES "Spawn\\("))
      set(process ON)
    endif()
    if(process)
      string(REGEX MATCHALL "\n(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\([ \t\n]*[A-Za-z0-9_]+" found "${text}")
      foreach(f ${found})
        string(REGEX REPLACE ".*\\([ \t\n]*" "" suite "${f}")
        list(APPEND suites ${suite})
      endforeach()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES suites)
  set(${out} ${suites} PARENT_SCOPE)
endfunction()

# The program folder of the build tree (and of an installation).
function(volmira_program target)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VOLMIRA_PROGRAM_DIR})
  install(TARGETS ${target} RUNTIME DESTINATION .)
endfunction()

function(volmira_plugin target)
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${VOLMIRA_PROGRAM_DIR}/plug-in/${target}
    OUTPUT_NAME ${target})
  install(TARGETS ${target} RUNTIME DESTINATION plug-in/${target})
endfunction()

# The screen checks of a test executable (its tests named *ScreenCheck*): linked with the
# check, and run once more on an offscreen screen of 192 pixels per inch, where Qt doubles
# every window as it does on such a display. SELF_SCALED runs them a third time on that screen
# with Qt's scaling off, where the program scales its windows itself. SHARDS n splits the run
# into n tests of GoogleTest's shards, for a target whose checks together take long.
set(VOLMIRA_SCREEN_192_CONFIG ${CMAKE_BINARY_DIR}/offscreen-192dpi.json)
file(WRITE ${VOLMIRA_SCREEN_192_CONFIG}
  "{\"screens\":[{\"name\":\"screen-192dpi\",\"x\":0,\"y\":0,\"width\":3840,\"height\":2400,"
  "\"logicalDpi\":192,\"logicalBaseDpi\":96,\"dpr\":1}]}\n")
function(volmira_screen_checks target)
  cmake_parse_arguments(ARG "SELF_SCALED" "SHARDS" "" ${ARGN})
  if(NOT VOLMIRA_TESTS OR NOT TARGET ${target})
    return()
  endif()
  target_link_libraries(${target} PRIVATE volmira_screen_check)
  volmira_192dpi_tests(${target}_screen_check_192dpi ${target} "*ScreenCheck*" "${ARG_SHARDS}"
    FIXTURES_REQUIRED ${VOLMIRA_TEST_FIXTURE})
  if(ARG_SELF_SCALED)
    set(name ${target}_screen_check_192dpi_self_scaled)
    volmira_192dpi_tests(${name} ${target} "*ScreenCheck*" "${ARG_SHARDS}"
      FIXTURES_REQUIRED ${VOLMIRA_TEST_FIXTURE})
    set(tests ${name})
    if(ARG_SHARDS GREATER 1)
      set(tests "")
      foreach(n RANGE 1 ${ARG_SHARDS})
        list(APPEND tests ${name}_${n}of${ARG_SHARDS})
      endforeach()
    endif()
    set_property(TEST ${tests} APPEND PROPERTY ENVIRONMENT "QT_ENABLE_HIGHDPI_SCALING=0")
  endif()
endfunction()

# Tests of `target` matching `filter` on the 192-dpi screen: one test, or `shards` tests of
# GoogleTest's shards (name_1of3, ...). Further arguments are test properties.
function(volmira_192dpi_tests name target filter shards)
  set(env "QT_QPA_PLATFORM=offscreen:configfile=${VOLMIRA_SCREEN_192_CONFIG};ASAN_OPTIONS=detect_leaks=0")
  if(NOT shards OR shards LESS 2)
    add_test(NAME ${name} COMMAND ${target} --gtest_filter=${filter})
    set_tests_properties(${name} PROPERTIES TIMEOUT 600 ENVIRONMENT "${env}" ${ARGN})
    return()
  endif()
  math(EXPR last "${shards} - 1")
  foreach(i RANGE ${last})
    math(EXPR n "${i} + 1")
    add_test(NAME ${name}_${n}of${shards} COMMAND ${target} --gtest_filter=${filter})
    set_tests_properties(${name}_${n}of${shards} PROPERTIES TIMEOUT 600
      ENVIRONMENT "${env};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${i}" ${ARGN})
  endforeach()
endfunction()
