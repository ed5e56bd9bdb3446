# Install step: the links to the programs and the desktop entry under BRESOLAN_SYSTEM_DIR,
# naming the programs by their path under the install prefix. The links are absolute, so they
# keep working wherever the prefix is; the programs resolve them and read telvosetup.ini beside
# the real program file.
set(system "$ENV{DESTDIR}${BRESOLAN_SYSTEM_DIR}")

file(MAKE_DIRECTORY "${system}/bin")
foreach(pair IN ITEMS "bresolan=Bresolan" "bresolan-report=bresolan-report")
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 link)
  list(GET pair 1 program)
  message(STATUS "Installing: ${system}/bin/${link} -> ${CMAKE_INSTALL_PREFIX}/bin/${program}")
  file(REMOVE "${system}/bin/${link}")
  file(CREATE_LINK "${CMAKE_INSTALL_PREFIX}/bin/${program}" "${system}/bin/${link}" SYMBOLIC)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${system}/bin/${link}")
endforeach()

set(BRESOLAN_PROGRAM "${CMAKE_INSTALL_PREFIX}/bin/Bresolan")
set(desktop "${system}/share/applications/bresolan.desktop")
message(STATUS "Installing: ${desktop}")
configure_file("${BRESOLAN_DESKTOP_TEMPLATE}" "${desktop}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${desktop}")
