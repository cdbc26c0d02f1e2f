# Installation of dovoze with its man page, and the Debian package made of it:
#   cmake --install BUILD [--prefix DIR]      cpack -G DEB (in BUILD)
include(GNUInstallDirs)

install(TARGETS dovoze RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(DOVOZE_STATIC AND NOT DOVOZE_SANITIZE)
  install(FILES ${CMAKE_SOURCE_DIR}/cmake/dovoze.lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME dovoze)
endif()

# Man pages and the changelog go compressed, without a time stamp, as Debian ships them.
set(dovoze_doc ${CMAKE_BINARY_DIR}/doc)
configure_file(${CMAKE_SOURCE_DIR}/doc/dovoze.1 ${dovoze_doc}/dovoze.1 @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/doc/changelog ${dovoze_doc}/changelog COPYONLY)
foreach(page dovoze.1 changelog)
  execute_process(COMMAND gzip -9nc INPUT_FILE ${dovoze_doc}/${page} OUTPUT_FILE ${dovoze_doc}/${page}.gz
                  RESULT_VARIABLE gzip_status)
  if(NOT gzip_status EQUAL 0)
    message(FATAL_ERROR "gzip ${page}: ${gzip_status}")
  endif()
endforeach()
install(FILES ${dovoze_doc}/dovoze.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/doc/copyright ${dovoze_doc}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/dovoze)

set(CPACK_PACKAGE_NAME dovoze)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "DOVOZE team")
set(CPACK_PACKAGE_CONTACT "DOVOZE team <dovoze@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sets the settings stored inside VOV.EXE 8.01")
# The long description, one paragraph; CPack indents its lines.
string(JOIN "\n" CPACK_DEBIAN_PACKAGE_DESCRIPTION
       "dovoze configures an existing VOV.EXE of release 8.01, the utility that sets"
       "the dates and times of files; it does not install VOV.EXE. It finds VOV.EXE"
       "beside itself or on PATH, shows the five settings stored inside it as the"
       "defaults of five questions on a full-screen text display, and writes the"
       "answers back into VOV.EXE in place: same length, same time of day, today's"
       "date.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_GENERATOR DEB)
include(CPack)
