# A version resource and an application manifest for each Windows program,
# compiled with windres: Explorer and "Apps and features" show the version, and
# Windows runs the programs as they are (asInvoker) on the versions named.
# Included from app/CMakeLists.txt after the programs are defined. The
# programs are linked stripped.
if(NOT WIN32)
  return()
endif()
enable_language(RC)

set(ZX_RES_PRODUCT "Zandorex")
set(ZX_RES_COMPANY "Zandorex")
# Windows versions have four parts; a missing tweak is 0.
set(_zx_parts ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR} ${PROJECT_VERSION_PATCH})
if(PROJECT_VERSION_TWEAK)
  list(APPEND _zx_parts ${PROJECT_VERSION_TWEAK})
else()
  list(APPEND _zx_parts 0)
endif()
list(TRANSFORM _zx_parts REPLACE "^$" "0")
list(JOIN _zx_parts "," ZX_RES_VERSION_COMMAS)
list(JOIN _zx_parts "." ZX_RES_VERSION_DOTS)

function(zandorex_windows_resources target description)
  get_target_property(ZX_RES_NAME ${target} OUTPUT_NAME)
  get_target_property(_suffix ${target} SUFFIX)
  set(ZX_RES_FILENAME "${ZX_RES_NAME}${_suffix}")
  set(ZX_RES_DESCRIPTION "${description}")
  set(_dir ${CMAKE_CURRENT_BINARY_DIR}/resources/${target})
  set(ZX_RES_MANIFEST ${_dir}/${ZX_RES_FILENAME}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/zandorex.manifest.in ${ZX_RES_MANIFEST}
                 @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/version.rc.in ${_dir}/version.rc @ONLY)
  target_sources(${target} PRIVATE ${_dir}/version.rc)
  # What ships carries no debug information (half the size, with the runtimes').
  target_link_options(${target} PRIVATE -s)
  # windres reads the manifest when it compiles the script.
  set_source_files_properties(${_dir}/version.rc PROPERTIES OBJECT_DEPENDS ${ZX_RES_MANIFEST})
endfunction()

zandorex_windows_resources(zandorex "Runs one stored SQL statement through ODBC")
zandorex_windows_resources(zandorex-seal "Encrypts one value for the system file")
zandorex_windows_resources(zandorex-check "Checks the set-up of a run without running SQL")
