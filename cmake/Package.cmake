# The Debian package: `cpack -G DEB` (or the `package` target) in the build folder makes
# velmora_<version>_amd64.deb with everything `cmake --install` puts under /usr. Its dependencies
# are the shared libraries the programs link (found by dpkg-shlibdeps) and the programs they run:
# the "run" section of tools/debian-packages.txt.
set(VELMORA_PACKAGE_CONTACT "Quillstane Software <velmora@quillstane.com>")

# The package's own papers, which Debian asks of every package.
set(VELMORA_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/velmora)
# Dated by the last commit, so that the same sources make the same package.
execute_process(COMMAND git -C ${PROJECT_SOURCE_DIR} log -1 --format=%cD
  OUTPUT_VARIABLE VELMORA_PACKAGE_DATE OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT VELMORA_PACKAGE_DATE)
  string(TIMESTAMP VELMORA_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
endif()
set(VELMORA_CHANGELOG ${CMAKE_BINARY_DIR}/share/doc/changelog)
configure_file(${PROJECT_SOURCE_DIR}/share/doc/changelog.in ${VELMORA_CHANGELOG} @ONLY)
add_custom_command(OUTPUT ${VELMORA_CHANGELOG}.gz
  COMMAND ${GZIP_PROGRAM} -9nkf ${VELMORA_CHANGELOG}
  DEPENDS ${VELMORA_CHANGELOG}
  VERBATIM)
add_custom_target(velmora_changelog ALL DEPENDS ${VELMORA_CHANGELOG}.gz)
install(FILES ${PROJECT_SOURCE_DIR}/share/doc/copyright ${VELMORA_CHANGELOG}.gz DESTINATION ${VELMORA_DOC_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/share/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME velmora)

# What the programs run, beside what they link.
file(STRINGS ${PROJECT_SOURCE_DIR}/tools/debian-packages.txt package_lines)
set(run_packages "")
set(in_run_section FALSE)
foreach(line IN LISTS package_lines)
  if(line STREQUAL "# run")
    set(in_run_section TRUE)
  elseif(in_run_section AND line STREQUAL "")
    break()
  elseif(in_run_section AND NOT line MATCHES "^#")
    list(APPEND run_packages ${line})
  endif()
endforeach()
list(JOIN run_packages ", " VELMORA_RUN_DEPENDS)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quillstane Software")
set(CPACK_PACKAGE_CONTACT ${VELMORA_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turn a PowerPoint presentation into a video")
set(CPACK_PACKAGE_DESCRIPTION "Velmora plays a presentation as a slide show inside its own window and
records it, with the sound of the microphone, into a video file. A five-step
wizard asks for the presentation (PowerPoint or OpenDocument), the output
folder, how the slides advance and the output settings; the video is made in
one of eleven formats, MP4 among them.
.
velmora-batch records many presentations from the command line, each on a
private X display of its own, without anyone at the desk.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS ${VELMORA_RUN_DEPENDS})
# The office's own libraries that the programs link live in its program folder.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS /usr/lib/libreoffice/program)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/share/debian/prerm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
