# What `cmake --install` puts where, and the Debian packages CPack makes of
# it: one per role, as the install components below.
#   voter  ballot        the voter's program, its settings, the hosting guide
#   tally  ballot-tally  the organiser's count and vote keys (ballot-keys)
#   web    ballot-web    the browser bridge as a service (with -DBALLOT_WEB=ON)
include(GNUInstallDirs)

option(BALLOT_STATIC_RUNTIME "Link libstdc++ and libgcc statically, for a binary to hand out" OFF)
if(BALLOT_STATIC_RUNTIME)
  target_link_options(ballot PRIVATE -static-libstdc++ -static-libgcc)
endif()

install(TARGETS ballot RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT voter)
install(TARGETS tally ballot-keys RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tally)
# The browser bridge finds the ballot beside itself.
if(TARGET serve)
  install(TARGETS serve RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT web)
endif()

# Manual pages carry the version and go out compressed, as Debian has them.
set(BALLOT_MAN_PAGES voter:ballot.1 voter:ballot.conf.5 tally:ballot-tally.1 tally:ballot-keys.1)
if(TARGET serve)
  list(APPEND BALLOT_MAN_PAGES web:ballot-web.1)
endif()
set(BALLOT_MAN_OUTPUTS)
foreach(entry IN LISTS BALLOT_MAN_PAGES)
  string(REPLACE ":" ";" entry ${entry})
  list(GET entry 0 component)
  list(GET entry 1 page)
  set(VERSION ${PROJECT_VERSION})
  configure_file(docs/man/${page} ${CMAKE_BINARY_DIR}/man/${page} @ONLY)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/man/${page}.gz
    COMMAND gzip -9nkf ${CMAKE_BINARY_DIR}/man/${page}
    DEPENDS ${CMAKE_BINARY_DIR}/man/${page}
    VERBATIM)
  list(APPEND BALLOT_MAN_OUTPUTS ${CMAKE_BINARY_DIR}/man/${page}.gz)
  string(REGEX REPLACE ".*\\.([0-9])$" "\\1" section ${page})
  install(FILES ${CMAKE_BINARY_DIR}/man/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section}
    COMPONENT ${component})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${BALLOT_MAN_OUTPUTS})

