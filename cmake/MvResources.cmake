# The setup program's resource archive: staged from resources/archive/, the generated
# message catalogues and the system's CA bundle, zipped, and carried by a program as its
# non-loaded ".zip" section.
#
#   include(MvResources)
#   mv_attach_resource_archive(mvsetup_agent)
#
# resources/archive.cmake makes the archive (target mv_resource_archive) and records its
# path in the global property MV_RESOURCE_ARCHIVE and its staging directory in
# MV_RESOURCE_ARCHIVE_DIR.
include_guard(GLOBAL)
include(MvZip)

# mv_attach_resource_archive(TARGET)
# After every link of TARGET the resource archive becomes its ".zip" section; TARGET is
# relinked when the archive changes.
function(mv_attach_resource_archive target)
  get_property(archive GLOBAL PROPERTY MV_RESOURCE_ARCHIVE)
  if(NOT archive)
    message(FATAL_ERROR "mv_attach_resource_archive: the resource archive is not defined "
                        "(resources/ must be added before ${target})")
  endif()
  mv_attach_zip(TARGET ${target} ARCHIVE ${archive} ZIP_TARGET mv_resource_archive)
endfunction()
