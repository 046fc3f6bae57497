# Install rules and the Debian package.
#
#   cmake --install BUILD            bin/, share/man/man1/, share/doc/zandorex/
#   cpack --config BUILD/CPackConfig.cmake -G DEB
#                                    zandorex_<version>-<release>_<arch>.deb
#
# scripts/package builds the package with prefix /usr and checks it with
# lintian. The Windows cross build installs nothing of this.
if(WIN32)
  return()
endif()

set(_zx_doc ${PROJECT_SOURCE_DIR}/doc)
set(_zx_gz ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${_zx_gz})

# Directories as Debian wants them, whatever the umask of whoever installs.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS zandorex zandorex-seal zandorex-check
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)

# Man pages and the Debian changelog go in gzipped; -n keeps name and time
# out of the header so the same sources give the same bytes. The pages name
# the default key file as it stands in the Debian package; a build with
# another default gets its own path put in, and every build its version.
find_program(ZANDOREX_GZIP gzip REQUIRED)
set(_zx_compressed)
foreach(_page IN ITEMS zandorex.1 zandorex-seal.1 zandorex-check.1)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_zx_doc}/${_page})
  file(READ ${_zx_doc}/${_page} _text)
  string(REPLACE "/etc/zandorex/key" "${ZANDOREX_DEFAULT_KEY_FILE}" _text "${_text}")
  # The header names the version the programs say.
  string(REGEX REPLACE "\"zandorex [0-9.]+\"" "\"zandorex ${PROJECT_VERSION}\"" _text "${_text}")
  set(_old "")
  if(EXISTS ${_zx_gz}/${_page})
    file(READ ${_zx_gz}/${_page} _old)
  endif()
  if(NOT _old STREQUAL _text)
    file(WRITE ${_zx_gz}/${_page} "${_text}")
  endif()
  add_custom_command(OUTPUT ${_zx_gz}/${_page}.gz
    COMMAND ${ZANDOREX_GZIP} -9nc ${_zx_gz}/${_page} > ${_zx_gz}/${_page}.gz
    DEPENDS ${_zx_gz}/${_page}
    COMMENT "Compressing man page ${_page}" VERBATIM)
  list(APPEND _zx_compressed ${_zx_gz}/${_page}.gz)
  install(FILES ${_zx_gz}/${_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT runtime)
endforeach()
add_custom_command(OUTPUT ${_zx_gz}/changelog.Debian.gz
  COMMAND ${ZANDOREX_GZIP} -9nc ${_zx_doc}/debian/changelog > ${_zx_gz}/changelog.Debian.gz
  DEPENDS ${_zx_doc}/debian/changelog
  COMMENT "Compressing the Debian changelog" VERBATIM)
list(APPEND _zx_compressed ${_zx_gz}/changelog.Debian.gz)
add_custom_target(zandorex_docs ALL DEPENDS ${_zx_compressed})

# The installed README links to what is installed beside it: the man pages
# by name, the other documents without the doc/ of the source tree.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/README.md)
file(READ ${PROJECT_SOURCE_DIR}/README.md _readme)
string(REGEX REPLACE "\\[doc/(zandorex[a-z-]*)\\.1\\]\\(doc/[a-z-]+\\.1\\)" "`man \\1`" _readme
       "${_readme}")
string(REGEX REPLACE "\\[doc/([^]]*)\\]\\(doc/([^)]*)\\)" "[\\1](\\2)" _readme "${_readme}")
file(WRITE ${_zx_gz}/README.md "${_readme}")
# The system file's page in its Linux lines: those marked "<!--linux-->",
# without the lines held whole in a "<!--windows: ... -->" comment and the
# page's notes (scripts/package-windows renders the Windows lines).
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_zx_doc}/system-file.md)
file(READ ${_zx_doc}/system-file.md _system_file)
string(REGEX REPLACE "<!--(note|windows):[^\n]*-->\n" "" _system_file "${_system_file}")
string(REPLACE "<!--linux-->" "" _system_file "${_system_file}")
if(_system_file MATCHES "<!--")
  message(FATAL_ERROR "doc/system-file.md: a marker is not a whole line")
endif()
file(WRITE ${_zx_gz}/system-file.md "${_system_file}")
install(FILES ${_zx_gz}/README.md
              ${_zx_doc}/statement-example.ini
              ${_zx_gz}/system-file.md
              ${_zx_doc}/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/zandorex COMPONENT runtime)
install(FILES ${_zx_doc}/examples/order-done ${_zx_doc}/examples/order-done@.service
              ${_zx_doc}/examples/order-done@.timer ${_zx_doc}/examples/zandorex-orders.cron
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/zandorex/examples COMPONENT runtime)
# Only the package carries the Debian changelog and the lintian override: a
# plain cmake --install leaves them out (EXCLUDE_FROM_ALL), CPack asks for
# their component below.
install(FILES ${_zx_gz}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/zandorex
        COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${_zx_doc}/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME zandorex
        COMPONENT debian EXCLUDE_FROM_ALL)
# The lock folder names the group that only the package's postinst makes.
install(FILES ${_zx_doc}/debian/tmpfiles.conf
        DESTINATION lib/tmpfiles.d RENAME zandorex.conf
        COMPONENT debian EXCLUDE_FROM_ALL)

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zandorex)
set(CPACK_PACKAGE_VENDOR "KORVALDEN project")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "KORVALDEN project <zandorex@korvalden.example>")
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${PROJECT_BINARY_DIR};${PROJECT_NAME};runtime;/"
    "${PROJECT_BINARY_DIR};${PROJECT_NAME};debian;/")
# scripts/package configures prefix /usr.
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION database)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The postinst makes the group zandorex and /etc/zandorex (root:zandorex
# 0750) with adduser's addgroup, and the lock folder; the postrm's purge
# removes the lock folder and /etc/zandorex only when it is empty, and
# leaves the group.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${_zx_doc}/debian/postinst ${_zx_doc}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser")
# dpkg-shlibdeps adds the run-time libraries, among them libodbc2 (the
# unixODBC driver manager); the fallback below is for a host without it.
find_program(ZANDOREX_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(ZANDOREX_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libodbc2, libc6")
  if(NOT ZANDOREX_STATIC_RUNTIME)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libstdc++6, libgcc-s1")
  endif()
endif()
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libsqliteodbc | odbc-postgresql | odbc-mariadb")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"run one stored SQL statement through ODBC, outcome as exit status
zandorex runs one SQL statement, typically an UPDATE, that is stored in a
statement file, against a database reached through the unixODBC driver
manager, and reports the outcome by its exit status: 0 when the statement
ran, 100 when it matched no row, the driver's native error code when it
failed. The connection data come from an encrypted system file, whose values
zandorex-seal writes and re-keys; zandorex-check checks a set-up without
running SQL. The arguments are the statement's parameters: a marker
(:parm01 to :parm99) binds its parameter as data, which the database never
reads as SQL; a placeholder ($parm01 to $parm99) puts its parameter into the
statement as SQL text, for text the caller controls only.
.
The package makes the system group zandorex, the key's folder
/etc/zandorex (root:zandorex, 0750) and the callers' lock folder
/run/lock/zandorex; it leaves the group, the key and the system files when
it is removed or purged.")
include(CPack)
