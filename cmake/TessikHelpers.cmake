# Small helpers shared by every folder of the build: adding folders, the settings each target
# gets (include path, language level, warnings), and the test targets.

# tessik_add_folders(FOLDER...): adds each folder of the current source folder to the build. Each
# one must have its CMakeLists.txt: a folder without one would silently drop a module or a test
# suite, so that stops the configuration.
function(tessik_add_folders)
  foreach(folder ${ARGN})
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/CMakeLists.txt)
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/CMakeLists.txt is missing: "
                          "every folder listed in the build needs one")
    endif()
    add_subdirectory(${folder})
  endforeach()
endfunction()

# tessik_add_subfolders([DATA folder...]): adds every subfolder of the current source folder,
# sorted by name. Each must have its CMakeLists.txt unless it is listed after DATA (files that
# the tests read, scripts): a new suite joins by being there, and one without its CMakeLists.txt
# stops the configuration instead of being skipped.
function(tessik_add_subfolders)
  cmake_parse_arguments(ARG "" "" "DATA" ${ARGN})
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  set(folders)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND NOT child IN_LIST ARG_DATA)
      list(APPEND folders ${child})
    endif()
  endforeach()
  tessik_add_folders(${folders})
endfunction()

# The warnings every target of the project is compiled with; TESSIK_WERROR makes them errors.
set(TESSIK_WARNINGS -Wall -Wextra -Wshadow)

# tessik_target_defaults(TARGET...): what each library and program of the project is built with.
# The project's root folder is the include root ("stl/stl_reader.h"): a library passes it on to
# whatever links it; the warnings stay with the target itself.
function(tessik_target_defaults)
  foreach(target ${ARGN})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      set(scope PRIVATE)
    else()
      set(scope PUBLIC)
    endif()
    target_include_directories(${target} ${scope} ${PROJECT_SOURCE_DIR})
    target_compile_features(${target} ${scope} cxx_std_20)
    target_compile_options(${target} PRIVATE ${TESSIK_WARNINGS}
      $<$<BOOL:${TESSIK_WERROR}>:-Werror>)
    set_target_properties(${target} PROPERTIES TESSIK_DEFAULTS ON)
  endforeach()
endfunction()

# tessik_check_target_defaults(): stops the configuration when a library or program of the
# project was made without tessik_target_defaults (it would be built without the warnings).
function(tessik_check_target_defaults)
  set(missing)
  set(folders ${PROJECT_SOURCE_DIR})
  while(folders)
    list(POP_FRONT folders folder)
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(type ${target} TYPE)
      if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY)$")
        get_target_property(done ${target} TESSIK_DEFAULTS)
        if(NOT done)
          list(APPEND missing "${target} (${folder})")
        endif()
      endif()
    endforeach()
  endwhile()
  if(missing)
    list(JOIN missing "\n  " text)
    message(FATAL_ERROR "Targets made without tessik_target_defaults(TARGET):\n  ${text}")
  endif()
endfunction()

# Real files from other programs, carried by the repository with their licences
# (tests/corpus/MANIFEST.tsv); tests and benchmarks read them at run time.
set(TESSIK_CORPUS_DIR "${PROJECT_SOURCE_DIR}/tests/corpus")

# tessik_test_binary(NAME SOURCES... LIBS libs...): a test program run by ctest under its own
# name, told where the test corpus and the source tree are.
function(tessik_test_binary name)
  cmake_parse_arguments(ARG "NO_TEST" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  tessik_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_compile_definitions(${name} PRIVATE
    TESSIK_CORPUS_DIR="${TESSIK_CORPUS_DIR}"
    TESSIK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(NOT ARG_NO_TEST)
    add_test(NAME ${name} COMMAND ${name})
  endif()
endfunction()

# tessik_add_gtest(NAME SOURCES... LIBS libs... [LABEL unit])
function(tessik_add_gtest name)
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_LABEL)
    set(ARG_LABEL unit)
  endif()
  tessik_test_binary(${name} SOURCES ${ARG_SOURCES}
    LIBS ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  set_tests_properties(${name} PROPERTIES LABELS ${ARG_LABEL} TIMEOUT 300)
endfunction()

# tessik_add_qtest(NAME SOURCES... LIBS libs...): a QTest binary; needs a display. Each runs on
# a private Xvfb display of its own when Xvfb is installed (tests/own_display.sh), so that
# window tests run side by side do not take the keyboard focus from each other; otherwise on the
# display the suite runs under.
find_program(TESSIK_XVFB Xvfb)
function(tessik_add_qtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(TESSIK_XVFB)
    set(no_test NO_TEST)
  endif()
  tessik_test_binary(${name} ${no_test} SOURCES ${ARG_SOURCES} LIBS ${ARG_LIBS} Qt6::Test
    Qt6::Widgets)
  if(TESSIK_XVFB)
    add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/tests/own_display.sh
      $<TARGET_FILE:${name}>)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS gui TIMEOUT 300
    ENVIRONMENT "QT_QPA_PLATFORM=xcb")
endfunction()
