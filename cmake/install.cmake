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

# The man page, with the version filled in.
configure_file(docs/edamaru.1.in ${CMAKE_BINARY_DIR}/edamaru.1 @ONLY)

install(TARGETS edamaru RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_BINARY_DIR}/edamaru.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES data/edamaru.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The modules, loaded at run time from there (see EDAMARU_MODULE_DIR): the window, the GIF
# recorder's giflib and the terminal pictures' encoders.
if(EDAMARU_WINDOW)
    install(TARGETS edamaru_window LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/edamaru)
endif()
install(TARGETS edamaru_gif LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/edamaru)
install(TARGETS edamaru_terminal LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/edamaru)

# `cpack -G DEB` in the build directory: edamaru_<version>_amd64.deb, installing under /usr,
# its dependencies found by dpkg-shlibdeps from the libraries the binary links.
set(CPACK_PACKAGE_NAME edamaru)
set(CPACK_PACKAGE_VENDOR "the edamaru developers")
set(EDAMARU_MAINTAINER "edamaru developers <edamaru@localhost>" CACHE STRING
    "The Debian package's maintainer")
set(CPACK_PACKAGE_CONTACT "${EDAMARU_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Pythagoras tree on an emulated NEC PC-9801")
set(CPACK_PACKAGE_DESCRIPTION "The old PC-98 MS-DOS program that draws a Pythagoras tree, \
over a small emulated PC-98: in a window on a desktop, or headless with keys from standard \
input.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded with dlopen when the first PNG is written, which dpkg-shlibdeps cannot see.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libdeflate0 (>= 1.0)")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
include(CPack)
