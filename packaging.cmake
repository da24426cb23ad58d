# Installation and the Debian package: the programs (stripped by CPack, or by
# `cmake --install build --strip`), the man pages, the bash completions, the configuration of
# the login shell as a conffile, the maintainer scripts that register the login shell, and the
# compressed README, the examples and the machine-readable copyright under share/doc/menushell.
# `cpack -G DEB` in the build directory makes the .deb; two builds of one commit make the same
# bytes (every time stamp is SOURCE_DATE_EPOCH, by default the commit's time).
include(GNUInstallDirs)

set(MENU_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/${PROJECT_NAME})
find_program(GZIP gzip REQUIRED)
foreach(doc CHANGELOG README.md)
  string(TOLOWER ${doc} name)
  if(name STREQUAL "changelog")
    set(gz ${CMAKE_BINARY_DIR}/changelog.gz)
  else()
    set(gz ${CMAKE_BINARY_DIR}/${doc}.gz)
  endif()
  add_custom_command(OUTPUT ${gz}
                     COMMAND ${GZIP} -9nc ${CMAKE_SOURCE_DIR}/${doc} > ${gz}
                     DEPENDS ${CMAKE_SOURCE_DIR}/${doc})
  list(APPEND menu_docs ${gz})
endforeach()
add_custom_target(docs ALL DEPENDS ${menu_docs})
install(FILES ${menu_docs} DESTINATION ${MENU_DOCDIR})
install(FILES packaging/debian/copyright DESTINATION ${MENU_DOCDIR})
install(FILES packaging/debian/README.Debian DESTINATION ${MENU_DOCDIR})
install(FILES packaging/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME ${PROJECT_NAME})
install(FILES examples/MAIN.BAT.example DESTINATION ${MENU_DOCDIR}/examples)
install(FILES examples/sshd_config.d/menushell.conf DESTINATION ${MENU_DOCDIR}/examples/sshd_config.d)
install(DIRECTORY tools/mkdemo/ DESTINATION ${MENU_DOCDIR}/examples/mkdemo
        FILES_MATCHING PATTERN "*.cpp" PATTERN "*.h" PATTERN "CMakeLists.txt")
# menushell reads /etc/menushell.conf wherever the programs are installed.
install(FILES packaging/menushell.conf DESTINATION /etc)
file(GLOB menu_completions ${CMAKE_SOURCE_DIR}/completions/*)
install(FILES ${menu_completions} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
# The sessions' runtime directory, made at boot (and by systemd-tmpfiles --create in postinst).
install(FILES tmpfiles/menushell.conf DESTINATION lib/tmpfiles.d)

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
set(CPACK_PACKAGE_DESCRIPTION
    "A full-screen menu shell for text terminals: menuexec logs a user in by an\nid from a user dictionary, or by the account, and shows menus whose items\nstart programs, scripts or nested menus, hiding items above the user's\nsecurity level. menushell is the login shell of menu accounts, set up in\n/etc/menushell.conf per group; menumaint edits the menus, usermaint the\nuser dictionary, menuctl both as text.")
set(CPACK_PACKAGE_CONTACT "Menu shell maintainers <maintainers@menushell.org>")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# CPack writes no Multi-Arch field of its own: it follows the Homepage line. The programs
# serve any architecture's programs alike, hence "foreign".
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://menushell.org/\nMulti-Arch: foreign")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# menuexec loads libtinfo (in a child) for a TERM outside its own table; without it such a
# terminal gets the plain output.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libtinfo6")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_SOURCE_DIR}/packaging/debian/conffiles ${CMAKE_SOURCE_DIR}/packaging/debian/postinst
    ${CMAKE_SOURCE_DIR}/packaging/debian/prerm ${CMAKE_SOURCE_DIR}/packaging/debian/postrm)
# The time stamps of the archive: SOURCE_DATE_EPOCH when set at packaging time, else the one
# the man pages were dated with at configure time.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackTime.cmake)
file(WRITE ${CMAKE_BINARY_DIR}/CPackTime.cmake
     "if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})\n  set(ENV{SOURCE_DATE_EPOCH} ${MENU_SOURCE_DATE_EPOCH})\nendif()\n")
include(CPack)
