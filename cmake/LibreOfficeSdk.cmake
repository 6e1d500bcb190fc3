# The LibreOffice UNO SDK: C++ headers of the office API generated at build time, and the
# imported target LibreOffice::UNO that carries includes, definitions and link flags.
#
#   libreoffice_uno_headers(<target> TYPES <type> ...)
# generates the headers of the listed UNO types (and the types they depend on) into the build
# tree and makes <target> wait for them.

if(TARGET LibreOffice::UNO)
  return()
endif()

set(LIBREOFFICE_PROGRAM_DIR /usr/lib/libreoffice/program CACHE PATH "LibreOffice program folder")
set(LIBREOFFICE_SDK_DIR /usr/lib/libreoffice/sdk CACHE PATH "LibreOffice SDK folder")

find_program(LIBREOFFICE_CPPUMAKER cppumaker HINTS ${LIBREOFFICE_SDK_DIR}/bin NO_DEFAULT_PATH REQUIRED)
find_path(LIBREOFFICE_INCLUDE_DIR sal/config.h HINTS /usr/include/libreoffice ${LIBREOFFICE_SDK_DIR}/include REQUIRED)
foreach(lib uno_cppuhelpergcc3 uno_cppu uno_sal)
  find_library(LIBREOFFICE_LIB_${lib} ${lib} HINTS ${LIBREOFFICE_SDK_DIR}/lib ${LIBREOFFICE_PROGRAM_DIR} NO_DEFAULT_PATH REQUIRED)
endforeach()
set(LIBREOFFICE_TYPES_RDB ${LIBREOFFICE_PROGRAM_DIR}/types.rdb)
set(LIBREOFFICE_OFFAPI_RDB ${LIBREOFFICE_PROGRAM_DIR}/types/offapi.rdb)
if(NOT EXISTS ${LIBREOFFICE_TYPES_RDB} OR NOT EXISTS ${LIBREOFFICE_OFFAPI_RDB})
  message(FATAL_ERROR "LibreOffice type libraries not found in ${LIBREOFFICE_PROGRAM_DIR} (libreoffice-dev)")
endif()

set(LIBREOFFICE_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated/libreoffice)
file(MAKE_DIRECTORY ${LIBREOFFICE_GENERATED_DIR})   # filled at build time; must exist for the target

add_library(LibreOffice::UNO INTERFACE IMPORTED GLOBAL)
# SYSTEM: the SDK headers and the generated ones are not ours to keep warning-free.
target_include_directories(LibreOffice::UNO SYSTEM INTERFACE ${LIBREOFFICE_INCLUDE_DIR} ${LIBREOFFICE_GENERATED_DIR})
target_compile_definitions(LibreOffice::UNO INTERFACE LINUX UNX CPPU_ENV=gcc3 HAVE_GCC_VISIBILITY_FEATURE)
target_link_libraries(LibreOffice::UNO INTERFACE
  ${LIBREOFFICE_LIB_uno_cppuhelpergcc3} ${LIBREOFFICE_LIB_uno_cppu} ${LIBREOFFICE_LIB_uno_sal})
# The libraries the SDK links against live in the program folder.
target_link_options(LibreOffice::UNO INTERFACE "LINKER:-rpath,${LIBREOFFICE_PROGRAM_DIR}")

function(libreoffice_uno_headers target)
  cmake_parse_arguments(U "" "" "TYPES" ${ARGN})
  set(type_args)
  foreach(type ${U_TYPES})
    list(APPEND type_args -T${type})
  endforeach()
  string(MD5 types_hash "${U_TYPES}")
  set(stamp ${LIBREOFFICE_GENERATED_DIR}/.${target}.stamp)
  # The runtime's own types (small: the helper headers need many of them), then the listed
  # office types with what they depend on.
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${LIBREOFFICE_CPPUMAKER} -Gc -O${LIBREOFFICE_GENERATED_DIR} ${LIBREOFFICE_TYPES_RDB}
    COMMAND ${LIBREOFFICE_CPPUMAKER} -Gc -O${LIBREOFFICE_GENERATED_DIR} ${type_args}
            -X${LIBREOFFICE_TYPES_RDB} ${LIBREOFFICE_OFFAPI_RDB}
    COMMAND ${CMAKE_COMMAND} -E echo ${types_hash} > ${stamp}
    DEPENDS ${LIBREOFFICE_TYPES_RDB} ${LIBREOFFICE_OFFAPI_RDB} ${CMAKE_CURRENT_LIST_FILE}
    COMMENT "Generating the UNO headers for ${target}"
    VERBATIM)
  add_custom_target(${target}_uno_headers DEPENDS ${stamp})
  add_dependencies(${target} ${target}_uno_headers)
endfunction()