# Files with a place of the system's own (the settings in /etc/ballot,
# the service's unit) go there for a /usr install, as GNUInstallDirs has
# it, and under PREFIX for any other: worked out when installing, so
# `cmake --install --prefix` never writes outside the prefix.
function(ballot_install_system_file component file system_dir prefix_dir name)
  install(CODE "
    if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
      set(ballot_dir \"${system_dir}\")
    else()
      set(ballot_dir \"\${CMAKE_INSTALL_PREFIX}/${prefix_dir}\")
    endif()
    file(INSTALL \"${file}\" DESTINATION \"\${ballot_dir}\" RENAME ${name})
  " COMPONENT ${component})
endfunction()
# The settings with their made-up values.
function(ballot_install_settings component file name)
  ballot_install_system_file(${component} ${file} /etc/ballot ${CMAKE_INSTALL_SYSCONFDIR}/ballot ${name})
endfunction()
ballot_install_settings(voter ${CMAKE_SOURCE_DIR}/upload.conf upload.conf)

# The Debian revision names the release built on, so a package built on
# Debian 12 is never taken for one built on 13: 1.0.0-1~deb12u1.
set(BALLOT_DEBIAN_REVISION "" CACHE STRING "Debian revision of the packages; empty: 1~debNu1 on Debian N")
set(debian_release "")
set(BALLOT_DEBIAN_SUITE unstable)
if(EXISTS /etc/os-release)
  file(STRINGS /etc/os-release os_ids REGEX "^(ID|VERSION_ID|VERSION_CODENAME)=")
  if("ID=debian" IN_LIST os_ids)
    foreach(line IN LISTS os_ids)
      if(line MATCHES "^VERSION_ID=\"?([0-9]+)")
        set(debian_release ${CMAKE_MATCH_1})
      elseif(line MATCHES "^VERSION_CODENAME=([a-z]+)")
        set(BALLOT_DEBIAN_SUITE ${CMAKE_MATCH_1})
      endif()
    endforeach()
  endif()
endif()
if(NOT BALLOT_DEBIAN_REVISION STREQUAL "")
elseif(debian_release)
  set(BALLOT_DEBIAN_REVISION "1~deb${debian_release}u1")
else()
  set(BALLOT_DEBIAN_REVISION "1")
endif()
set(BALLOT_DEBIAN_VERSION ${PROJECT_VERSION}-${BALLOT_DEBIAN_REVISION})

# The changelog's date is the packages' time: every file in them carries
# it (SOURCE_DATE_EPOCH), so two builds of one commit are the same bytes.
file(STRINGS packaging/changelog changelog_trailer REGEX "^ -- .*  ")
string(REGEX REPLACE "^ -- .*  " "" changelog_date "${changelog_trailer}")
execute_process(COMMAND date -d "${changelog_date}" +%s
  OUTPUT_VARIABLE BALLOT_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
configure_file(packaging/changelog ${CMAKE_BINARY_DIR}/packaging/changelog.Debian @ONLY)
set(BALLOT_DOC_OUTPUTS ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz
  COMMAND gzip -9nkf ${CMAKE_BINARY_DIR}/packaging/changelog.Debian
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.Debian
  VERBATIM)

# Each package's /usr/share/doc: the copyright file, the changelog, a
# README.Debian, and its guide, compressed as Debian compresses what is
# larger than 4 KB.
function(ballot_install_docs component package)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
  foreach(doc IN LISTS ARGN)
    get_filename_component(name ${doc} NAME)
    if(name MATCHES "README.Debian$")
      install(FILES ${doc} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}
        RENAME README.Debian COMPONENT ${component})
    else()
      set(gz ${CMAKE_BINARY_DIR}/packaging/${package}/${name}.gz)
      add_custom_command(
        OUTPUT ${gz}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging/${package}
        COMMAND gzip -9nc ${doc} > ${gz}
        DEPENDS ${doc})
      set_property(DIRECTORY APPEND PROPERTY ballot_doc_outputs ${gz})
      install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
    endif()
  endforeach()
endfunction()
ballot_install_docs(voter ballot ${CMAKE_SOURCE_DIR}/packaging/ballot/README.Debian
  ${CMAKE_SOURCE_DIR}/docs/hosting.md)
ballot_install_docs(tally ballot-tally ${CMAKE_SOURCE_DIR}/docs/tally.md)

# The bridge as a service: the unit, its user and spool made by systemd's
# sysusers and tmpfiles, its settings.
if(TARGET serve)
  ballot_install_docs(web ballot-web ${CMAKE_SOURCE_DIR}/packaging/ballot-web/README.Debian)
  ballot_install_settings(web ${CMAKE_SOURCE_DIR}/packaging/ballot-web/web.conf web.conf)
  # Where this release's systemd looks (/lib on Debian 12, /usr/lib after).
  find_package(PkgConfig QUIET)
  set(unit_dir /usr/lib/systemd/system)
  if(PkgConfig_FOUND)
    pkg_get_variable(systemd_unit_dir systemd systemdsystemunitdir)
    if(systemd_unit_dir)
      set(unit_dir ${systemd_unit_dir})
    endif()
  endif()
  set(BALLOT_SYSTEMD_UNIT_DIR ${unit_dir} CACHE PATH "Where the ballot-web service goes")
  ballot_install_system_file(web ${CMAKE_SOURCE_DIR}/packaging/ballot-web/ballot-web.service
    ${BALLOT_SYSTEMD_UNIT_DIR} lib/systemd/system ballot-web.service)
  install(FILES packaging/ballot-web/sysusers.conf DESTINATION lib/sysusers.d RENAME ballot-web.conf
    COMPONENT web)
  install(FILES packaging/ballot-web/tmpfiles.conf DESTINATION lib/tmpfiles.d RENAME ballot-web.conf
    COMPONENT web)
endif()
get_property(doc_outputs DIRECTORY PROPERTY ballot_doc_outputs)
add_custom_target(package_docs ALL DEPENDS ${BALLOT_DOC_OUTPUTS} ${doc_outputs})

# A packaged program carries no compiler's signature (.comment), as
# Debian's own strip leaves none.
if(CMAKE_OBJCOPY)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      foreach(program ballot ballot-tally ballot-keys ballot-web)
        set(installed \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\")
        if(EXISTS \"\${installed}\")
          execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment \"\${installed}\"
            COMMAND_ERROR_IS_FATAL ANY)
        endif()
      endforeach()
    endif()" ALL_COMPONENTS)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_PACKAGE_NAME ballot)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${BALLOT_DEBIAN_REVISION})
set(CPACK_PACKAGE_CONTACT "SUNBURN poll organisers <ballot@sunburn.example.org>")
# Each package's description is its own, synopsis line first; no summary
# shared by all is put before it.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/packaging/cpack_project.cmake)
configure_file(packaging/cpack_project.cmake.in ${CPACK_PROJECT_CONFIG_FILE} @ONLY)

set(CPACK_COMPONENTS_ALL voter tally)
set(CPACK_DEBIAN_VOTER_PACKAGE_NAME ballot)
set(CPACK_DEBIAN_VOTER_DESCRIPTION "voting program of the SUNBURN art scene poll
A voter runs ballot in a terminal: it shows full-screen text-art pages,
takes the voter's handle, walks five sections of ballot forms and writes
one ballot file to upload. A host can also run it for many voters at
once, as a BBS door or under SSH, into a spool that never loses a ballot.")
set(CPACK_DEBIAN_VOTER_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/ballot/conffiles)

set(CPACK_DEBIAN_TALLY_PACKAGE_NAME ballot-tally)
set(CPACK_DEBIAN_TALLY_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TALLY_DESCRIPTION "count the ballots of the SUNBURN art scene poll
The poll's organisers run ballot-tally over the ballot files the voters
uploaded, or over a host's spool with its receipts: it checks every file,
keeps one ballot per voter, and writes the results as text, ANSI art,
HTML, CSV or JSON.")

if(TARGET serve)
  list(APPEND CPACK_COMPONENTS_ALL web)
  set(CPACK_COMPONENT_WEB_DEPENDS voter)
  set(CPACK_DEBIAN_WEB_PACKAGE_NAME ballot-web)
  set(CPACK_DEBIAN_WEB_PACKAGE_SECTION net)
  # systemd-sysusers and systemd-tmpfiles make the user and the spool.
  set(CPACK_DEBIAN_WEB_PACKAGE_DEPENDS
    "systemd | systemd-standalone-sysusers | systemd-sysusers, systemd | systemd-standalone-tmpfiles | systemd-tmpfiles")
  # libwebsockets loads its epoll loop at run time, out of shlibs' sight;
  # without it the bridge falls back to poll() and says so.
  set(CPACK_DEBIAN_WEB_PACKAGE_RECOMMENDS "libwebsockets-evlib-ev")
  set(CPACK_DEBIAN_WEB_DESCRIPTION "SUNBURN art scene poll's ballot in a web browser
ballot-web serves a page holding a terminal and runs one ballot for each
visitor on the server, writing into the host's spool as SSH and BBS door
voters do. It runs as a sandboxed systemd service behind a TLS reverse
proxy, and is left disabled until the sysop has set it up.")
  set(CPACK_DEBIAN_WEB_PACKAGE_CONTROL_EXTRA
    "${CMAKE_SOURCE_DIR}/packaging/ballot-web/conffiles;${CMAKE_SOURCE_DIR}/packaging/ballot-web/postinst")
endif()
include(CPack)
