# The one version number: the project's. It feeds the version resource (and through it the about box and the
# wizard's welcome page), the setup program's name and its entry in the list of installed programs.
set(VANTRELL_VERSION_MAJOR ${PROJECT_VERSION_MAJOR})
set(VANTRELL_VERSION_MINOR ${PROJECT_VERSION_MINOR})
set(VANTRELL_VERSION_PATCH ${PROJECT_VERSION_PATCH})
set(VANTRELL_VERSION_BUILD ${PROJECT_VERSION_TWEAK})
foreach(part MINOR PATCH BUILD)
  if("${VANTRELL_VERSION_${part}}" STREQUAL "")
    set(VANTRELL_VERSION_${part} 0)
  endif()
endforeach()
set(VANTRELL_VERSION
    "${VANTRELL_VERSION_MAJOR}.${VANTRELL_VERSION_MINOR}.${VANTRELL_VERSION_PATCH}.${VANTRELL_VERSION_BUILD}")
configure_file(${CMAKE_SOURCE_DIR}/resources/Version.h.in ${CMAKE_BINARY_DIR}/generated/Version.h @ONLY)
# The checks outside CMake (tests/scripts) read the number from here.
file(WRITE ${CMAKE_BINARY_DIR}/version.txt "${VANTRELL_VERSION}\n")
