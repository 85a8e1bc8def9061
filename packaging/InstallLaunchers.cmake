# Run when installing (by `cmake --install` and by CPack): writes the files
# that start the installed program and installs them, so that the install
# manifest lists them like every other file. They name the program by where
# it was installed, which is known only now: a package installs under
# another prefix than the build's.
#
# Set by the install rule: SONDERA_APP_ID, SONDERA_BINDIR, SONDERA_DATADIR,
# SONDERA_GENERATED (holds the desktop entry's template).

# One folder per destination: installs into different places may run at
# the same time (a package build beside a test).
string(MD5 destination "$ENV{DESTDIR}|${CMAKE_INSTALL_PREFIX}")
set(generated "${SONDERA_GENERATED}/${destination}")

if(IS_ABSOLUTE "${SONDERA_BINDIR}")
  set(program "${SONDERA_BINDIR}/sondera")
else()
  set(program "${CMAKE_INSTALL_PREFIX}/${SONDERA_BINDIR}/sondera")
endif()
cmake_path(NORMAL_PATH program)
if(program MATCHES "[\n\r\t]")
  message(FATAL_ERROR "The install path of the program holds a line break or a tab; "
                      "no desktop entry can name it: ${program}")
endif()

# The desktop entry. Under the system prefixes the program is on PATH and
# the entry names it as packages do; anywhere else the desktop would not
# find it (and GNOME Shell would drop the search provider with it), so the
# entry names it by its full path, quoted as the entry's Exec key wants.
set(prefix "${CMAKE_INSTALL_PREFIX}")
cmake_path(NORMAL_PATH prefix)
string(REGEX REPLACE "(.)/+$" "\\1" prefix "${prefix}")
if(prefix STREQUAL "/usr" OR prefix STREQUAL "/usr/local")
  set(SONDERA_EXEC sondera)
elseif(program MATCHES "^[A-Za-z0-9_./+,:@-]+$")
  set(SONDERA_EXEC "${program}")
else()
  # Quoted: \, ", ` and $ take a backslash inside the quotes, a literal %
  # is doubled, and the whole value is then escaped as any entry string.
  string(REPLACE "\\" "\\\\" exec "${program}")
  string(REPLACE "\"" "\\\"" exec "${exec}")
  string(REPLACE "`" "\\`" exec "${exec}")
  string(REPLACE "$" "\\$" exec "${exec}")
  string(REPLACE "%" "%%" exec "\"${exec}\"")
  string(REPLACE "\\" "\\\\" SONDERA_EXEC "${exec}")
endif()
configure_file("${SONDERA_GENERATED}/${SONDERA_APP_ID}.desktop.in" "${generated}/${SONDERA_APP_ID}.desktop" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${SONDERA_DATADIR}/applications" TYPE FILE
     FILES "${generated}/${SONDERA_APP_ID}.desktop")

# The D-Bus service file that starts the program for the desktop's search
# always names it by its full path; the bus splits the line as a shell
# would, so a path with blanks or quotes is quoted.
if(program MATCHES "^[A-Za-z0-9_./+,:@-]+$")
  set(service_exec "${program}")
elseif(program MATCHES "'")
  message(FATAL_ERROR "The install path of the program holds a single quote; "
                      "the D-Bus service file cannot name it: ${program}")
else()
  set(service_exec "'${program}'")
endif()
file(WRITE "${generated}/${SONDERA_APP_ID}.service"
     "[D-BUS Service]\nName=${SONDERA_APP_ID}\nExec=${service_exec} --desktop-service\n")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${SONDERA_DATADIR}/dbus-1/services" TYPE FILE
     FILES "${generated}/${SONDERA_APP_ID}.service")
