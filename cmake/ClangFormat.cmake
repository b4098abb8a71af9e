# The `format` target: clang-format, with the .clang-format at the root, over every C++
# source and header of the tree in place (generated files live in the build folder and
# are left alone). Without clang-format there is no such target.
find_program(CLANG_FORMAT_EXECUTABLE NAMES clang-format clang-format-14)
if(CLANG_FORMAT_EXECUTABLE)
  set(_format_globs "")
  foreach(dir app bench cmake compression engine install platform program resources sets tests tools)
    list(APPEND _format_globs ${PROJECT_SOURCE_DIR}/${dir}/*.cpp ${PROJECT_SOURCE_DIR}/${dir}/*.h)
  endforeach()
  file(GLOB_RECURSE _format_sources CONFIGURE_DEPENDS ${_format_globs})
  add_custom_target(format
    COMMAND ${CLANG_FORMAT_EXECUTABLE} -i --style=file ${_format_sources}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    COMMENT "Formatting the sources with clang-format"
    VERBATIM)
  # The same, as a dry run that changes nothing and fails on any file that would change:
  # CI runs it, so the tree's format cannot drift.
  add_custom_target(format-check
    COMMAND ${CLANG_FORMAT_EXECUTABLE} --dry-run --Werror --style=file ${_format_sources}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    COMMENT "Checking the sources' format with clang-format"
    VERBATIM)
endif()
