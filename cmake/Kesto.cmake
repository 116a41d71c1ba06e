# Helpers every folder uses, so that each folder's CMakeLists.txt says only what it depends on.

# Unity batches: the .cpp files of a target are compiled a few at a time as one translation unit, so the
# headers they share are read and instantiated once per batch. This halves a cold build. The batch files
# name their members relative to the tree (never by absolute path), so clones in other folders share the
# compiler cache. KESTO_UNITY=OFF compiles file by file (useful while editing one file of a large folder).
option(KESTO_UNITY "Compile each target's sources in batches" ON)
set(KESTO_UNITY_BATCH 8 CACHE STRING "Source files per unity batch")

# kesto_unity(<target> <out-var> <sources...>): the batch files that stand for the sources.
function(kesto_unity target out)
  set(sources ${ARGN})
  if(NOT KESTO_UNITY)
    set(${out} ${sources} PARENT_SCOPE)
    return()
  endif()
  list(SORT sources)
  set(batches)
  set(batch_text "")
  set(count 0)
  set(index 0)
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.cpp$")
      list(APPEND batches ${source})
      continue()
    endif()
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${source})
    string(APPEND batch_text "#include \"${relative}\"\n")
    math(EXPR count "${count} + 1")
    if(count EQUAL KESTO_UNITY_BATCH)
      kesto_unity_write(${target} ${index} "${batch_text}" batch)
      list(APPEND batches ${batch})
      set(batch_text "")
      set(count 0)
      math(EXPR index "${index} + 1")
    endif()
  endforeach()
  if(count GREATER 0)
    kesto_unity_write(${target} ${index} "${batch_text}" batch)
    list(APPEND batches ${batch})
  endif()
  set(${out} ${batches} PARENT_SCOPE)
endfunction()

# Writes one batch file, touching it only when its members change.
function(kesto_unity_write target index text out)
  set(path ${CMAKE_CURRENT_BINARY_DIR}/unity/${target}_${index}.cpp)
  set(KESTO_UNITY_TEXT "// Made by CMake: one unity batch of ${target}.\n${text}")
  file(CONFIGURE OUTPUT ${path} CONTENT "@KESTO_UNITY_TEXT@" @ONLY)
  set(${out} ${path} PARENT_SCOPE)
endfunction()

# kesto_library(<target> <SHARED|STATIC|OBJECT> [SOURCES ...])
# With no SOURCES, takes the .cpp files at the top of the calling folder (not ui/, tests/).
function(kesto_library target kind)
  cmake_parse_arguments(arg "" "" "SOURCES" ${ARGN})
  set(sources ${arg_SOURCES})
  if(NOT sources)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  kesto_unity(${target} sources ${sources})
  add_library(${target} ${kind} ${sources})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
endfunction()

# kesto_tests(<target> LIBS ... [SOURCES ...])
# One test program per folder from tests/*.cpp, each GoogleTest case a CTest test.
function(kesto_tests target)
  if(NOT KESTO_TESTS)
    return()
  endif()
  cmake_parse_arguments(arg "" "" "LIBS;SOURCES" ${ARGN})
  set(sources ${arg_SOURCES})
  if(NOT sources)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  endif()
  kesto_unity(${target} sources ${sources})
  add_executable(${target} ${sources})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE ${arg_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${target}
    DISCOVERY_TIMEOUT 60
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;EGL_PLATFORM=surfaceless;KESTO_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}/tests")
endfunction()
