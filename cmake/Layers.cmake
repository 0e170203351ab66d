# The layering, enforced by the compiler. Includes are written from the repository root
# ("platform/registry/Registry.h"), and each layer's targets get an include root of their own
# that holds only the folders the layer may use: itself and, through its arrows, everything below
# it. An upward include then fails with "No such file or directory".
#
#   verdalyn_layer(<folder> [USES <folder>...])   declares a layer and its arrows down
#   verdalyn_enforce_layers()                     gives every source in the layers its root
#
# The roots live in the build tree (layers/<folder>/), made of symbolic links into the sources at
# configure time. Each source file of a target in the layers' folders is compiled with the root of
# the deepest declared layer that holds it (platform/toolkit/win32 before platform/toolkit), so a
# target may hold a layer's code and its Windows backend's, and a new target needs no line of its
# own. Targets outside those folders (tests, tools, bench) see the whole tree. A layer folder that
# does not exist yet is left out of the roots, so declaring it breaks nothing.
#
# A header the build makes for a layer (the version, from the top level's project()) lies under
# VERDALYN_GENERATED_HEADERS at the layer's own path, and is included by that path
# ("platform/runtime/ProgramVersion.h"). Each root has a twin in layers-generated/ that links
# those folders the same way, so a generated header is seen exactly where its layer's sources are.

set_property(GLOBAL PROPERTY VERDALYN_LAYERS "")
set(VERDALYN_GENERATED_HEADERS ${CMAKE_BINARY_DIR}/generated)

