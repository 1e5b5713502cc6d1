# What `cmake --install` puts where, the icons made at build time, and the Debian package.
include(GNUInstallDirs)

# The icons: the built program draws a tree headless, icongen crops and scales it. A big tree
# for the big icon; a smaller order for the small one, whose lines would run together.
add_executable(icongen tools/icongen.cpp)
target_link_libraries(icongen PRIVATE PkgConfig::PNG)
set(EDAMARU_ICON_SIZES 256 48)
set(EDAMARU_ICON_ORDER_256 8)
set(EDAMARU_ICON_ORDER_48 6)
set(icon_files)
foreach(size IN LISTS EDAMARU_ICON_SIZES)
    set(icon ${CMAKE_BINARY_DIR}/icons/${size}x${size}/edamaru.png)
    add_custom_command(
        OUTPUT ${icon}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
        COMMAND ${CMAKE_COMMAND} -DEDAMARU=$<TARGET_FILE:edamaru> -DICONGEN=$<TARGET_FILE:icongen>
                -DORDER=${EDAMARU_ICON_ORDER_${size}} -DSIZE=${size} -DOUT=${icon}
                -P ${CMAKE_SOURCE_DIR}/cmake/make_icon.cmake
        DEPENDS edamaru icongen ${CMAKE_SOURCE_DIR}/cmake/make_icon.cmake
        COMMENT "Drawing the ${size}x${size} icon with the program itself"
        VERBATIM)
    list(APPEND icon_files ${icon})
    install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(edamaru_icons ALL DEPENDS ${icon_files})

# The page's icons (its web app manifest, host/web/manifest.webmanifest), at the sizes browsers
# ask an installable page for; made only when the browser build asks for them (scripts/web.sh).
set(web_icon_files)
foreach(size 192 512)
    set(icon ${CMAKE_BINARY_DIR}/icons/web/icon-${size}.png)
    add_custom_command(
        OUTPUT ${icon}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/web
        COMMAND ${CMAKE_COMMAND} -DEDAMARU=$<TARGET_FILE:edamaru> -DICONGEN=$<TARGET_FILE:icongen>
                -DORDER=8 -DSIZE=${size} -DOUT=${icon}
                -P ${CMAKE_SOURCE_DIR}/cmake/make_icon.cmake
        DEPENDS edamaru icongen ${CMAKE_SOURCE_DIR}/cmake/make_icon.cmake
        COMMENT "Drawing the page's ${size}x${size} icon with the program itself"
        VERBATIM)
    list(APPEND web_icon_files ${icon})
endforeach()
add_custom_target(edamaru_web_icons DEPENDS ${web_icon_files})

# The project has no mail address; the maintainer is the project's name, at an address that
# says so, and the package tells lintian so (the override below).
set(EDAMARU_MAINTAINER "edamaru developers <edamaru@localhost>" CACHE STRING
    "The Debian package's maintainer")
if(EDAMARU_MAINTAINER MATCHES "@localhost>$")
    install(FILES data/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME edamaru)
endif()
# The man page, with the version filled in, and the change log: installed compressed, as
# Debian's policy has them (gzip -9n: no name or time in the file, so the same bytes each build).
configure_file(docs/edamaru.1.in ${CMAKE_BINARY_DIR}/edamaru.1 @ONLY)
find_program(GZIP_PROGRAM gzip REQUIRED)
# The change log in Debian's form, made from CHANGELOG.md.
add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/changelog
    COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_SOURCE_DIR}/CHANGELOG.md -DOUT=${CMAKE_BINARY_DIR}/changelog
            "-DMAINTAINER=${EDAMARU_MAINTAINER}" -P ${CMAKE_SOURCE_DIR}/cmake/debian_changelog.cmake
    DEPENDS ${CMAKE_SOURCE_DIR}/CHANGELOG.md ${CMAKE_SOURCE_DIR}/cmake/debian_changelog.cmake
    VERBATIM)
foreach(doc edamaru.1 changelog)
    set(doc_source ${CMAKE_BINARY_DIR}/${doc})
    add_custom_command(
        OUTPUT ${CMAKE_BINARY_DIR}/${doc}.gz
        COMMAND ${GZIP_PROGRAM} -9nkf ${doc_source}
        DEPENDS ${doc_source}
        VERBATIM)
endforeach()
add_custom_target(edamaru_docs ALL DEPENDS ${CMAKE_BINARY_DIR}/edamaru.1.gz
    ${CMAKE_BINARY_DIR}/changelog.gz)

install(TARGETS edamaru RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_BINARY_DIR}/edamaru.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The licence as Debian's copyright file, and the change log, in the package's doc directory.
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
install(FILES ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES data/edamaru.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The modules, loaded at run time from there (see EDAMARU_MODULE_DIR): the window, the GIF
# recorder's giflib and the terminal pictures' encoders.
if(EDAMARU_WINDOW)
    install(TARGETS edamaru_window LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/edamaru)
endif()
install(TARGETS edamaru_gif LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/edamaru)
install(TARGETS edamaru_terminal LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/edamaru)

# Everything `cmake --install` takes, and no test: what scripts/run.sh builds, so that an
# installation can follow it.
add_custom_target(edamaru_installed
    DEPENDS edamaru edamaru_icons edamaru_docs edamaru_gif edamaru_terminal)
if(EDAMARU_WINDOW)
    add_dependencies(edamaru_installed edamaru_window)
endif()

# `cpack -G DEB` in the build directory: edamaru_<version>_amd64.deb, installing under /usr.
set(CPACK_PACKAGE_NAME edamaru)
set(CPACK_PACKAGE_VENDOR "the edamaru developers")
set(CPACK_PACKAGE_CONTACT "${EDAMARU_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Pythagoras tree on an emulated NEC PC-9801")
# Lines of the extended description stay under 80 columns.
set(CPACK_PACKAGE_DESCRIPTION "The old PC-98 MS-DOS program that draws a Pythagoras tree,
over a small emulated PC-98: in a window on a desktop, in a terminal (sixel,
kitty graphics or block art), or headless with keys from standard input.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies, found by dpkg-shlibdeps from the program and its modules when cpack runs
# (cmake/package_depends.cmake). CPack's own dpkg-shlibdeps run would also give the package
# maintainer scripts that call ldconfig, which private modules under lib/edamaru/ need not.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(package_elf_files $<TARGET_FILE:edamaru> $<TARGET_FILE:edamaru_gif>
    $<TARGET_FILE:edamaru_terminal>)
if(EDAMARU_WINDOW)
    list(APPEND package_elf_files $<TARGET_FILE:edamaru_window>)
endif()
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/CPackProjectConfig.cmake CONTENT
"# Made by cmake/install.cmake: what cpack reads when it runs.
set(EDAMARU_ELF_FILES \"${package_elf_files}\")
include(\"${CMAKE_SOURCE_DIR}/cmake/package_depends.cmake\")
")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackProjectConfig.cmake)
include(CPack)
