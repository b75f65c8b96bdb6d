# Installation (cmake --install) and the Debian package (cpack -G DEB):
# the program, its man page and its README.
include(GNUInstallDirs)

# Debian keeps man pages compressed; gzip -n leaves no time stamp in them,
# so the package builds the same twice.
find_program(ZEB_GZIP gzip)
set(zeb_man_source ${PROJECT_SOURCE_DIR}/man/zeb.1)
if(ZEB_GZIP)
  set(zeb_man_page ${CMAKE_CURRENT_BINARY_DIR}/man/zeb.1.gz)
  add_custom_command(OUTPUT ${zeb_man_page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -E copy ${zeb_man_source} ${CMAKE_CURRENT_BINARY_DIR}/man/zeb.1
    COMMAND ${ZEB_GZIP} -9nf ${CMAKE_CURRENT_BINARY_DIR}/man/zeb.1
    DEPENDS ${zeb_man_source}
    VERBATIM)
else()
  set(zeb_man_page ${zeb_man_source})
endif()
add_custom_target(zeb_man ALL DEPENDS ${zeb_man_page})
# scripts/run.sh builds only the program; an install after it needs the page.
add_dependencies(zeb zeb_man)

install(TARGETS zeb RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${zeb_man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Programs the binary runs, as Debian package names ("mtools" ...): the
# shared libraries it links are found from the binary by dpkg-shlibdeps,
# programs it starts are not.
set(ZEB_PROGRAM_DEPENDS mtools)
# libcrypto is opened by its name when the run first hashes (os/sha256.cpp),
# so dpkg-shlibdeps does not see it either: the package that holds it here.
find_program(ZEB_DPKG_QUERY dpkg-query)
get_filename_component(zeb_libcrypto_file "${OPENSSL_CRYPTO_LIBRARY}" REALPATH)
if(ZEB_DPKG_QUERY AND EXISTS "${zeb_libcrypto_file}")
  execute_process(COMMAND ${ZEB_DPKG_QUERY} -S "${zeb_libcrypto_file}"
    OUTPUT_VARIABLE zeb_libcrypto_owner ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REGEX MATCH "^[^:, ]+" zeb_libcrypto_package "${zeb_libcrypto_owner}")
  if(zeb_libcrypto_package)
    list(APPEND ZEB_PROGRAM_DEPENDS ${zeb_libcrypto_package})
  endif()
endif()

set(ZEB_MAINTAINER "zeb maintainers <maintainers@users.noreply.c-seed-b432417d.example>"
  CACHE STRING "The Debian package's Maintainer field")

set(CPACK_PACKAGE_NAME zeb)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${ZEB_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "fill diskettes with your files, exactly")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "zeb is an interactive console program that spreads a set of files over a\n"
  "series of diskettes, or any small fixed-size media, and fills each one as\n"
  "completely as possible: it reads a diskette's free allocation units and\n"
  "proposes files whose units add up exactly to a target that fits, then\n"
  "writes or moves them safely.")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ZEB_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
list(JOIN ZEB_PROGRAM_DEPENDS ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
include(CPack)
