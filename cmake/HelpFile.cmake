# The help file Vantrell.chm beside the program, compiled from the pages in help/ (chmcmd, Debian's fp-utils).
file(GLOB_RECURSE VANTRELL_HELP_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/help/* ${CMAKE_SOURCE_DIR}/docs/screens/*)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/Vantrell.chm
  COMMAND python3 ${CMAKE_SOURCE_DIR}/tools/make_help.py ${CMAKE_SOURCE_DIR}/help ${CMAKE_BINARY_DIR}/help
          ${CMAKE_BINARY_DIR}/Vantrell.chm ${CMAKE_SOURCE_DIR}/docs/screens
  DEPENDS ${VANTRELL_HELP_SOURCES} ${CMAKE_SOURCE_DIR}/tools/make_help.py
  COMMENT "Compiling the help file Vantrell.chm" VERBATIM)
add_custom_target(vantrell_help ALL DEPENDS ${CMAKE_BINARY_DIR}/Vantrell.chm)
