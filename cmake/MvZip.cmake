# Build steps that make zip archives and carry them in programs:
#   mv_zip_directory   - a directory tree into a plain zip (tools/zipwrite.py)
#   mv_attach_zip      - an archive into a program's non-loaded ".zip" section
#   mv_make_test_bundle - the test package set (tools/make_test_bundle.py)
#
#   mv_make_test_bundle(TARGET mv_test_bundle OUTPUT_DIR ${PROJECT_BINARY_DIR}/testdata/bundle)
#   mv_zip_directory(TARGET payload_zip OUTPUT payload.zip DIRECTORY ${dir}
#                    STORE "fsguard-*.rpm" DEPENDS mv_test_bundle)
#   mv_attach_zip(TARGET mvpayload_agent ARCHIVE payload.zip ZIP_TARGET payload_zip)
include_guard(GLOBAL)

# The generators, found from this file (the functions are called from any directory).
macro(_mv_zip_tools_dir out)
  get_filename_component(${out} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../tools ABSOLUTE)
endmacro()

# mv_zip_directory(TARGET name OUTPUT file DIRECTORY dir [STORE glob ...]
#                  [DEPENDS file-or-target ...] [STAMP file])
# Zips DIRECTORY into OUTPUT. The archive is remade when a file of DEPENDS or
# STAMP changes, or when a file under DIRECTORY that existed at configure time
# changes (a directory made by the build should be passed with its STAMP).
function(mv_zip_directory)
  cmake_parse_arguments(ARG "" "TARGET;OUTPUT;DIRECTORY;STAMP" "STORE;DEPENDS" ${ARGN})
  _mv_zip_tools_dir(MV_TOOLS_DIR)
  set(store_args)
  foreach(glob IN LISTS ARG_STORE)
    list(APPEND store_args --store ${glob})
  endforeach()
  set(inputs ${ARG_DEPENDS} ${ARG_STAMP})
  if(NOT ARG_STAMP AND IS_DIRECTORY ${ARG_DIRECTORY})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${ARG_DIRECTORY}/*)
    list(APPEND inputs ${found})
  endif()
  add_custom_command(OUTPUT ${ARG_OUTPUT}
    COMMAND ${Python3_EXECUTABLE} ${MV_TOOLS_DIR}/zipwrite.py
            --output ${ARG_OUTPUT} --directory ${ARG_DIRECTORY} ${store_args}
    DEPENDS ${MV_TOOLS_DIR}/zipwrite.py ${inputs}
    COMMENT "Writing zip archive ${ARG_OUTPUT}"
    VERBATIM)
  add_custom_target(${ARG_TARGET} DEPENDS ${ARG_OUTPUT})
endfunction()

# mv_attach_zip(TARGET program ARCHIVE file [ZIP_TARGET target])
# After every link of TARGET, adds ARCHIVE as the section ".zip" that is not
# loaded at run time. The program is relinked when the archive changes.
function(mv_attach_zip)
  cmake_parse_arguments(ARG "" "TARGET;ARCHIVE;ZIP_TARGET" "" ${ARGN})
  if(NOT CMAKE_OBJCOPY)
    message(FATAL_ERROR "mv_attach_zip: objcopy not found")
  endif()
  if(ARG_ZIP_TARGET)
    add_dependencies(${ARG_TARGET} ${ARG_ZIP_TARGET})
  endif()
  set_property(TARGET ${ARG_TARGET} APPEND PROPERTY LINK_DEPENDS ${ARG_ARCHIVE})
  set(exe $<TARGET_FILE:${ARG_TARGET}>)
  add_custom_command(TARGET ${ARG_TARGET} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --add-section .zip=${ARG_ARCHIVE}
            --set-section-flags .zip=noload,readonly ${exe} ${exe}.zip-tmp
    COMMAND ${CMAKE_COMMAND} -E rename ${exe}.zip-tmp ${exe}
    COMMENT "Attaching ${ARG_ARCHIVE} to ${ARG_TARGET} as section .zip"
    VERBATIM)
endfunction()

# mv_make_test_bundle(TARGET name OUTPUT_DIR dir [MSG_DIR dir] [DEPENDS target ...])
# Makes the test package set in OUTPUT_DIR (replaced as a whole) and records the
# directory in the global property MV_TEST_BUNDLE_DIR and the stamp file, whose
# time is that of the last generation, in MV_TEST_BUNDLE_STAMP. Catalogues
# found under MSG_DIR/<lang>/ are copied in; DEPENDS orders the run after the
# targets that make them.
function(mv_make_test_bundle)
  cmake_parse_arguments(ARG "" "TARGET;OUTPUT_DIR;MSG_DIR" "DEPENDS" ${ARGN})
  _mv_zip_tools_dir(MV_TOOLS_DIR)
  find_program(MV_RPMBUILD rpmbuild REQUIRED)
  set(stamp ${ARG_OUTPUT_DIR}.stamp)
  set(msg_args)
  if(ARG_MSG_DIR)
    set(msg_args --msg-dir ${ARG_MSG_DIR})
  endif()
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${Python3_EXECUTABLE} ${MV_TOOLS_DIR}/make_test_bundle.py
            --output ${ARG_OUTPUT_DIR} ${msg_args} --depfile ${stamp}.d --stamp ${stamp}
    DEPENDS ${MV_TOOLS_DIR}/make_test_bundle.py
    DEPFILE ${stamp}.d
    COMMENT "Building the test package set in ${ARG_OUTPUT_DIR}"
    VERBATIM)
  add_custom_target(${ARG_TARGET} DEPENDS ${stamp})
  if(ARG_DEPENDS)
    add_dependencies(${ARG_TARGET} ${ARG_DEPENDS})
  endif()
  set_property(GLOBAL PROPERTY MV_TEST_BUNDLE_DIR ${ARG_OUTPUT_DIR})
  set_property(GLOBAL PROPERTY MV_TEST_BUNDLE_STAMP ${stamp})
endfunction()
