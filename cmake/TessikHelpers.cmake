# Small helpers shared by the test, benchmark and fuzz folders.

# Real files from other programs, carried by the repository with their licences
# (tests/corpus/MANIFEST.tsv); tests and benchmarks read them at run time.
set(TESSIK_CORPUS_DIR "${PROJECT_SOURCE_DIR}/tests/corpus")

# tessik_add_gtest(NAME SOURCES... LIBS libs... [LABEL unit])
function(tessik_add_gtest name)
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_LABEL)
    set(ARG_LABEL unit)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    TESSIK_CORPUS_DIR="${TESSIK_CORPUS_DIR}"
    TESSIK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS ${ARG_LABEL} TIMEOUT 300)
endfunction()

# tessik_add_qtest(NAME SOURCES... LIBS libs...): a QTest binary; needs a display (./test.sh
# runs the whole suite under Xvfb).
function(tessik_add_qtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} Qt6::Test Qt6::Widgets)
  target_compile_definitions(${name} PRIVATE
    TESSIK_CORPUS_DIR="${TESSIK_CORPUS_DIR}"
    TESSIK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS gui TIMEOUT 300
    ENVIRONMENT "QT_QPA_PLATFORM=xcb")
endfunction()
