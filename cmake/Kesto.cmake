# Helpers every folder uses, so that each folder's CMakeLists.txt says only what it depends on.

# kesto_library(<target> <SHARED|STATIC|OBJECT> [SOURCES ...])
# With no SOURCES, takes the .cpp files at the top of the calling folder (not ui/, tests/).
function(kesto_library target kind)
  cmake_parse_arguments(arg "" "" "SOURCES" ${ARGN})
  set(sources ${arg_SOURCES})
  if(NOT sources)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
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
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${arg_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${target}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;EGL_PLATFORM=surfaceless;KESTO_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}/tests")
endfunction()
