# Installation: the program with what it keeps beside itself (its help file; the work folder
# "Temp" is made there when the folder is writable, else per user) and velmora-batch in
# lib/velmora, links to both and velmora-reg in bin; in share the desktop entry, the icon, the
# AppStream metainfo, velmora-batch's shell completion and the sample presentation (the manual
# pages: cmake/Manuals.cmake).
#
#   cmake --install build --prefix /usr/local
include(GNUInstallDirs)
set(VELMORA_INSTALL_PROGRAM_DIR lib/velmora)

# A relative link in bin, so that the tree may be moved (or staged with DESTDIR) as a whole. The
# programs find their folder through /proc/self/exe, which names the link's target.
function(velmora_install_linked_program name)
  install(TARGETS ${name} RUNTIME DESTINATION ${VELMORA_INSTALL_PROGRAM_DIR})
  install(CODE "
    set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(MAKE_DIRECTORY \"\${bin}\")
    file(REMOVE \"\${bin}/${name}\")
    file(CREATE_LINK \"../${VELMORA_INSTALL_PROGRAM_DIR}/${name}\" \"\${bin}/${name}\" SYMBOLIC)
    message(STATUS \"Installing: \${bin}/${name} -> ../${VELMORA_INSTALL_PROGRAM_DIR}/${name}\")")
endfunction()

velmora_install_linked_program(velmora)
# velmora-batch starts its workers from its own folder.
velmora_install_linked_program(velmora-batch)
install(TARGETS velmora-reg RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The help file is built with the wizard's pages; a build without it installs the rest.
install(FILES ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/Velmora.Chm DESTINATION ${VELMORA_INSTALL_PROGRAM_DIR} OPTIONAL)

install(FILES ${PROJECT_SOURCE_DIR}/share/applications/velmora.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/share/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
set(VELMORA_METAINFO ${CMAKE_BINARY_DIR}/share/metainfo/com.quillstane.Velmora.metainfo.xml)
configure_file(${PROJECT_SOURCE_DIR}/share/metainfo/com.quillstane.Velmora.metainfo.xml.in ${VELMORA_METAINFO} @ONLY)
install(FILES ${VELMORA_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/share/bash-completion/velmora-batch
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
if(TARGET velmora_sample_deck)
  install(FILES ${VELMORA_SAMPLE_DECK} DESTINATION ${CMAKE_INSTALL_DATADIR}/velmora/samples)
endif()
