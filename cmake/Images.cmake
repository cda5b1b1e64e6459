# The program's own pictures (splash screen, wizard header, settings-page icons), drawn by a script into the
# build, where the resource compiler finds them.
set(VANTRELL_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
set(VANTRELL_IMAGES ${VANTRELL_GENERATED_DIR}/Splash.bmp ${VANTRELL_GENERATED_DIR}/WizardHeader.bmp)
foreach(page Common Confirms FileTypes Temporary DriveAccess Logging Languages)
  list(APPEND VANTRELL_IMAGES ${VANTRELL_GENERATED_DIR}/Settings${page}.ico)
endforeach()
add_custom_command(OUTPUT ${VANTRELL_IMAGES}
  COMMAND python3 ${CMAKE_SOURCE_DIR}/tools/make_images.py ${VANTRELL_GENERATED_DIR}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/make_images.py
  COMMENT "Drawing the splash screen and the settings icons" VERBATIM)
add_custom_target(vantrell_images DEPENDS ${VANTRELL_IMAGES})
add_dependencies(vantrell_res vantrell_images)
target_include_directories(vantrell_res PRIVATE ${VANTRELL_GENERATED_DIR})
set_property(SOURCE resources/MediaVantrell.rc APPEND PROPERTY OBJECT_DEPENDS ${VANTRELL_IMAGES})
