# Installation layout and the Debian package (scripts/package builds it):
#   /usr/lib/kalvorin/   kalvorin, setup, kalwb2, kalSB2 (the main program
#                        finds the other three beside itself)
#   /usr/bin/            kalvorin-start, and kalvorin as a link (--export-csv)
#   /usr/share/kalvorin/data/   the stock program directory (data/)
#   desktop entry, icons, manual pages, copyright and changelog
# The generated files (icons, compressed manual pages and changelog) come
# from the target package_files, which only the package script builds.
# Installing (and so CPack) builds nothing itself: scripts/package builds
# just the four programs and package_files first, not the tests and
# benchmarks of the whole tree.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(KAL_PKG_DIR ${CMAKE_BINARY_DIR}/pkg)
set(KAL_PACKAGING ${CMAKE_SOURCE_DIR}/packaging)
set(KAL_ICON_SIZES 48 128 256)

set(kal_generated)
foreach(size ${KAL_ICON_SIZES})
  set(png ${KAL_PKG_DIR}/icons/hicolor/${size}x${size}/apps/kalvorin.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KAL_PKG_DIR}/icons/hicolor/${size}x${size}/apps
    COMMAND $<TARGET_FILE:make_icon> ${size} ${KAL_PKG_DIR}/kalvorin-${size}.pam
    COMMAND sh -c "pamtopng \"$0\" > \"$1\"" ${KAL_PKG_DIR}/kalvorin-${size}.pam ${png}
    DEPENDS make_icon VERBATIM)
  list(APPEND kal_generated ${png})
endforeach()
foreach(page kalvorin.1 kalvorin-start.1 changelog)
  add_custom_command(OUTPUT ${KAL_PKG_DIR}/${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KAL_PKG_DIR}
    COMMAND sh -c "gzip -9n -c \"$0\" > \"$1\"" ${KAL_PACKAGING}/${page} ${KAL_PKG_DIR}/${page}.gz
    DEPENDS ${KAL_PACKAGING}/${page} VERBATIM)
  list(APPEND kal_generated ${KAL_PKG_DIR}/${page}.gz)
endforeach()
file(MAKE_DIRECTORY ${KAL_PKG_DIR})
file(CREATE_LINK ../lib/kalvorin/kalvorin ${KAL_PKG_DIR}/kalvorin SYMBOLIC)
add_custom_target(package_files DEPENDS ${kal_generated})
# Everything the package holds, as one target, so that one parallel build
# makes all of it.
add_custom_target(package_contents)
add_dependencies(package_contents kalvorin setup kalwb2 kalSB2 package_files)

install(TARGETS kalvorin setup kalwb2 kalSB2 RUNTIME DESTINATION lib/kalvorin)
install(PROGRAMS ${KAL_PACKAGING}/kalvorin-start DESTINATION bin)
install(FILES ${KAL_PKG_DIR}/kalvorin DESTINATION bin)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/ DESTINATION share/kalvorin/data)
install(FILES ${KAL_PACKAGING}/kalvorin.desktop DESTINATION share/applications)
install(DIRECTORY ${KAL_PKG_DIR}/icons/ DESTINATION share/icons)
install(FILES ${KAL_PKG_DIR}/kalvorin.1.gz ${KAL_PKG_DIR}/kalvorin-start.1.gz DESTINATION share/man/man1)
install(FILES ${KAL_PACKAGING}/copyright ${KAL_PKG_DIR}/changelog.gz DESTINATION share/doc/kalvorin)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kalvorin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "reaction-time tests for the diagnosis of reading disorders")
# The synopsis is the summary above; CPack indents these lines and turns
# the empty one into the paragraph mark.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "KALVORIN-DIAGNOSTIK is a battery of nine reaction-time tests (letter
reading, letter comparison, word reading, word list reading, lexical
decision, verbal comparison, word matching, word-picture and
sentence-picture). Letters, words, sentences or pictures are shown for set
times, the answer is given with the shift keys or mouse buttons, and every
run is stored as a text result file; each evaluation draws a results sheet
that is printed through Ghostscript.

The command kalvorin-start makes the program directory ~/kalvorin from the
stock data on first use and starts the program; F8 shows the manual.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "KALVORIN developers <kalvorin@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the programs read at run time (the stroked fonts; the console fonts
# are built in) and start (Ghostscript for every sheet); mtools and the CUPS
# client for backup and printing (LZH archives are written and read
# in-process, liblhasa comes with the shared libraries).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "hershey-fonts-data, ghostscript")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "cups-client, mtools")
include(CPack)
