# The install steps whose places follow the prefix the way Debian's layout does, decided when
# installing (a package is installed with the prefix /usr): the settings in the system's
# configuration directory, never overwritten, and found beside the program through a link; the
# link on the PATH; the unit with ExecStart at the program; the compressed manual pages; the
# log's rotation; and, when asked for, the capability for raw ICMP sockets.
# LW_SOURCE_DIR and LW_SETCAP are set by the install code that runs this script.
set(prefix "${CMAKE_INSTALL_PREFIX}")
if(prefix STREQUAL "/usr")
  set(etc "/etc")
  set(units "/lib/systemd/system")
else()
  set(etc "${prefix}/etc")
  set(units "${prefix}/lib/systemd/system")
endif()
set(root "$ENV{DESTDIR}")
set(program "${prefix}/lib/lapsewarden/lapsewarden")

set(settings "${root}${etc}/lapsewarden/lapsewarden.conf")
if(EXISTS "${settings}")
  message(STATUS "Kept: ${settings}")
else()
  message(STATUS "Installing: ${settings}")
  file(COPY "${LW_SOURCE_DIR}/packaging/lapsewarden.conf" DESTINATION "${root}${etc}/lapsewarden"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()

# Links: the settings beside the program, where it reads them; the program on the PATH.
foreach(pair "${etc}/lapsewarden/lapsewarden.conf|${root}${program}.conf"
             "../lib/lapsewarden/lapsewarden|${root}${prefix}/bin/lapsewarden")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 target)
  list(GET pair 1 link)
  message(STATUS "Linking: ${link} -> ${target}")
  get_filename_component(directory "${link}" DIRECTORY)
  file(MAKE_DIRECTORY "${directory}")
  file(REMOVE "${link}")
  file(CREATE_LINK "${target}" "${link}" SYMBOLIC)
endforeach()

file(READ "${LW_SOURCE_DIR}/packaging/lapsewarden.service" unit)
string(REPLACE "@PROGRAM@" "${program}" unit "${unit}")
message(STATUS "Installing: ${root}${units}/lapsewarden.service")
file(WRITE "${root}${units}/lapsewarden.service" "${unit}")

# One instance a host, made from the same unit so that both stay confined alike:
# lapsewarden@gateway reads ${etc}/lapsewarden/gateway.conf and logs to
# /var/log/lapsewarden-gateway/lapsewarden.log. Not below /var/log/lapsewarden: the single
# unit's dynamic user makes that a link into /var/log/private, below which systemd cannot set
# up another unit's log directory ("File exists").
set(template "${unit}")
foreach(pair
    "Description=lapsewarden, a watchdog for one host's answers to ping|Description=lapsewarden, a watchdog for one host's answers to ping, with ${etc}/lapsewarden/%i.conf"
    "ExecStart=${program} --state-file /var/lib/lapsewarden/lapsewarden.state\n|ExecStart=${program} --settings ${etc}/lapsewarden/%i.conf --state-file /var/lib/lapsewarden-%i/lapsewarden.state\n"
    "ExecReload=${program} --check --quiet --state-file /var/lib/lapsewarden/lapsewarden.state\n|ExecReload=${program} --check --quiet --settings ${etc}/lapsewarden/%i.conf --state-file /var/lib/lapsewarden-%i/lapsewarden.state\n"
    "StateDirectory=lapsewarden\n|StateDirectory=lapsewarden-%i\n"
    "RuntimeDirectory=lapsewarden\n|RuntimeDirectory=lapsewarden-%i\n"
    "User=lapsewarden\n|User=lapsewarden-%i\n"
    "LogsDirectory=lapsewarden\n|LogsDirectory=lapsewarden-%i\n"
    "WorkingDirectory=/var/log/lapsewarden\n|WorkingDirectory=/var/log/lapsewarden-%i\n")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 from)
  list(GET pair 1 to)
  string(FIND "${template}" "${from}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the unit has no line ${from} for its template")
  endif()
  string(REPLACE "${from}" "${to}" template "${template}")
endforeach()
message(STATUS "Installing: ${root}${units}/lapsewarden@.service")
file(WRITE "${root}${units}/lapsewarden@.service" "${template}")

# Compressed as Debian wants it: at the best level, without a time stamp.
function(install_gzipped source destination)
  get_filename_component(directory "${destination}" DIRECTORY)
  file(MAKE_DIRECTORY "${directory}")
  execute_process(COMMAND gzip -9nc "${source}" OUTPUT_FILE "${destination}"
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${source} failed")
  endif()
  message(STATUS "Installing: ${destination}")
endfunction()
install_gzipped("${LW_SOURCE_DIR}/packaging/lapsewarden.8"
                "${root}${prefix}/share/man/man8/lapsewarden.8.gz")
install_gzipped("${LW_SOURCE_DIR}/packaging/lapsewarden.conf.5"
                "${root}${prefix}/share/man/man5/lapsewarden.conf.5.gz")
install_gzipped("${LW_SOURCE_DIR}/packaging/changelog"
                "${root}${prefix}/share/doc/lapsewarden/changelog.gz")

file(MAKE_DIRECTORY "${root}${etc}/logrotate.d")
file(COPY_FILE "${LW_SOURCE_DIR}/packaging/lapsewarden.logrotate"
     "${root}${etc}/logrotate.d/lapsewarden")
message(STATUS "Installing: ${root}${etc}/logrotate.d/lapsewarden")

if(LW_SETCAP)
  execute_process(COMMAND setcap cap_net_raw+ep "${root}${program}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "setcap cap_net_raw+ep ${root}${program} failed")
  endif()
endif()
