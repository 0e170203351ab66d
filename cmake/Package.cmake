# The release: every Windows build makes build/win64/release/Verdalyn-<version>-win64.zip (both
# executables, the README for the people who use them, the licence) and SHA256SUMS beside it;
# `--target release` makes only that. The same commit gives the same bytes: the executables
# carry no link time (the top level's --no-insert-timestamp) and release_zip.py says why the
# archive is not CPack's. Included from the top level once both executables are defined.
if(WIN32 AND TARGET verdalyn AND TARGET verdalyn-cli)
  find_program(VERDALYN_PYTHON NAMES python3 REQUIRED)
  set(_name Verdalyn-${PROJECT_VERSION}-win64)
  set(_zip ${CMAKE_BINARY_DIR}/release/${_name}.zip)
  set(_script ${CMAKE_CURRENT_LIST_DIR}/release_zip.py)
  set(_readme ${PROJECT_SOURCE_DIR}/docs/release/README.txt)
  # A certificate in the build's environment (VERDALYN_SIGN_PFX, its password in
  # VERDALYN_SIGN_PASSWORD) signs both executables in the archive; neither goes into the cache.
  # A step run at every build notes which certificate, if any, in a file it rewrites only when
  # that changes, so that the archive is packed again then.
  set(_signing ${CMAKE_BINARY_DIR}/release-signing.txt)
  add_custom_target(release_signing
    COMMAND ${VERDALYN_PYTHON} ${_script} --signing ${_signing}
    BYPRODUCTS ${_signing}
    VERBATIM)
  add_custom_command(OUTPUT ${_zip} ${CMAKE_BINARY_DIR}/release/SHA256SUMS
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/release
    COMMAND ${VERDALYN_PYTHON} ${_script} ${_zip} ${_name} $<TARGET_FILE:verdalyn>
      $<TARGET_FILE:verdalyn-cli> ${_readme}=README.txt ${PROJECT_SOURCE_DIR}/LICENSE=LICENSE.txt
    DEPENDS verdalyn verdalyn-cli ${_script} ${_readme} ${PROJECT_SOURCE_DIR}/LICENSE ${_signing}
    COMMENT "Packing ${_name}.zip and its SHA256SUMS"
    VERBATIM)
  add_custom_target(release ALL DEPENDS ${_zip})
endif()
