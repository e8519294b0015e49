# Each layer of the program is a target with an include root of its own: a
# folder under the build tree made of symlinks to the source folders the layer
# owns. A target's only PUBLIC include directory is its own root, so it sees a
# lower layer's headers through what it links and cannot see a higher layer's
# at all: an include that crosses a layer upward fails to compile.
#
# Headers keep their usual spellings ("kit/core/result.h", "data/rows.h",
# "common/widgets/tap_area.h"): each path below is given relative to BASE, and
# that relative path is both where the sources are and how they are included.

# Lists the sources (.cpp, .h, .qrc) under BASE/<dir> for each dir, leaving out
# everything under BASE/<exclude> for each exclude.
function(orvanta_layer_sources out)
  cmake_parse_arguments(L "" "BASE" "DIRS;EXCLUDE" ${ARGN})
  set(sources)
  foreach(dir ${L_DIRS})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      ${L_BASE}/${dir}/*.cpp ${L_BASE}/${dir}/*.h ${L_BASE}/${dir}/*.qrc)
    list(APPEND sources ${found})
  endforeach()
  set(kept)
  foreach(source ${sources})
    set(keep TRUE)
    foreach(excluded ${L_EXCLUDE})
      string(FIND "${source}" "${L_BASE}/${excluded}/" at)
      if(at EQUAL 0)
        set(keep FALSE)
      endif()
    endforeach()
    if(keep)
      list(APPEND kept ${source})
    endif()
  endforeach()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()

# Links <root>/<path> to <base>/<path>. A folder with nothing excluded beneath
# it becomes one folder link; a folder holding an excluded path becomes a real
# folder whose headers and subfolders are linked one by one, so the excluded
# part stays out of the root.
function(_orvanta_link_into_root root base path excludes)
  if(path IN_LIST excludes)
    return()
  endif()
  set(split FALSE)
  foreach(excluded ${excludes})
    string(FIND "${excluded}" "${path}/" at)
    if(at EQUAL 0)
      set(split TRUE)
    endif()
  endforeach()
  if(NOT split)
    get_filename_component(parent ${root}/${path} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${base}/${path} ${root}/${path} SYMBOLIC)
    return()
  endif()
  file(MAKE_DIRECTORY ${root}/${path})
  file(GLOB entries CONFIGURE_DEPENDS LIST_DIRECTORIES true RELATIVE ${base} ${base}/${path}/*)
  foreach(entry ${entries})
    if(IS_DIRECTORY ${base}/${entry} OR entry MATCHES "\\.h$")
      _orvanta_link_into_root(${root} ${base} ${entry} "${excludes}")
    endif()
  endforeach()
endfunction()

# orvanta_include_root(<target> BASE <folder> DIRS <path>... [EXCLUDE <path>...])
# Builds ${CMAKE_BINARY_DIR}/include/<target>/ from the given paths (minus the
# excluded ones) and makes it the target's PUBLIC include directory.
function(orvanta_include_root target)
  cmake_parse_arguments(R "" "BASE" "DIRS;EXCLUDE" ${ARGN})
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  # Removing the root removes the links, never what they point to; building it
  # afresh drops links to files that are gone.
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root})
  foreach(dir ${R_DIRS})
    _orvanta_link_into_root(${root} ${R_BASE} ${dir} "${R_EXCLUDE}")
  endforeach()
  target_include_directories(${target} PUBLIC ${root})
endfunction()
