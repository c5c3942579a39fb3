# Helpers for the top-level CMakeLists.txt and the tools' own CMakeLists.

# vorel_glob(<var> <pattern>...)
# Sorted list of the files matching the patterns (relative to the source
# folder). The build re-checks the patterns, so new files are picked up
# without re-running cmake by hand.
function(vorel_glob var)
  set(patterns)
  foreach(p IN LISTS ARGN)
    list(APPEND patterns "${PROJECT_SOURCE_DIR}/${p}")
  endforeach()
  file(GLOB files CONFIGURE_DEPENDS ${patterns})
  list(SORT files)
  set(${var} "${files}" PARENT_SCOPE)
endfunction()

# vorel_windows_path(<var> <unix path>)
# The path as a Windows program under Wine sees it through drive Z:.
function(vorel_windows_path var path)
  string(REPLACE "/" "\\" win "${path}")
  set(${var} "Z:${win}" PARENT_SCOPE)
endfunction()

# vorel_add_resources(<target>)
# Compiles resources/vorelrt.rc (string table, dialogs) into the target.
function(vorel_add_resources target)
  set(rc "${PROJECT_SOURCE_DIR}/resources/vorelrt.rc")
  if(EXISTS "${rc}")
    target_sources(${target} PRIVATE "${rc}")
    target_include_directories(${target} PRIVATE
        "$<$<COMPILE_LANGUAGE:RC>:${PROJECT_SOURCE_DIR}/resources;${PROJECT_SOURCE_DIR}/include>")
  endif()
endfunction()

# Cross-builds GoogleTest from Debian's sources (package googletest) once.
macro(vorel_use_googletest)
  if(NOT TARGET GTest::gtest_main)
    set(VOREL_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
    if(NOT EXISTS "${VOREL_GTEST_SOURCE_DIR}/CMakeLists.txt")
      message(FATAL_ERROR "GoogleTest sources not found in ${VOREL_GTEST_SOURCE_DIR} "
                          "(install the googletest package: tools/setup.sh)")
    endif()
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory("${VOREL_GTEST_SOURCE_DIR}"
                     "${PROJECT_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
  endif()
endmacro()

# vorel_add_gtest(<name> <source>...)
# A GoogleTest program <name>.exe in the bin folder, registered as one CTest
# test that runs the whole program once under Wine. Test code finds the
# source tree through
#   VOREL_SOURCE_DIR           absolute Windows path, e.g. "Z:\\work\\main"
#   VOREL_SOURCE_DIR_FROM_EXE  the same relative to the folder of the .exe,
#                              e.g. "..\\.."; stays right if the drive mapping
#                              differs
# Extra arguments for the test program: set VOREL_GTEST_ARGS before the call.
function(vorel_add_gtest name)
  vorel_use_googletest()
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE GTest::gtest_main)

  vorel_windows_path(src_win "${PROJECT_SOURCE_DIR}")
  file(RELATIVE_PATH src_rel "${VOREL_BIN_DIR}" "${PROJECT_SOURCE_DIR}")
  string(REGEX REPLACE "/$" "" src_rel "${src_rel}")
  string(REPLACE "/" "\\" src_rel "${src_rel}")
  if(src_rel STREQUAL "")
    set(src_rel ".")
  endif()
  # Backslashes doubled once more: the values become C string literals.
  string(REPLACE "\\" "\\\\" src_win_c "${src_win}")
  string(REPLACE "\\" "\\\\" src_rel_c "${src_rel}")
  target_compile_definitions(${name} PRIVATE
      "$<$<COMPILE_LANGUAGE:CXX>:VOREL_SOURCE_DIR=\"${src_win_c}\">"
      "$<$<COMPILE_LANGUAGE:CXX>:VOREL_SOURCE_DIR_FROM_EXE=\"${src_rel_c}\">")

  add_test(NAME ${name} COMMAND ${name} --gtest_color=no ${VOREL_GTEST_ARGS}
           WORKING_DIRECTORY "${VOREL_BIN_DIR}")
  # Judged by GoogleTest's own summary, not by the exit code alone: a program
  # that Wine failed to start (exit code 0, no output) must not pass.
  set_tests_properties(${name} PROPERTIES TIMEOUT ${VOREL_TEST_TIMEOUT}
      PASS_REGULAR_EXPRESSION "\\[  PASSED  \\] [0-9]+ test"
      FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\]"
      ENVIRONMENT "VOREL_EXPECT_OUTPUT=1")
endfunction()
