# Installation and the Debian package: the programs (stripped by CPack, or by
# `cmake --install build --strip`), the man pages, and README, LICENSE and the examples under
# share/doc/menushell. `cpack -G DEB` in the build directory makes the .deb.
include(GNUInstallDirs)

set(MENU_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/${PROJECT_NAME})
install(FILES README.md LICENSE DESTINATION ${MENU_DOCDIR})
install(PROGRAMS examples/menushell DESTINATION ${MENU_DOCDIR}/examples)
install(FILES examples/MAIN.BAT.example DESTINATION ${MENU_DOCDIR}/examples)
install(FILES examples/sshd_config.example DESTINATION ${MENU_DOCDIR}/examples)
install(DIRECTORY tools/mkdemo/ DESTINATION ${MENU_DOCDIR}/examples/mkdemo
        FILES_MATCHING PATTERN "*.cpp" PATTERN "*.h" PATTERN "CMakeLists.txt")
# Debian wants its own copyright file and a compressed changelog beside the docs.
install(FILES LICENSE DESTINATION ${MENU_DOCDIR} RENAME copyright)
# The sessions' runtime directory, made at boot (and by systemd-tmpfiles --create at install).
install(FILES tmpfiles/menushell.conf DESTINATION lib/tmpfiles.d)
find_program(GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
                   COMMAND ${GZIP} -9nc ${CMAKE_SOURCE_DIR}/CHANGELOG > ${CMAKE_BINARY_DIR}/changelog.gz
                   DEPENDS ${CMAKE_SOURCE_DIR}/CHANGELOG)
add_custom_target(changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${MENU_DOCDIR})

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
set(CPACK_PACKAGE_DESCRIPTION
    "A full-screen menu shell for text terminals: menuexec logs a user in by an\nid from a user dictionary and shows menus whose items start programs,\nscripts or nested menus, hiding items above the user's security level.\nmenumaint edits the menus and usermaint the user dictionary.")
set(CPACK_PACKAGE_CONTACT "Menu shell maintainers <maintainers@menushell.org>")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
