# The manual pages: made by help2man from each program's own --help and --version, so that they
# say what the programs say. Compressed as Debian keeps them. A build without help2man goes on
# without them.
find_program(HELP2MAN_PROGRAM help2man)
find_program(GZIP_PROGRAM gzip)
set(VELMORA_MANUAL_DIR ${CMAKE_BINARY_DIR}/share/man/man1)

# velmora_manual(<program target> <one line for the NAME section> [help2man options...])
function(velmora_manual name summary)
  set(page ${VELMORA_MANUAL_DIR}/${name}.1)
  # The pages are the same wherever they are made: no display, and the settings file named as a
  # user's home would have it.
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VELMORA_MANUAL_DIR}
    COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=VELMORA_REGISTRY --unset=XDG_CONFIG_HOME HOME=~
            ${HELP2MAN_PROGRAM} --no-info --section=1 --manual "User Commands" --source "Velmora ${PROJECT_VERSION}"
            "--name=${summary}" --include=${PROJECT_SOURCE_DIR}/share/man/see-also.h2m ${ARGN}
            --output=${page} $<TARGET_FILE:${name}>
    COMMAND ${GZIP_PROGRAM} -9nf ${page}
    DEPENDS ${name} ${PROJECT_SOURCE_DIR}/share/man/see-also.h2m
    COMMENT "Writing the manual page ${name}(1)"
    VERBATIM)
  add_custom_target(${name}_manual ALL DEPENDS ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()

if(HELP2MAN_PROGRAM AND GZIP_PROGRAM)
  if(TARGET velmora)
    velmora_manual(velmora "turn a presentation into a video")
  endif()
  if(TARGET velmora-batch)
    velmora_manual(velmora-batch "record presentations into videos from the command line")
  endif()
  velmora_manual(velmora-reg "read and edit the Velmora settings" --help-option=--help --version-option=--version)
else()
  message(STATUS "velmora: help2man or gzip not found, so the manual pages are not made")
endif()
