# The Debian package. `cpack -G DEB` in a build folder packs what `cmake --install` installs: the program, its
# menu entry and icons (src/CMakeLists.txt), and from here the manual page, the copyright file, the changelog and
# the AppStream metadata that software centres read. scripts/package.sh builds it from a Release build and checks
# it with lintian and appstreamcli.
if(NOT TARGET postern)
    return()
endif()

# Debian wants the manual page and the changelog compressed with gzip -9n (no name or time stamp inside, so the
# same source gives the same package). Made while configuring; an edit of either source configures again.
find_program(POSTERN_GZIP gzip REQUIRED)
set(postern_package_docs ${PROJECT_BINARY_DIR}/package-docs)
file(MAKE_DIRECTORY ${postern_package_docs})
foreach(doc postern.1 debian/changelog)
    get_filename_component(name ${doc} NAME)
    execute_process(COMMAND ${POSTERN_GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/resources/${doc}
        OUTPUT_FILE ${postern_package_docs}/${name}.gz COMMAND_ERROR_IS_FATAL ANY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/${doc})
endforeach()

install(FILES ${postern_package_docs}/postern.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/resources/debian/copyright ${postern_package_docs}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/resources/example.korvamail.postern.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME postern)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "postern developers")
set(CPACK_PACKAGE_CONTACT "postern developers <postern@korvamail.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "serves protected mail to a mail program through a local POP3 server")
set(CPACK_PACKAGE_DESCRIPTION [[
KorvaMAIL POP3Retriever lives in the notification area and runs a POP3 server
on this computer for the user's mail program. When the mail program logs in,
it fetches the user's protected mail from the KorvaMAIL service's POP3 host
with the same user name and password and hands it over; when the mail program
quits, the messages it deleted are deleted on the service's host. Each fetched
message is kept in the user's cache folder (~/.cache/KorvaMAIL/messages, at
most MaxMailboxMB per account; "KeepMessages"=0 turns it off), so a mail
program that leaves mail on the server costs only what is new; deletions not
yet done on the host are kept in ~/.config/KorvaMAIL/deletions until they are.
A popup and a progress window show each step.

An account wizard creates the service account and shows how to set up common
mail programs. Texts in English, Spanish and German.]])
# The stripped program; symbols stay in the build folder.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "http://www.korvamail.example/")
# The libraries the program links, with the versions it needs, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The windows ask for Arial and MS Sans Serif; fontconfig maps them to the Liberation fonts. In a Wayland session
# without an X server Qt needs its Wayland plugin (with one, the program runs on XWayland and falls back to it).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
