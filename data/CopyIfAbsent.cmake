# Copies sites.dat and favourites.dat from SOURCE_DIR to TARGET_DIR, each only
# when TARGET_DIR has no file (or link) of that name.
foreach(name sites.dat favourites.dat)
  if(NOT EXISTS "${TARGET_DIR}/${name}" AND NOT IS_SYMLINK "${TARGET_DIR}/${name}")
    file(COPY_FILE "${SOURCE_DIR}/${name}" "${TARGET_DIR}/${name}")
    message(STATUS "Shipped catalogue: ${TARGET_DIR}/${name}")
  endif()
endforeach()
