# The Windows programs' resources: the icon drawn by the artwork generator, packed with icotool
# (Debian's icoutils), for the Standalone with its manifest, and as the VST3 bundle's folder icon
# (PlugIn.ico with desktop.ini, as the format's bundles carry it); the VST3 module's version
# resource. Included by the top-level CMakeLists.txt for Windows builds.
find_program(QUORVANE_ICOTOOL icotool)
if(NOT QUORVANE_ICOTOOL)
    message(FATAL_ERROR "icotool not found: run scripts/setup.sh (Debian's icoutils)")
endif()

set(QUORVANE_ICO "${QUORVANE_RESOURCE_DIR}/icons/icon.ico")
# The largest size is stored as PNG, as Windows' own icons do.
set(small_icons ${QUORVANE_ICON_FILES})
list(FILTER small_icons EXCLUDE REGEX "icon-256\\.png$")
add_custom_command(
    OUTPUT "${QUORVANE_ICO}"
    COMMAND "${QUORVANE_ICOTOOL}" -c -o "${QUORVANE_ICO}" ${small_icons} "--raw=${QUORVANE_RESOURCE_DIR}/icons/icon-256.png"
    DEPENDS ${QUORVANE_ICON_FILES}
    COMMENT "Packing the application icon"
    VERBATIM)
add_custom_target(quorvane_icon DEPENDS "${QUORVANE_ICO}")

set(generated "${CMAKE_BINARY_DIR}/windows-resources")
set(QUORVANE_MANIFEST "${generated}/standalone.manifest")
string(REPLACE "." "," QUORVANE_VERSION_COMMAS "${QUORVANE_VERSION}")
configure_file("${CMAKE_CURRENT_LIST_DIR}/standalone.manifest.in" "${QUORVANE_MANIFEST}" @ONLY)
configure_file("${CMAKE_CURRENT_LIST_DIR}/standalone.rc.in" "${generated}/standalone.rc" @ONLY)
configure_file("${CMAKE_CURRENT_LIST_DIR}/vst3.rc.in" "${generated}/vst3.rc" @ONLY)
set_source_files_properties("${generated}/standalone.rc" PROPERTIES OBJECT_DEPENDS "${QUORVANE_ICO};${QUORVANE_MANIFEST}")

target_sources(QuorvaneHarmonicTremolo_Standalone PRIVATE "${generated}/standalone.rc")
add_dependencies(QuorvaneHarmonicTremolo_Standalone quorvane_icon)
target_sources(QuorvaneHarmonicTremolo_VST3 PRIVATE "${generated}/vst3.rc")

# Explorer reads a folder's desktop.ini only when the folder is marked read-only or system: the
# installer marks it, as a copy made by hand does not need it to work.
file(WRITE "${generated}/desktop.ini" "[.ShellClassInfo]\r\nIconResource=PlugIn.ico,0\r\nIconFile=PlugIn.ico\r\nIconIndex=0\r\n")
add_dependencies(QuorvaneHarmonicTremolo_VST3 quorvane_icon)
add_custom_command(TARGET QuorvaneHarmonicTremolo_VST3 POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -E copy "${QUORVANE_ICO}" "$<TARGET_FILE_DIR:QuorvaneHarmonicTremolo_VST3>/../../PlugIn.ico"
    COMMAND "${CMAKE_COMMAND}" -E copy "${generated}/desktop.ini" "$<TARGET_FILE_DIR:QuorvaneHarmonicTremolo_VST3>/../../desktop.ini"
    VERBATIM)
