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
# Debian wants its own copyright file beside the docs.
install(FILES LICENSE DESTINATION ${MENU_DOCDIR} RENAME copyright)

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
set(CPACK_PACKAGE_DESCRIPTION
    "A full-screen menu shell for Linux text terminals: menuexec logs a user in by an id\n from a user dictionary and shows menus whose items start programs, scripts or nested\n menus, hiding items above the user's security level; menumaint edits the menu files and\n usermaint the user dictionary.")
set(CPACK_PACKAGE_CONTACT "menushell maintainers <menushell@localhost>")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
