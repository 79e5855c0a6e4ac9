# Installing and packaging: the program, its manual, its documents and, when they
# were built, the DOS and Windows programs for other machines to copy.
include(GNUInstallDirs)

# The manual carries the version CMake knows, like --version and the package.
set(KELVORA_MANUAL ${CMAKE_BINARY_DIR}/man/kelvora.1)
configure_file(${CMAKE_SOURCE_DIR}/man/kelvora.1.in ${KELVORA_MANUAL} @ONLY)

install(TARGETS kelvora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${KELVORA_MANUAL} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md SECURITY.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The DOS and Windows programs go along when this build makes them (the Windows
# one needs a cross compiler that may not be there), and never a copy left over
# from an earlier configuration. OPTIONAL: a build of the host program alone
# still installs.
if(KELVORA_DOS)
  install(FILES ${KELVORA_COM} DESTINATION ${CMAKE_INSTALL_DATADIR}/kelvora OPTIONAL)
endif()
if(KELVORA_WINDOWS AND KELVORA_EXE_BUILT)
  install(FILES ${KELVORA_EXE} DESTINATION ${CMAKE_INSTALL_DATADIR}/kelvora OPTIONAL)
endif()

# Whoever builds a package to hand out names themselves here.
set(KELVORA_MAINTAINER "The kelvora authors <authors@kelvora.invalid>"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_PACKAGE_NAME kelvora)
set(CPACK_PACKAGE_VENDOR "The kelvora authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keep the smallest copy of each download, erase the others")
# Debian shows the description as written: lines under 80 columns, an empty
# line between paragraphs.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "kelvora looks at every group of files in one directory that share a base\n"
  "name and carry one of the extensions given (NEWGAME.ZIP, NEWGAME.ARJ,\n"
  "NEWGAME.RAR), keeps the smallest and erases the others, writing one line\n"
  "per file before it acts. Files whose extension is not listed, hidden\n"
  "files, directories and links are never touched, and subdirectories are\n"
  "never entered. With --dry-run it shows what a run would erase and changes\n"
  "nothing.\n"
  "\n"
  "It is a DOS utility rebuilt from one C++ core. Besides the Linux program,\n"
  "the package carries the 16-bit KELVORA.COM (and kelvora.exe for Windows,\n"
  "when it was built) in /usr/share/kelvora, for other machines to copy.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KELVORA_MAINTAINER})
# Works the library dependencies out from the program itself (dpkg-shlibdeps);
# only ELF files are looked at, so the DOS and Windows programs do not count.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
