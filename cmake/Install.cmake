# Installing Sectrove as a desktop application, and its Debian package.
#
# Under the prefix: bin/sectrove, its run-time files in share/sectrove/Resources
# (where the executable looks when there is no Resources beside its bin/), the
# desktop entry, the icons and the MIME type of ADFS images, so a file manager
# offers Sectrove for them. The layout is fixed (not GNUInstallDirs) because the
# executable finds its resources by this path relative to itself.
set(SECTROVE_DESKTOP_DIR ${PROJECT_SOURCE_DIR}/resources/desktop)
set(SECTROVE_ICON_SIZES 16 24 32 48 64 128 256)

install(TARGETS sectrove RUNTIME DESTINATION bin)
# The build's Resources less the formatter's source and the desktop files,
# which the copy step brings along from resources/.
install(DIRECTORY ${SECTROVE_RESOURCE_DIR}/ DESTINATION share/sectrove/Resources
  PATTERN aform EXCLUDE
  PATTERN desktop EXCLUDE)
install(FILES ${SECTROVE_DESKTOP_DIR}/sectrove.desktop DESTINATION share/applications)
install(FILES ${SECTROVE_DESKTOP_DIR}/sectrove.xml DESTINATION share/mime/packages)
install(FILES ${SECTROVE_DESKTOP_DIR}/sectrove.svg DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${SECTROVE_DESKTOP_DIR}/sectrove.svg DESTINATION share/icons/hicolor/scalable/mimetypes
  RENAME application-x-acorn-adfs-image.svg)
foreach(size IN LISTS SECTROVE_ICON_SIZES)
  install(FILES ${SECTROVE_DESKTOP_DIR}/icons/sectrove-${size}.png
    DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME sectrove.png)
endforeach()

# The manual page and, for the package, Debian's copyright file and changelog,
# compressed as Debian wants them (gzip -9n: no name or time stamp inside).
set(SECTROVE_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
find_program(SECTROVE_GZIP gzip REQUIRED)
set(SECTROVE_PACKAGING_BUILD ${CMAKE_BINARY_DIR}/packaging)
foreach(pair "sectrove.1:sectrove.1.gz" "changelog:changelog.Debian.gz")
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 source)
  list(GET pair 1 compressed)
  add_custom_command(OUTPUT ${SECTROVE_PACKAGING_BUILD}/${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${SECTROVE_PACKAGING_BUILD}
    COMMAND ${SECTROVE_GZIP} -9n -c ${SECTROVE_PACKAGING_DIR}/${source} > ${SECTROVE_PACKAGING_BUILD}/${compressed}
    DEPENDS ${SECTROVE_PACKAGING_DIR}/${source}
    COMMENT "Compressing ${source}")
  list(APPEND SECTROVE_PACKAGING_FILES ${SECTROVE_PACKAGING_BUILD}/${compressed})
endforeach()
add_custom_target(sectrove_packaging_files ALL DEPENDS ${SECTROVE_PACKAGING_FILES})
install(FILES ${SECTROVE_PACKAGING_BUILD}/sectrove.1.gz DESTINATION share/man/man1)
install(FILES ${SECTROVE_PACKAGING_DIR}/copyright ${SECTROVE_PACKAGING_BUILD}/changelog.Debian.gz
  DESTINATION share/doc/sectrove)
install(FILES ${SECTROVE_PACKAGING_DIR}/sectrove.lintian-overrides
  DESTINATION share/lintian/overrides RENAME sectrove)

# cpack -G DEB (or the "package" target). The package brings no maintainer
# scripts of its own: Debian's shared-mime-info, desktop-file-utils and
# hicolor-icon-theme watch the folders it installs into with file triggers and
# refresh the MIME database, the desktop database and the icon cache when it
# goes in or out.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sectrove)
set(CPACK_PACKAGE_VENDOR "Sectrove developers")
set(CPACK_PACKAGE_CONTACT "Sectrove developers <sectrove@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "disc image manager for BBC Micro ADFS discs")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Sectrove opens, changes and saves disc images of the BBC Microcomputer's ADFS\n(.adf, .adl and .dat images and CompactFlash card partitions), views their\nfiles and transfers discs to and from a BBC Micro over a serial line.")
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION otherosfs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation2, xdg-utils")
find_program(SECTROVE_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(SECTROVE_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6widgets6, libqt6printsupport6, libqt6serialport6, libqt6multimedia6, libfmt9, libpugixml1v5, libssl3")
endif()
include(CPack)
