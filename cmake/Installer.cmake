# The two packages for Windows users, made from one staged program folder (installer/stage.py):
#   MediaVantrell-<version>-setup.exe     the setup program (Debian's nsis: makensis)
#   MediaVantrell-<version>-portable.zip  the program folder, Signatures.reg and a short text
find_program(MAKENSIS makensis)
find_program(VANTRELL_STRIP NAMES ${MINGW_PREFIX}-strip i686-w64-mingw32-strip)
set(VANTRELL_STAGE ${CMAKE_BINARY_DIR}/package)
set(VANTRELL_SETUP ${CMAKE_BINARY_DIR}/MediaVantrell-${VANTRELL_VERSION}-setup.exe)
set(VANTRELL_PORTABLE ${CMAKE_BINARY_DIR}/MediaVantrell-${VANTRELL_VERSION}-portable.zip)
file(GLOB VANTRELL_PACKAGE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/installer/*
     ${CMAKE_SOURCE_DIR}/Languages/* ${CMAKE_SOURCE_DIR}/media/*)

add_custom_command(OUTPUT ${VANTRELL_STAGE}/files.nsh ${VANTRELL_STAGE}/signatures.nsh
  COMMAND python3 ${CMAKE_SOURCE_DIR}/installer/stage.py ${CMAKE_BINARY_DIR} ${VANTRELL_STAGE} ${VANTRELL_STRIP}
          ${CMAKE_SOURCE_DIR}/resources/Signatures.reg
  DEPENDS MediaVantrell ${CMAKE_BINARY_DIR}/Vantrell.chm ${VANTRELL_PACKAGE_SOURCES}
          ${CMAKE_SOURCE_DIR}/resources/Signatures.reg ${CMAKE_SOURCE_DIR}/resources/MediaVantrell.ico
  COMMENT "Staging the program folder for the packages" VERBATIM)

configure_file(${CMAKE_SOURCE_DIR}/installer/Portable.txt ${CMAKE_BINARY_DIR}/package-portable/Read\ me.txt @ONLY)
add_custom_command(OUTPUT ${VANTRELL_PORTABLE}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_BINARY_DIR}/package-portable/MediaVantrell
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${VANTRELL_STAGE}/program ${CMAKE_BINARY_DIR}/package-portable/MediaVantrell
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/resources/Signatures.reg ${CMAKE_BINARY_DIR}/package-portable/
  COMMAND ${CMAKE_COMMAND} -E rm -f ${VANTRELL_PORTABLE}
  COMMAND ${CMAKE_COMMAND} -E tar cf ${VANTRELL_PORTABLE} --format=zip MediaVantrell Signatures.reg "Read me.txt"
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/package-portable
  DEPENDS ${VANTRELL_STAGE}/files.nsh ${CMAKE_BINARY_DIR}/package-portable/Read\ me.txt
  COMMENT "Packing ${VANTRELL_PORTABLE}" VERBATIM)
set(VANTRELL_PACKAGES ${VANTRELL_PORTABLE})

if(MAKENSIS)
  add_custom_command(OUTPUT ${VANTRELL_SETUP}
    COMMAND ${MAKENSIS} -V2 -DVERSION=${VANTRELL_VERSION} -DSTAGE=${VANTRELL_STAGE} -DOUTFILE=${VANTRELL_SETUP}
            ${CMAKE_SOURCE_DIR}/installer/MediaVantrell.nsi
    DEPENDS ${VANTRELL_STAGE}/files.nsh ${VANTRELL_STAGE}/signatures.nsh ${VANTRELL_PACKAGE_SOURCES}
    COMMENT "Making the setup program ${VANTRELL_SETUP}" VERBATIM)
  list(APPEND VANTRELL_PACKAGES ${VANTRELL_SETUP})
else()
  # The installer's checks then fail for want of it; scripts/install-deps.sh installs nsis.
  message(WARNING "makensis (Debian's nsis) was not found: the setup program is not made")
endif()
add_custom_target(vantrell_packages ALL DEPENDS ${VANTRELL_PACKAGES})
