# Install steps that plain install() rules cannot say: a settings file that is never
# overwritten, the link on the PATH, and, when asked for, the capability for raw ICMP sockets.
# LW_SOURCE_DIR and LW_SETCAP are set by the install code that runs this script.
set(home "$ENV{DESTDIR}/opt/lapsewarden")

if(EXISTS "${home}/lapsewarden.conf")
  message(STATUS "Kept: ${home}/lapsewarden.conf")
else()
  message(STATUS "Installing: ${home}/lapsewarden.conf")
  file(COPY "${LW_SOURCE_DIR}/packaging/lapsewarden.conf" DESTINATION "${home}"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()

set(link "$ENV{DESTDIR}/usr/local/bin/lapsewarden")
message(STATUS "Linking: ${link} -> /opt/lapsewarden/lapsewarden")
file(MAKE_DIRECTORY "$ENV{DESTDIR}/usr/local/bin")
file(REMOVE "${link}")
file(CREATE_LINK /opt/lapsewarden/lapsewarden "${link}" SYMBOLIC)

if(LW_SETCAP)
  execute_process(COMMAND setcap cap_net_raw+ep "${home}/lapsewarden" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "setcap cap_net_raw+ep ${home}/lapsewarden failed")
  endif()
endif()
