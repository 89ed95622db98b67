# Installs the desktop files into a fresh folder and checks them as the desktop would:
# the entry with desktop-file-validate, the MIME file with xmllint (against the shared
# MIME schema where one is installed). Run as: cmake -DBUILD_DIR=... -DOUT=... -P this.

file(REMOVE_RECURSE "${OUT}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${OUT}" --component desktop
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "installing the desktop component failed: ${rc}")
endif()

set(entry "${OUT}/share/applications/kv-win.desktop")
set(mime "${OUT}/share/mime/packages/kv-win.xml")
foreach(f "${entry}" "${mime}" "${OUT}/share/icons/hicolor/scalable/apps/kv-win.svg"
          "${OUT}/share/icons/hicolor/scalable/mimetypes/text-x-korvane.svg")
  if(NOT EXISTS "${f}")
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()

file(READ "${entry}" text)
if(NOT text MATCHES "Exec=\"${OUT}/drive_c/BK-Tools/KV-Win/KV-Win\" %f")
  message(FATAL_ERROR "the entry does not start the installed program:\n${text}")
endif()
if(NOT text MATCHES "MimeType=text/x-korvane;")
  message(FATAL_ERROR "the entry does not open Korvane files:\n${text}")
endif()

find_program(VALIDATE desktop-file-validate)
if(NOT VALIDATE)
  message(FATAL_ERROR "desktop-file-validate is missing (Debian package desktop-file-utils)")
endif()
execute_process(COMMAND "${VALIDATE}" "${entry}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0 OR out MATCHES "error")
  message(FATAL_ERROR "desktop-file-validate: ${out}")
endif()

find_program(XMLLINT xmllint)
if(NOT XMLLINT)
  message(FATAL_ERROR "xmllint is missing (Debian package libxml2-utils)")
endif()
set(schema_args)
foreach(candidate /usr/share/xml/shared-mime-info/shared-mime-info.rng
                  /usr/share/mime/shared-mime-info.rng
                  /usr/share/shared-mime-info/shared-mime-info.rng)
  if(EXISTS "${candidate}")
    set(schema_args --relaxng "${candidate}")
    break()
  endif()
endforeach()
execute_process(COMMAND "${XMLLINT}" --noout ${schema_args} "${mime}" RESULT_VARIABLE rc ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "xmllint: ${out}")
endif()
file(READ "${mime}" xml)
if(NOT xml MATCHES "<mime-type type=\"text/x-korvane\">" OR NOT xml MATCHES "<glob pattern=\"\\*\\.kv\"/>")
  message(FATAL_ERROR "the MIME file does not describe .kv files:\n${xml}")
endif()

# The shared MIME database accepts it, where its tools are installed.
find_program(UPDATE_MIME update-mime-database)
if(UPDATE_MIME)
  execute_process(COMMAND "${UPDATE_MIME}" "${OUT}/share/mime" RESULT_VARIABLE rc ERROR_VARIABLE out)
  if(NOT rc EQUAL 0 OR out MATCHES "[Ee]rror|[Ii]nvalid")
    message(FATAL_ERROR "update-mime-database: ${out}")
  endif()
endif()