function(verdalyn_layer folder)
  cmake_parse_arguments(PARSE_ARGV 1 _layer "" "" "USES")
  # What it may see: itself, and what each layer it uses may see.
  set(_sees ${folder})
  foreach(_used IN LISTS _layer_USES)
    get_property(_declared GLOBAL PROPERTY VERDALYN_LAYER_SEES_${_used} SET)
    if(NOT _declared)
      message(FATAL_ERROR "Layer ${folder} uses ${_used}, which is not declared above it")
    endif()
    get_property(_below GLOBAL PROPERTY VERDALYN_LAYER_SEES_${_used})
    list(APPEND _sees ${_below})
  endforeach()
  list(REMOVE_DUPLICATES _sees)
  set_property(GLOBAL PROPERTY VERDALYN_LAYER_SEES_${folder} ${_sees})
  set_property(GLOBAL APPEND PROPERTY VERDALYN_LAYERS ${folder})

  string(REPLACE "/" "." _name ${folder})
  set(_root ${CMAKE_BINARY_DIR}/layers/${_name})
  set(_generated_root ${CMAKE_BINARY_DIR}/layers-generated/${_name})
  file(REMOVE_RECURSE ${_root} ${_generated_root})
  foreach(_seen IN LISTS _sees)
    if(NOT IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${_seen})
      continue()
    endif()
    # A folder inside one it already links (platform/toolkit/win32 in platform/toolkit) is there.
    set(_inside FALSE)
    foreach(_other IN LISTS _sees)
      string(FIND "${_seen}/" "${_other}/" _at)
      if(_at EQUAL 0 AND NOT _other STREQUAL _seen)
        set(_inside TRUE)
      endif()
    endforeach()
    if(_inside)
      continue()
    endif()
    cmake_path(GET _seen PARENT_PATH _parent)
    file(MAKE_DIRECTORY ${_root}/${_parent} ${_generated_root}/${_parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${_seen} ${_root}/${_seen} SYMBOLIC)
    # Made whether or not the layer has a generated header yet: a link to nothing finds nothing.
    file(CREATE_LINK ${VERDALYN_GENERATED_HEADERS}/${_seen} ${_generated_root}/${_seen} SYMBOLIC)
  endforeach()
  file(MAKE_DIRECTORY ${_root} ${_generated_root})
  set_property(GLOBAL PROPERTY VERDALYN_LAYER_ROOTS_${folder} ${_root} ${_generated_root})
endfunction()

# The declared layer that holds a path relative to the source root, the deepest one; empty if none.
function(_verdalyn_layer_of path out)
  get_property(_layers GLOBAL PROPERTY VERDALYN_LAYERS)
  set(_best "")
  foreach(_layer IN LISTS _layers)
    string(FIND "${path}/" "${_layer}/" _at)
    string(LENGTH "${_layer}" _length)
    string(LENGTH "${_best}" _best_length)
    if(_at EQUAL 0 AND _length GREATER _best_length)
      set(_best ${_layer})
    endif()
  endforeach()
  set(${out} "${_best}" PARENT_SCOPE)
endfunction()

function(_verdalyn_targets_below dir out)
  get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(_subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(_subdir IN LISTS _subdirs)
    _verdalyn_targets_below(${_subdir} _more)
    list(APPEND _targets ${_more})
  endforeach()
  set(${out} ${_targets} PARENT_SCOPE)
endfunction()

# One target of a layer's folder: the whole tree taken from it, and each of its sources given the
# roots of the layer that holds it.
function(_verdalyn_confine target)
  get_target_property(_type ${target} TYPE)
  if(_type STREQUAL "INTERFACE_LIBRARY" OR _type STREQUAL "UTILITY")
    return()
  endif()
  # The whole tree and every generated header, wherever they came from (the folder's
  # include_directories, an old PUBLIC include that would pass them on), are not for a layer.
  foreach(_property INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES)
    get_target_property(_includes ${target} ${_property})
    if(_includes)
      list(REMOVE_ITEM _includes ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/
        ${VERDALYN_GENERATED_HEADERS})
      set_target_properties(${target} PROPERTIES ${_property} "${_includes}")
    endif()
  endforeach()
  get_target_property(_dir ${target} SOURCE_DIR)
  get_target_property(_sources ${target} SOURCES)
  foreach(_source IN LISTS _sources)
    if(_source MATCHES "^\\$<")
      continue() # another target's objects
    endif()
    cmake_path(ABSOLUTE_PATH _source BASE_DIRECTORY ${_dir} NORMALIZE OUTPUT_VARIABLE _path)
    # A source the build generates belongs to the layer of the folder it is made for
    # (build/native/survey/X.cpp is survey's), and sees what that layer sees.
    cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${_path}" NORMALIZE _generated)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${_path}" NORMALIZE _in_tree)
    if(_generated)
      set(_base ${CMAKE_BINARY_DIR})
    elseif(_in_tree)
      set(_base ${PROJECT_SOURCE_DIR})
    else()
      continue() # made outside both trees
    endif()
    cmake_path(RELATIVE_PATH _path BASE_DIRECTORY ${_base} OUTPUT_VARIABLE _relative)
    cmake_path(GET _relative PARENT_PATH _folder)
    _verdalyn_layer_of("${_folder}" _layer)
    if(_layer STREQUAL "")
      message(FATAL_ERROR "${target}: ${_relative} lies in no layer (see cmake/Layers.cmake)")
    endif()
    get_property(_roots GLOBAL PROPERTY VERDALYN_LAYER_ROOTS_${_layer})
    set_property(SOURCE ${_path} TARGET_DIRECTORY ${target} PROPERTY INCLUDE_DIRECTORIES
      ${_roots})
  endforeach()
endfunction()

function(verdalyn_enforce_layers)
  get_property(_layers GLOBAL PROPERTY VERDALYN_LAYERS)
  # An include relative to the file itself is looked up before any root: a check at every build
  # refuses them, in the layers' folders.
  set(_layer_folders ${_layers})
  list(TRANSFORM _layer_folders REPLACE "/.*" "")
  list(REMOVE_DUPLICATES _layer_folders)
  add_custom_target(verdalyn_relative_includes ALL
    COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} "-DFOLDERS=${_layer_folders}"
      -P ${PROJECT_SOURCE_DIR}/cmake/CheckIncludes.cmake
    COMMENT "Checking that no include climbs out of its folder" VERBATIM)
  # The folders the layers live in (platform for platform/runtime), each walked once.
  set(_tops "")
  foreach(_layer IN LISTS _layers)
    string(REGEX REPLACE "/.*" "" _top ${_layer})
    list(APPEND _tops ${_top})
  endforeach()
  list(REMOVE_DUPLICATES _tops)
  get_property(_added DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY SUBDIRECTORIES)

  foreach(_top IN LISTS _tops)
    if(NOT ${PROJECT_SOURCE_DIR}/${_top} IN_LIST _added)
      continue()
    endif()
    _verdalyn_targets_below(${PROJECT_SOURCE_DIR}/${_top} _targets)
    foreach(_target IN LISTS _targets)
      _verdalyn_confine(${_target})
    endforeach()
  endforeach()
endfunction()
