# What `cmake --install` puts where, and the Debian package CPack makes of it.
include(GNUInstallDirs)

option(BALLOT_STATIC_RUNTIME "Link libstdc++ and libgcc statically, for a binary to hand out" OFF)
if(BALLOT_STATIC_RUNTIME)
  target_link_options(ballot PRIVATE -static-libstdc++ -static-libgcc)
endif()

install(TARGETS ballot tally RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The browser bridge finds the ballot beside itself.
if(TARGET serve)
  install(TARGETS serve RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# Manual pages carry the version and go out compressed, as Debian has them.
set(BALLOT_MAN_PAGES ballot.1 ballot.conf.5 ballot-tally.1)
if(TARGET serve)
  list(APPEND BALLOT_MAN_PAGES ballot-web.1)
endif()
set(BALLOT_MAN_OUTPUTS)
foreach(page IN LISTS BALLOT_MAN_PAGES)
  set(VERSION ${PROJECT_VERSION})
  configure_file(docs/man/${page} ${CMAKE_BINARY_DIR}/man/${page} @ONLY)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/man/${page}.gz
    COMMAND gzip -9nkf ${CMAKE_BINARY_DIR}/man/${page}
    DEPENDS ${CMAKE_BINARY_DIR}/man/${page}
    VERBATIM)
  list(APPEND BALLOT_MAN_OUTPUTS ${CMAKE_BINARY_DIR}/man/${page}.gz)
  string(REGEX REPLACE ".*\\.([0-9])$" "\\1" section ${page})
  install(FILES ${CMAKE_BINARY_DIR}/man/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${BALLOT_MAN_OUTPUTS})

# The settings with their made-up values: /etc/ballot for a /usr install
# (as GNUInstallDirs has it), PREFIX/etc/ballot for any other. Worked out
# when installing, so `cmake --install --prefix` never writes to /etc.
install(CODE "
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    set(ballot_etc /etc)
  else()
    set(ballot_etc \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_SYSCONFDIR}\")
  endif()
  file(INSTALL \"${CMAKE_SOURCE_DIR}/upload.conf\" DESTINATION \"\${ballot_etc}/ballot\")
")

set(BALLOT_DOCS README.md)
foreach(doc docs/hosting.md)
  if(EXISTS ${CMAKE_SOURCE_DIR}/${doc})
    list(APPEND BALLOT_DOCS ${doc})
  endif()
endforeach()
install(FILES ${BALLOT_DOCS} packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
  COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/packaging/changelog > ${CMAKE_BINARY_DIR}/changelog.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog)
add_custom_target(changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ballot)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "SUNBURN poll organisers <ballot@sunburn.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "voting program of the SUNBURN art scene poll")
# The summary is the synopsis line; this is the long description under it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A voter runs ballot in a terminal: it shows full-screen text-art pages,
takes the voter's handle, walks five sections of ballot forms and writes
one ballot file. It also runs as a BBS door, under SSH for many voters at
once, and into a spool that never loses a ballot.")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
